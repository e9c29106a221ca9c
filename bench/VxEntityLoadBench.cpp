// Loading 100,000 rows of a 12-column table as cached models, side by side with a raw
// engine step loop over the same columns in the same run. After the runs a table gives
// each load's time as a multiple of the raw loop's.
//
// Loads: "modelsForIdList" (every id of the table, nothing cached), "where" (a where
// text matching every row, through the entity's query, nothing cached) and
// "modelsForIdList/cached" (every model already cached: no SQL). Emptying the cache
// between iterations is not timed. The raw loop steps "select <12 columns> from Bench"
// and reads each column with the engine's own readers (integers, doubles, text and blob
// pointers), the least any reader of these rows can do. "row loader only" runs the table
// class's row loader over the same select without the cache: the share of a load that
// building the records (their values) takes.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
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

namespace {

constexpr int kRows = 100000;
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
    auto text = [rs](int i) {
      auto s = rs->stringForColumnIndex(i);
      return s ? Value(std::move(*s)) : Value();
    };
    auto taken = rs->dateForColumnIndex(8);
    auto thumb = rs->dataForColumnIndex(11);
    r->cacheUuid(text(1));
    r->cacheRow(rs->intNumberForColumnIndex(3), rs->intNumberForColumnIndex(4), rs->doubleNumberForColumnIndex(5),
                rs->doubleNumberForColumnIndex(6), rs->doubleNumberForColumnIndex(7), taken ? Value(*taken) : Value(),
                text(2), text(9), text(10), thumb ? Value::data(std::move(*thumb)) : Value());
    r->setIsPersisted();
    return r;
  }
};

struct Fixture {
  std::string dir;
  Ref<VxKDatabaseManager> db;
  Ref<BenchEntity> entity;
  Ref<VxRidList> allIds;

  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quillan-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data()) ? tmpl : std::string(".");
    db = makeRef<VxKDatabaseManager>(dir + "/bench.db");
    require(db->openAsReadOnlyAttemptJournalCleanup(false, false), "open");
    entity = makeRef<BenchEntity>(db);
    require(entity->createTableIfMissing(), "create the table");
    allIds = makeRef<VxRidList>();
    require(db->beginTransaction(), "begin");
    auto insert = makeRef<VxKPreparedSql>(
        db, std::string("insert into Bench (") + kColumns + ") values (?,?,?,?,?,?,?,?,?,?,?,?)", true);
    for (int i = 1; i <= kRows; ++i) {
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
  // The rows every measurement reads must be there: a failed step ends the run.
  static void require(bool ok, const char* step) {
    if (ok) return;
    std::fprintf(stderr, "bench fixture: %s failed\n", step);
    std::abort();
  }
  ~Fixture() {
    entity->uncacheAllModels();
    entity.reset();
    db->close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void rawStepLoop(benchmark::State& state) {
  Fixture& f = fixture();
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
    if (rows != kRows) state.SkipWithError("wrong row count");
  }
  sqlite3_finalize(st);
}

// Runs `load` with an empty cache each iteration; the emptying and the release of the
// answer are not timed.
template <class Load>
void coldLoad(benchmark::State& state, Load load) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::optional<VxModelSet> models = load(f);
    state.PauseTiming();
    if (!models || models->size() != static_cast<size_t>(kRows)) state.SkipWithError("wrong model count");
    models.reset();
    f.entity->uncacheAllModels();
    state.ResumeTiming();
  }
}

void modelsForIdList(benchmark::State& state) {
  coldLoad(state, [](Fixture& f) { return f.entity->modelsForIdList(f.allIds.get()); });
}

void whereLoad(benchmark::State& state) {
  coldLoad(state, [](Fixture& f) { return f.entity->modelsWhere("modelId>?", 0); });
}

void modelsForIdListCached(benchmark::State& state) {
  Fixture& f = fixture();
  auto warm = f.entity->modelsForIdList(f.allIds.get());
  for (auto _ : state) {
    auto models = f.entity->modelsForIdList(f.allIds.get());
    if (!models || models->size() != static_cast<size_t>(kRows)) state.SkipWithError("wrong model count");
    benchmark::DoNotOptimize(models);
  }
  warm.reset();
  f.entity->uncacheAllModels();
}

void rowLoaderOnly(benchmark::State& state) {
  Fixture& f = fixture();
  auto sql = makeRef<VxKPreparedSql>(f.db, std::string("select ") + kColumns + " from Bench", true);
  for (auto _ : state) {
    Ref<VxKResultSet> rs = sql->queryWithArgs(Value::array());
    VxModelArray records;
    records.reserve(kRows);
    while (rs->next()) records.push_back(f.entity->loadModelFromResultSet(rs.get()));
    rs->close();
    state.PauseTiming();
    if (records.size() != static_cast<size_t>(kRows)) state.SkipWithError("wrong record count");
    records.clear();
    state.ResumeTiming();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("raw sqlite3 step loop", rawStepLoop)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("modelsForIdList", modelsForIdList)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("where", whereLoad)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("modelsForIdList/cached", modelsForIdListCached)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("row loader only", rowLoaderOnly)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios("raw sqlite3 step loop", std::to_string(kRows) + " rows, 12 columns");
  benchmark::Shutdown();
  return 0;
}
