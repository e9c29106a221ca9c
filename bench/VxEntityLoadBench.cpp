// Loading the rows of a 12-column table as cached models, side by side with a raw engine
// step loop over the same columns in the same run, at 100,000 and at 1,000,000 rows. After
// the runs a table gives each load's time as a multiple of the raw loop's, and the cost per
// row at 1,000,000 as a multiple of that at 100,000 (1: linear).
//
// Loads: "modelsForIdList" (every id of the table, nothing cached), "where" (a where
// text matching every row, through the entity's query, nothing cached) and
// "modelsForIdList/cached" (every model already cached: no SQL). Emptying the cache
// between iterations is not timed. The raw loop steps "select <12 columns> from Bench"
// and reads each column with the engine's own readers (integers, doubles, text and blob
// pointers), the least any reader of these rows can do. "row loader only" runs the table
// class's row loader over the same select without the cache: the share of a load that
// building the records (their values) takes.
//
// Memory: before the runs, a child process (this program again, "--memory-child") opens
// the 100,000-row file read-only, loads every row as a cached model and reports its peak
// resident size (VmHWM, reset just before the load) less its size before, per model; a
// Python child does the same for "fetchall" of the same select when python3 is there.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/RatioReporter.h"
#include "platform/Value.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "store/VxEntity.h"
#include "store/VxRidList.h"
#include "store/VxUuidModel.h"

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using quillanbench::require;

namespace {

constexpr int kRows = 100000;
constexpr int kLargeRows = 1000000;
constexpr const char* kColumns = "modelId,uuid,name,rating,flags,width,height,exposure,taken,title,notes,thumb";

// A record of all twelve columns.
class BenchRecord : public VxUuidModel {
 public:
  void cacheRow(Value rating, Value flags, Value width, Value height, Value exposure, Value taken, Value name,
                Value title, Value notes, Value thumb) {
    std::lock_guard<platform::SpinLock> g(_spinlock);
    rating_ = std::move(rating);
    flags_ = std::move(flags);
    width_ = std::move(width);
    height_ = std::move(height);
    exposure_ = std::move(exposure);
    taken_ = std::move(taken);
    name_ = std::move(name);
    title_ = std::move(title);
    notes_ = std::move(notes);
    thumb_ = std::move(thumb);
  }

 private:
  Value rating_, flags_, width_, height_, exposure_, taken_, name_, title_, notes_, thumb_;
};

class BenchEntity : public VxEntity {
 public:
  explicit BenchEntity(Ref<VxKDatabaseManager> db) : VxEntity("Bench", std::move(db), nullptr) {
    addFieldWithType(VxModelId, kIntegerPrimaryKey);
    addFieldWithType(VxUuid, kVarchar);
    addFieldWithType("name", kVarchar);
    addFieldWithType("rating", kIntegerAsNumber);
    addFieldWithType("flags", kInteger);
    addFieldWithType("width", kDecimalAsNumber);
    addFieldWithType("height", kDecimalAsNumber);
    addFieldWithType("exposure", kDecimal);
    addFieldWithType("taken", kTimestamp);
    addFieldWithType("title", kVarchar);
    addFieldWithType("notes", kVarchar);
    addFieldWithType("thumb", kDataBlob);
  }
  Ref<VxModel> loadModelFromResultSet(VxKResultSet* rs) override {
    auto r = makeRef<BenchRecord>();
    r->setModelId(static_cast<uint64_t>(rs->longLongForColumnIndex(0)));
    auto taken = rs->dateForColumnIndex(8);
    r->cacheUuid(rs->textValueForColumnIndex(1));
    r->cacheRow(rs->intNumberForColumnIndex(3), rs->intNumberForColumnIndex(4), rs->doubleNumberForColumnIndex(5),
                rs->doubleNumberForColumnIndex(6), rs->doubleNumberForColumnIndex(7), taken ? Value(*taken) : Value(),
                rs->textValueForColumnIndex(2), rs->textValueForColumnIndex(9), rs->textValueForColumnIndex(10),
                rs->dataValueForColumnIndex(11));
    r->setIsPersisted();
    return r;
  }
};

// The table of `rows` rows in a file of its own, made once per size.
struct Fixture {
  int rows;
  std::string dir;
  Ref<VxKDatabaseManager> db;
  Ref<BenchEntity> entity;
  Ref<VxRidList> allIds;

  explicit Fixture(int n) : rows(n) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quillan-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data()) ? tmpl : std::string(".");
    db = makeRef<VxKDatabaseManager>(path());
    require(db->openAsReadOnlyAttemptJournalCleanup(false, false), "open");
    entity = makeRef<BenchEntity>(db);
    require(entity->createTableIfMissing(), "create the table");
    allIds = makeRef<VxRidList>();
    require(db->beginTransaction(), "begin");
    auto insert = makeRef<VxKPreparedSql>(
        db, std::string("insert into Bench (") + kColumns + ") values (?,?,?,?,?,?,?,?,?,?,?,?)", true);
    for (int i = 1; i <= rows; ++i) {
      char uuid[32];
      std::snprintf(uuid, sizeof uuid, "U%021d", i);
      require(insert->updateWithArgs(
                  Value::array({i, uuid, "IMG_" + std::to_string(i), i % 6, i * 7, 4032.0, 3024.0, 1.0 / (i % 500 + 1),
                                platform::Date(600000000.0 + i), "Title " + std::to_string(i % 1000),
                                i % 3 ? Value("Some notes about the picture") : Value::null(),
                                Value::data(platform::Bytes(16, static_cast<uint8_t>(i)))})),
              "insert");
      allIds->setRid(static_cast<uint64_t>(i));
    }
    insert.reset();
    require(db->commit(), "commit");
  }
  ~Fixture() {
    entity->uncacheAllModels();
    entity.reset();
    db->close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string path() const { return dir + "/bench.db"; }
};

