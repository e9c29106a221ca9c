// In-memory filters over 100,000 cached models, side by side with the engine answering the
// same where text over the same rows in the same run. After the runs a table gives each
// in-memory answer's time as a multiple of the engine's.
//
// Texts: "name like 'a%' escape '\'" (one row in 13), "rating=3" (one in 6) and
// "rating in (2,3)" (one in 3); no SQL or row-id index on either column. For each text:
// "sqlite" steps "select modelId from FBench where <text>" (prepared once) and keeps the
// ids; "family" is the in-memory family of the model classes over the set of all cached
// models (VxModel::setOfModelsWhereArgs: the filter's test of each given model); and
// "registered" is the entity's models family on the text registered as an in-memory filter
// (VxEntity::modelsWhereArgs, every model loaded).

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "platform/Class.h"
#include "platform/Value.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "store/VxEntity.h"
#include "store/VxModel.h"
#include "store/VxModelFilter.h"
#include "store/VxUuidModel.h"

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using quillanbench::require;

namespace {

constexpr int kRows = 100000;
constexpr const char* kTexts[] = {"name like 'a%' escape '\\'", "rating=3", "rating in (2,3)"};

// A record with the two filtered fields, read by name through its class's getters.
class FilterRecord : public VxUuidModel {
  QUILLAN_CLASS
 public:
  Value name() const {
    std::lock_guard<platform::SpinLock> g(_spinlock);
    return name_;
  }
  Value rating() const {
    std::lock_guard<platform::SpinLock> g(_spinlock);
    return rating_;
  }
  void cacheRow(Value name, Value rating) {
    std::lock_guard<platform::SpinLock> g(_spinlock);
    name_ = std::move(name);
    rating_ = std::move(rating);
  }

 private:
  Value name_, rating_;
};

QUILLAN_DEFINE_CLASS(
    FilterRecord, VxUuidModel, [] { return Ref<platform::Object>(makeRef<FilterRecord>()); },
    [](platform::Class& c) {
      c.addGetter<FilterRecord>("name", platform::Class::Kind::Object, [](const FilterRecord& r) { return r.name(); });
      c.addGetter<FilterRecord>("rating", platform::Class::Kind::Object,
                                [](const FilterRecord& r) { return r.rating(); });
    })

class FilterEntity : public VxEntity {
 public:
  explicit FilterEntity(Ref<VxKDatabaseManager> db) : VxEntity("FBench", std::move(db), nullptr) {
    addFieldWithType(VxModelId, kIntegerPrimaryKey);
    addFieldWithType(VxUuid, kVarchar);
    addFieldWithType("name", kVarchar);
    addFieldWithType("rating", kIntegerAsNumber);
    setModelClass(FilterRecord::staticClass());
  }
  Ref<VxModel> loadModelFromResultSet(VxKResultSet* rs) override {
    auto r = makeRef<FilterRecord>();
    r->setModelId(static_cast<uint64_t>(rs->longLongForColumnIndex(0)));
    r->cacheUuid(rs->textValueForColumnIndex(1));
    r->cacheRow(rs->textValueForColumnIndex(2), rs->intNumberForColumnIndex(3));
    r->setIsPersisted();
    return r;
  }
};

struct Fixture {
  std::string dir;
  Ref<VxKDatabaseManager> db;
  Ref<FilterEntity> entity;
  VxModelSet all;

  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quillan-filter-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data()) ? tmpl : std::string(".");
    db = makeRef<VxKDatabaseManager>(dir + "/filter.db");
    require(db->openAsReadOnlyAttemptJournalCleanup(false, false), "open");
    entity = makeRef<FilterEntity>(db);
    require(entity->createTableIfMissing(), "create the table");
    require(db->beginTransaction(), "begin");
    auto insert = makeRef<VxKPreparedSql>(db, "insert into FBench (modelId,uuid,name,rating) values (?,?,?,?)", true);
    for (int i = 1; i <= kRows; ++i) {
      char uuid[32];
      std::snprintf(uuid, sizeof uuid, "U%021d", i);
      // First letters a-m, every other one capital: "a%" (any case) matches one name in 13.
      char first = static_cast<char>((i % 2 ? 'a' : 'A') + i % 13);
      require(
          insert->updateWithArgs(Value::array({i, uuid, std::string(1, first) + "name " + std::to_string(i), i % 6})),
          "insert");
    }
    insert.reset();
    require(db->commit(), "commit");
    for (const char* text : kTexts) require(entity->registerEntityMemoryFilterForWhere(text) != nullptr, "register");
    // (The array family, so that a profile of the models family sees only the filters.)
    if (auto loaded = entity->arrayOfModelsWhereArgs("", Value::array()))
      all = VxModelSet(loaded->begin(), loaded->end());
  }
  ~Fixture() {
    all.clear();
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

void sqliteIds(benchmark::State& state, std::string text) {
  Fixture& f = fixture();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(f.db->db(), ("select modelId from FBench where " + text).c_str(), -1, &st, nullptr);
  std::vector<int64_t> ids;
  for (auto _ : state) {
    ids.clear();
    while (sqlite3_step(st) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(st, 0));
    sqlite3_reset(st);
    benchmark::DoNotOptimize(ids.data());
  }
  sqlite3_finalize(st);
  state.counters["passing"] = static_cast<double>(ids.size());
}

void family(benchmark::State& state, std::string text) {
  Fixture& f = fixture();
  if (f.all.size() != static_cast<size_t>(kRows)) state.SkipWithError("not every model is cached");
  size_t passing = 0;
  for (auto _ : state) {
    std::optional<VxModelSet> models = VxModel::setOfModelsWhereArgs(f.all, text, Value::array());
    passing = models ? models->size() : 0;
    benchmark::DoNotOptimize(models);
  }
  state.counters["passing"] = static_cast<double>(passing);
}

void registered(benchmark::State& state, std::string text) {
  Fixture& f = fixture();
  if (!f.entity->allModelsLoaded()) state.SkipWithError("not every model is loaded");
  size_t passing = 0;
  for (auto _ : state) {
    std::optional<VxModelSet> models = f.entity->modelsWhereArgs(text, Value::array());
    passing = models ? models->size() : 0;
    benchmark::DoNotOptimize(models);
  }
  state.counters["passing"] = static_cast<double>(passing);
}

void printRatios(const quillanbench::RatioReporter& r) {
  std::printf("\nTime as a multiple of another's (%d cached models; below 1: faster)\n", kRows);
  std::printf("%-30s %16s %18s %20s\n", "where text", "family/sqlite", "registered/sqlite", "registered/family");
  for (const std::string text : kTexts) {
    const std::string sqlite = "sqlite/" + text, fam = "family/" + text, reg = "registered/" + text;
    std::printf("%-30s %16.2f %18.2f %20.2f\n", text.c_str(), r.ratio(fam, sqlite), r.ratio(reg, sqlite),
                r.ratio(reg, fam));
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const std::string text : kTexts) {
    benchmark::RegisterBenchmark(("sqlite/" + text).c_str(), sqliteIds, text)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("family/" + text).c_str(), family, text)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("registered/" + text).c_str(), registered, text)->Unit(benchmark::kMillisecond);
  }
  return quillanbench::runWithRatios(argc, argv, printRatios);
}
