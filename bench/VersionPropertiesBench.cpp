// Loading the searchable properties of every version of a 100,000-version demo library:
// the batch load (one statement per property table for all versions) beside the same
// versions loaded one at a time. Both start from versions without caches (dropping them is
// not timed). After the runs a table gives each load's time as a multiple of the batch's,
// and the rows read.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/RatioReporter.h"
#include "library/database/WZDatabase.h"
#include "library/model/WZVersion.h"
#include "store/VxEntity.h"
#include "tools/fixture/DemoLibrary.h"

using namespace JVMB_QUILLA;
using namespace QZN;
using platform::makeRef;
using platform::Ref;
using platform::Value;

namespace {

constexpr int kVersions = 100000;

struct Fixture {
  std::string dir;
  Ref<WZDatabase> library;
  VxModelArray versions;

  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quillan-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data()) ? tmpl : std::string(".");
    std::string error;
    libraryfixture::DemoSpec spec;
    spec.versions = kVersions;
    spec.seed = 1;
    spec.files = false;  // the databases alone
    if (!libraryfixture::makeDemoLibrary(spec, dir + "/lib", &error)) std::fprintf(stderr, "demo: %s\n", error.c_str());
    library = makeRef<WZDatabase>(dir + "/lib");
    if (!library->openDatabaseWithOptions(0x30)) std::fprintf(stderr, "the library does not open\n");
    if (auto all = library->versionEntity()->arrayOfModelsWhere("")) versions = std::move(*all);
  }
  ~Fixture() {
    versions.clear();
    library->closeDatabase();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void dropCaches() {
    for (const Ref<VxModel>& m : versions) static_cast<WZVersion&>(*m).clearSearchablePropertyCache();
  }
  // The entries in all caches: the rows the load entered.
  uint64_t entries() const {
    uint64_t n = 0;
    for (const Ref<VxModel>& m : versions)
      for (int type : {3, 4, 7, 8, 9})
        if (auto c = static_cast<WZVersion&>(*m).propertyValueCacheForPropertyType(type)) n += c->count();
    return n;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void batchLoad(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    WZVersion::prefetchAllSearchablePropertiesForVersions(f.versions);
    state.PauseTiming();
    state.counters["rows"] = static_cast<double>(f.entries());
    f.dropCaches();
    state.ResumeTiming();
  }
  state.counters["versions"] = static_cast<double>(f.versions.size());
}

void oneAtATime(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    for (const Ref<VxModel>& m : f.versions) {
      auto& v = static_cast<WZVersion&>(*m);
      v.fetchExifProperties();
      v.fetchIptcProperties();
      v.fetchOtherProperties();
      v.fetchStatisticProperties();
    }
    state.PauseTiming();
    state.counters["rows"] = static_cast<double>(f.entries());
    f.dropCaches();
    state.ResumeTiming();
  }
  state.counters["versions"] = static_cast<double>(f.versions.size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("batch load", batchLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::RegisterBenchmark("one at a time", oneAtATime)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::Initialize(&argc, argv);
  quillanbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios("batch load", std::to_string(kVersions) + " versions");
  benchmark::Shutdown();
  return 0;
}