Fixture& fixture(int rows) {
  static std::map<int, std::unique_ptr<Fixture>> made;
  std::unique_ptr<Fixture>& f = made[rows];
  if (!f) f = std::make_unique<Fixture>(rows);
  return *f;
}

void rawStepLoop(benchmark::State& state, int size) {
  Fixture& f = fixture(size);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(f.db->db(), (std::string("select ") + kColumns + " from Bench").c_str(), -1, &st, nullptr);
  for (auto _ : state) {
    int64_t rows = 0, sum = 0;
    double dsum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      sum += sqlite3_column_int64(st, 0);
      sum += sqlite3_column_bytes(st, 1) + (sqlite3_column_text(st, 1) ? 1 : 0);
      sum += sqlite3_column_bytes(st, 2) + (sqlite3_column_text(st, 2) ? 1 : 0);
      sum += sqlite3_column_int64(st, 3) + sqlite3_column_int64(st, 4);
      dsum += sqlite3_column_double(st, 5) + sqlite3_column_double(st, 6) + sqlite3_column_double(st, 7) +
              sqlite3_column_double(st, 8);
      sum += sqlite3_column_bytes(st, 9) + (sqlite3_column_text(st, 9) ? 1 : 0);
      sum += sqlite3_column_bytes(st, 10) + (sqlite3_column_text(st, 10) ? 1 : 0);
      sum += sqlite3_column_bytes(st, 11) + (sqlite3_column_blob(st, 11) ? 1 : 0);
      ++rows;
    }
    sqlite3_reset(st);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(dsum);
    if (rows != f.rows) state.SkipWithError("wrong row count");
  }
  sqlite3_finalize(st);
}

// Runs `load` with an empty cache each iteration; the emptying and the release of the
// answer are not timed.
template <class Load>
void coldLoad(benchmark::State& state, int size, Load load) {
  Fixture& f = fixture(size);
  for (auto _ : state) {
    std::optional<VxModelSet> models = load(f);
    state.PauseTiming();
    if (!models || models->size() != static_cast<size_t>(f.rows)) state.SkipWithError("wrong model count");
    models.reset();
    f.entity->uncacheAllModels();
    state.ResumeTiming();
  }
}

void modelsForIdList(benchmark::State& state, int size) {
  coldLoad(state, size, [](Fixture& f) { return f.entity->modelsForIdList(f.allIds.get()); });
}

void whereLoad(benchmark::State& state, int size) {
  coldLoad(state, size, [](Fixture& f) { return f.entity->modelsWhere("modelId>?", 0); });
}

void modelsForIdListCached(benchmark::State& state, int size) {
  Fixture& f = fixture(size);
  auto warm = f.entity->modelsForIdList(f.allIds.get());
  for (auto _ : state) {
    auto models = f.entity->modelsForIdList(f.allIds.get());
    if (!models || models->size() != static_cast<size_t>(f.rows)) state.SkipWithError("wrong model count");
    benchmark::DoNotOptimize(models);
  }
  warm.reset();
  f.entity->uncacheAllModels();
}

void rowLoaderOnly(benchmark::State& state, int size) {
  Fixture& f = fixture(size);
  auto sql = makeRef<VxKPreparedSql>(f.db, std::string("select ") + kColumns + " from Bench", true);
  for (auto _ : state) {
    Ref<VxKResultSet> rs = sql->queryWithArgs(Value::array());
    VxModelArray records;
    records.reserve(static_cast<size_t>(f.rows));
    while (rs->next()) records.push_back(f.entity->loadModelFromResultSet(rs.get()));
    rs->close();
    state.PauseTiming();
    if (records.size() != static_cast<size_t>(f.rows)) state.SkipWithError("wrong record count");
    records.clear();
    state.ResumeTiming();
  }
}

// ----- memory per model ------------------------------------------------------------------

// A size in bytes from /proc/self/status ("VmRSS:", "VmHWM:"); -1 when not there.
int64_t statusBytes(const char* key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  int64_t kb = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, key, std::strlen(key)) == 0) kb = std::atoll(line + std::strlen(key));
  }
  std::fclose(f);
  return kb < 0 ? -1 : kb * 1024;
}

