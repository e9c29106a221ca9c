// Loading every version of a 100,000-version library (written by the fixture builder) as
// WZVersion records through the version table class, side by side with a raw engine step
// loop over the same columns in the same run. After the runs a table gives each load's time
// as a multiple of the raw loop's.
//
// Loads: "version entity" (the entity's query for every row, nothing cached: statement,
// row loader, zones, shared texts, the visible-version map and the model cache) and "row
// loader only" (the loader over the same select, without the cache). Emptying the cache
// between iterations is not timed. The raw loop steps the entity's own select list and reads
// each column with the engine's readers (integers, doubles, text pointers), the least any
// reader of these rows can do.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/RatioReporter.h"
#include "library/database/WZDatabase.h"
#include "library/entities/WZVersionEntity.h"
#include "library/model/WZVersion.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "tools/fixture/LibraryFixture.h"

using namespace JVMB_QUILLA;
using namespace QZN;
using platform::makeRef;
using platform::Ref;
using platform::Value;

namespace {

constexpr int kVersions = 100000;
// The builder writes the fixture with this minor version and BenchLibrary declares the same one
// when it opens, so the two must stay equal for the entity to describe the columns that are in the
// file.
constexpr int64_t kMinor = 93;

// The library database with the version table only, opened read-only.
class BenchLibrary : public WZDatabase {
 public:
  explicit BenchLibrary(const std::string& folder) : WZDatabase(folder) {}
  ~BenchLibrary() override { closeDatabase(); }
  // Ignores the options it is given and opens read-only whatever they ask. The minor version and
  // the connection are set before the entity is made from them, and didOpenDatabase comes last,
  // once the connection and the entity are both registered. A failed open returns false before any
  // entity exists.
  bool openDatabaseWithOptions(VxDatabaseOptions) override {
    m_readOnly = true;
    setSchemaMinorVersion(kMinor);
    connection = makeRef<VxKDatabaseManager>(databaseDirectoryPath() + "/Library.tsdb");
    if (!connection->openAsReadOnlyAttemptJournalCleanup(true, false)) return false;
    addDatabaseManagerForName(connection, "Library.tsdb");
    versions = makeRef<WZVersionEntity>(WZVersionTableName, connection, this);
    addEntityForClass(versions, WZVersion::staticClass());
    didOpenDatabase();
    return true;
  }
  // Public so that the raw loop can prepare its statement on the very handle the entity uses.
  Ref<VxKDatabaseManager> connection;
  Ref<WZVersionEntity> versions;
};

// The state the three benchmarks share: a temporary folder, the library opened on it, and the
// entity's column list. The constructor must write the file before opening it, and must open it
// before asking the entity for its columns.
struct Fixture {
  std::string dir;
  Ref<BenchLibrary> library;
  std::string selectList;

  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quillan-bench-XXXXXX").string();
    // mkdtemp replaces the X's inside tmpl itself, so on success tmpl already holds the folder's
    // real name.
    dir = mkdtemp(tmpl.data()) ? tmpl : std::string(".");
    libraryfixture::Options options;
    options.minorVersion = kMinor;
    options.files = {libraryfixture::DbFile::Library};
    options.derivedStores = false;
    libraryfixture::LibraryBuilder builder(options);
    const char* const zones[] = {"Europe/Paris", "America/New_York", "Asia/Tokyo", "Australia/Sydney"};
    for (int i = 1; i <= kVersions; ++i) {
      std::string n = std::to_string(i);
      // The values follow from i alone, so each run writes the same rows. Row 7 gets versionNumber
      // 1, masterUuid M3, masterId 4, projectUuid P7, zone Australia/Sydney and rating 1, and is
      // flagged but neither original nor in the trash. Projects, zones and thumbnail groups repeat
      // (200, 4 and 100 distinct values), while names differ in every row.
      builder.addRow(WZVersionTableName, {{"name", "IMG_" + n},
                                          {"fileName", "IMG_" + n + ".jpg"},
                                          {"versionNumber", i % 3},
                                          {"masterUuid", "M" + std::to_string(i / 2)},
                                          {"masterId", i / 2 + 1},
                                          {"projectUuid", "P" + std::to_string(i % 200)},
                                          {"imageTimeZoneName", zones[i % 4]},
                                          {"imageDate", platform::Date(300000000.0 + 60.0 * i)},
                                          {"mainRating", i % 6},
                                          {"isFlagged", i % 7 == 0},
                                          {"isOriginal", i % 5 == 0},
                                          {"isInTrash", i % 50 == 0},
                                          {"showInLibrary", true},
                                          {"masterHeight", 3024},
                                          {"masterWidth", 4032},
                                          {"processedHeight", 3024},
                                          {"processedWidth", 4032},
                                          {"rotation", 0},
                                          {"createDate", platform::Date(300000000.0 + 61.0 * i)},
                                          {"thumbnailGroup", "T" + std::to_string(i % 100)},
                                          {"exifLatitude", 48.85 + i * 1e-6},
                                          {"exifLongitude", 2.35 + i * 1e-6}});
    }
    if (!builder.write(dir)) std::fprintf(stderr, "fixture: %s\n", builder.error().c_str());
    library = makeRef<BenchLibrary>(dir);
    if (!library->openDatabaseWithOptions(kOpenReadOnly)) std::fprintf(stderr, "the library does not open\n");
    // Taking the list from the entity gives the raw loop and the row loader the same columns in
    // the same order, which keeps the ratios comparable.
    selectList = library->versions->autoLoadFieldList();
  }
  // Cached models are dropped while the database is still open, and the folder goes only after the
  // library is closed and released. The error_code overload keeps a failed removal from throwing
  // out of a destructor.
  ~Fixture() {
    library->versions->uncacheAllModels();
    library->closeDatabase();
    library.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Built on the first call and kept until the program exits. Each benchmark calls it before its
// state loop, so writing the library is never timed.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void rawStepLoop(benchmark::State& state) {
  Fixture& f = fixture();
  sqlite3_stmt* st = nullptr;
  std::string sql = "select " + f.selectList + " from " + WZVersionTableName;
  // Prepared once outside the loop, so compiling the SQL is not part of the measured time.
  sqlite3_prepare_v2(f.library->connection->db(), sql.c_str(), -1, &st, nullptr);
  for (auto _ : state) {
    int64_t rows = 0, sum = 0;
    double dsum = 0;
    int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < columns; ++c) {
        // SQLite types each value, not each column, so the type is asked for again in every row.
        // Nulls fall to the default and add nothing.
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_INTEGER:
            sum += sqlite3_column_int64(st, c);
            break;
          case SQLITE_FLOAT:
            dsum += sqlite3_column_double(st, c);
            break;
          case SQLITE_TEXT:
            // A five-byte text adds 6: its length, plus 1 for a pointer that is not null.
            sum += sqlite3_column_bytes(st, c) + (sqlite3_column_text(st, c) ? 1 : 0);
            break;
          default:
            break;
        }
      }
      ++rows;
    }
    // Rewinds the statement; the next iteration then steps from the first row again.
    sqlite3_reset(st);
    // Without these two uses the compiler could discard the sums and the reads that feed them.
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(dsum);
    // The step loop ends on an error just as it does on the last row, so the count is what tells a
    // full scan from one cut short.
    if (rows != kVersions) state.SkipWithError("wrong row count");
  }
  sqlite3_finalize(st);
}

