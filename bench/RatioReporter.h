#pragma once
// RatioReporter: the console reporter of the load benchmarks, which also keeps the time per
// iteration of every run by name (the median when the runs are repeated) and afterwards
// prints each run's time as a multiple of a baseline run's.
//
//   RatioReporter reporter;
//   benchmark::RunSpecifiedBenchmarks(&reporter);
//   reporter.printRatios("raw sqlite3 step loop", "100000 rows");

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !medians_.count(r.run_name.str()))
        times_[r.run_name.str()] = r.GetAdjustedRealTime();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        times_[r.run_name.str()] = r.GetAdjustedRealTime();
        medians_.insert(r.run_name.str());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Nothing when the baseline did not run.
  void printRatios(const std::string& baseline, const std::string& what) const {
    auto base = times_.find(baseline);
    if (base == times_.end()) return;
    std::printf("\nTime as a multiple of the %s's time (%s)\n", baseline.c_str(), what.c_str());
    for (const auto& [name, t] : times_) {
      if (name != base->first) std::printf("%-34s %8.2f\n", name.c_str(), t / base->second);
    }
  }

 private:
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
};