// Makes VmHWM start again from the present resident size.
void resetPeak() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// The child: opens the file read-only, loads every row as a cached model and prints
// "<models> <peak bytes over the size before>".
int memoryChild(const char* path) {
  auto db = makeRef<VxKDatabaseManager>(path);
  if (!db->openAsReadOnlyAttemptJournalCleanup(true, false)) return 1;
  auto entity = makeRef<BenchEntity>(db);
  if (auto rs = db->query("select count(*) from Bench")) rs->close();
  const int64_t before = statusBytes("VmRSS:");
  resetPeak();
  auto models = entity->modelsWhere("modelId>?", 0);
  const int64_t peak = statusBytes("VmHWM:");
  std::printf("%zu %lld\n", models ? models->size() : size_t{0}, static_cast<long long>(peak - before));
  models.reset();
  entity->uncacheAllModels();
  db->close();
  return 0;
}

constexpr const char* kPythonChild = R"(import sqlite3, sys
def size(key):
    for line in open('/proc/self/status'):
        if line.startswith(key):
            return int(line.split()[1]) * 1024
con = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)
con.execute('select count(*) from Bench').fetchone()
before = size('VmRSS:')
open('/proc/self/clear_refs', 'w').write('5')
rows = con.execute('select ' + sys.argv[2] + ' from Bench').fetchall()
print(len(rows), size('VmHWM:') - before)
)";

// Runs `command` and reads "<count> <bytes>" from its output; bytes per count, or -1.
double perRowFromChild(const std::string& command) {
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  long long count = 0, bytes = 0;
  const bool read = std::fscanf(p, "%lld %lld", &count, &bytes) == 2;
  const int status = pclose(p);
  return read && status == 0 && count > 0 ? static_cast<double>(bytes) / static_cast<double>(count) : -1;
}

void printMemory(int rows) {
  Fixture& f = fixture(rows);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const double ours = perRowFromChild("'" + self + "' --memory-child '" + f.path() + "'");
  const std::string script = f.dir + "/fetchall.py";
  if (std::FILE* out = std::fopen(script.c_str(), "w")) {
    std::fputs(kPythonChild, out);
    std::fclose(out);
  }
  const double python = perRowFromChild("python3 '" + script + "' '" + f.path() + "' '" + kColumns + "' 2>/dev/null");
  std::printf("Peak memory per row, %d rows of 12 columns (VmHWM of a child over its size before the load)\n", rows);
  std::printf("%-34s %8.0f B\n", "cached model", ours);
  if (python > 0) {
    std::printf("%-34s %8.0f B\n", "python3 sqlite3 fetchall", python);
    std::printf("%-34s %8.2f\n", "cached model / fetchall", ours / python);
  }
  std::printf("\n");
}

// ----- the tables ------------------------------------------------------------------------

struct Size {
  int rows;
  const char* suffix;
};
constexpr Size kSizes[] = {{kRows, "/100k"}, {kLargeRows, "/1M"}};
constexpr const char* kRaw = "raw sqlite3 step loop";
constexpr const char* kLoads[] = {"where", "modelsForIdList", "modelsForIdList/cached", "row loader only"};

void printRatios(const quillanbench::RatioReporter& r) {
  std::printf("\nTime as a multiple of the raw step loop's time (12 columns)\n");
  std::printf("%-34s %10s %10s %12s\n", "load", "100k", "1M", "1M per row");
  for (const char* load : kLoads) {
    double at[2];
    for (int k = 0; k < 2; ++k)
      at[k] = r.ratio(std::string(load) + kSizes[k].suffix, std::string(kRaw) + kSizes[k].suffix);
    // The cost per row at 1M over the cost per row at 100k, from the times themselves.
    double small = r.seconds(std::string(load) + kSizes[0].suffix);
    double large = r.seconds(std::string(load) + kSizes[1].suffix);
    double perRow = small > 0 && large > 0 ? (large / kSizes[1].rows) / (small / kSizes[0].rows) : -1;
    std::printf("%-34s %10.2f %10.2f %12.2f\n", load, at[0], at[1], perRow);
  }
  double small = r.seconds(std::string(kRaw) + kSizes[0].suffix);
  double large = r.seconds(std::string(kRaw) + kSizes[1].suffix);
  if (small > 0 && large > 0)
    std::printf("%-34s %10s %10s %12.2f\n", kRaw, "", "", (large / kSizes[1].rows) / (small / kSizes[0].rows));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--memory-child") == 0) return memoryChild(argv[2]);
  bool memory = true;
  for (int i = 1; i < argc; ++i) memory = memory && std::strcmp(argv[i], "--benchmark_list_tests=true") != 0;
  if (memory) printMemory(kRows);
  for (const Size& size : kSizes) {
    auto reg = [&](const char* name, void (*fn)(benchmark::State&, int)) {
      benchmark::RegisterBenchmark((std::string(name) + size.suffix).c_str(), fn, size.rows)
          ->Unit(benchmark::kMillisecond);
    };
    reg(kRaw, rawStepLoop);
    reg("modelsForIdList", modelsForIdList);
    reg("where", whereLoad);
    reg("modelsForIdList/cached", modelsForIdListCached);
    reg("row loader only", rowLoaderOnly);
  }
  return quillanbench::runWithRatios(argc, argv, printRatios);
}
