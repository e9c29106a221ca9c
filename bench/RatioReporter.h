#pragma once
// RatioReporter, shared by the benchmarks: a console reporter that keeps the time per
// iteration of every run by name, for the same-run ratio tables the benchmarks print after
// their runs; and runWithRatios, a main that runs with repetitions and random interleaving
// unless the command line asks otherwise. The machine the benchmarks run on is shared and
// noisy: ratios of medians of one run, with the runs interleaved, are what the tables compare.
//
//   int main(int argc, char** argv) {
//     benchmark::RegisterBenchmark("raw", raw);
//     benchmark::RegisterBenchmark("load", load);
//     return quillanbench::runWithRatios(argc, argv, [](const quillanbench::RatioReporter& r) {
//       std::printf("load / raw %.2f\n", r.ratio("load", "raw"));
//     });
//   }

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quillanbench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Iteration) samples_[name].push_back(seconds);
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") medians_[name] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median time per iteration of the run `name`, in seconds: the median aggregate when
  // the runs were repeated (the only figure left with --benchmark_report_aggregates_only),
  // else the median of the repetitions seen. Negative when it did not run.
  double seconds(const std::string& name) const {
    if (auto m = medians_.find(name); m != medians_.end()) return m->second;
    auto s = samples_.find(name);
    if (s == samples_.end() || s->second.empty()) return -1;
    std::vector<double> v = s->second;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  // seconds(name) / seconds(base); negative when either did not run.
  double ratio(const std::string& name, const std::string& base) const {
    const double a = seconds(name), b = seconds(base);
    return a < 0 || b <= 0 ? -1 : a / b;
  }
  // Every other run's time as a multiple of the baseline's; nothing when it did not run.
  void printRatios(const std::string& baseline, const std::string& what) const {
    if (seconds(baseline) <= 0) return;
    std::printf("\nTime as a multiple of the %s's time (%s)\n", baseline.c_str(), what.c_str());
    std::set<std::string> names;
    for (const auto& entry : samples_) names.insert(entry.first);
    for (const auto& entry : medians_) names.insert(entry.first);
    for (const std::string& name : names) {
      if (name != baseline) std::printf("%-34s %8.2f\n", name.c_str(), ratio(name, baseline));
    }
  }

 private:
  std::map<std::string, std::vector<double>> samples_;
  std::map<std::string, double> medians_;
};

// A step of a benchmark's fixture that must succeed (the rows every measurement reads must
// be there): a failed one ends the run.
inline void require(bool ok, const char* step) {
  if (ok) return;
  std::fprintf(stderr, "bench fixture: %s failed\n", step);
  std::abort();
}

// Runs the registered benchmarks with a RatioReporter, then `table`. Adds
// --benchmark_repetitions=5 and --benchmark_enable_random_interleaving=true unless the
// command line gives a repetition count or an interleaving choice.
inline int runWithRatios(int argc, char** argv, const std::function<void(const RatioReporter&)>& table) {
  std::vector<char*> args(argv, argv + argc);
  auto given = [&](const char* flag) {
    return std::any_of(args.begin(), args.end(),
                       [&](const char* a) { return std::strncmp(a, flag, strlen(flag)) == 0; });
  };
  static char repetitions[] = "--benchmark_repetitions=5";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  if (!given("--benchmark_repetitions")) args.push_back(repetitions);
  if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving);
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  table(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace quillanbench