void versionEntity(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::optional<VxModelSet> versions = f.library->versions->modelsWhere("");
    state.PauseTiming();
    if (!versions || versions->size() != static_cast<size_t>(kVersions)) state.SkipWithError("wrong version count");
    // The result set is released and the cache emptied while the clock is stopped. If the models
    // stayed cached, later iterations would measure cache hits instead of loads.
    versions.reset();
    f.library->versions->uncacheAllModels();
    state.ResumeTiming();
  }
}

// Calls the entity's row loader directly on each result row, leaving out modelsWhere. The
// statement is made once, and each iteration runs it again with no arguments.
void rowLoaderOnly(benchmark::State& state) {
  Fixture& f = fixture();
  auto sql = makeRef<VxKPreparedSql>(f.library->connection,
                                     "select " + f.selectList + " from " + std::string(WZVersionTableName), true);
  for (auto _ : state) {
    Ref<VxKResultSet> rs = sql->queryWithArgs(Value::array());
    VxModelArray records;
    // Reserving the full count up front keeps regrowth of the array out of the measured time.
    records.reserve(kVersions);
    while (rs->next()) records.push_back(f.library->versions->loadModelFromResultSet(rs.get()));
    rs->close();
    state.PauseTiming();
    if (records.size() != static_cast<size_t>(kVersions)) state.SkipWithError("wrong record count");
    // Releases the records while the clock is stopped, so the figure covers making them and not
    // destroying them.
    records.clear();
    state.ResumeTiming();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("raw sqlite3 step loop", rawStepLoop)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("version entity", versionEntity)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("row loader only", rowLoaderOnly)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  quillanbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The baseline is looked up by name, so this text must match the registered one exactly;
  // otherwise no table is printed.
  reporter.printRatios("raw sqlite3 step loop", std::to_string(kVersions) + " versions");
  benchmark::Shutdown();
  return 0;
}
