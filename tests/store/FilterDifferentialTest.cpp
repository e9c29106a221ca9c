// A registered where text answers instead of SQL, so for the same rows it must answer what
// the engine answers. For every where text the library's table classes register, and for
// a set of our own, over rows whose values have their column's type (no NULL), the
// filter's answers equal the engine's answer to the same where text, in three cache states
// (all models cached, none, some), with and without row-id indexes, with and without a
// limit (limits and "modelId" bindings also name ids that no row has); and filtering a given
// collection keeps exactly the given models that pass.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/Class.h"
#include "sql/VxConstants.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "store/VxEntity.h"
#include "store/VxFieldDef.h"
#include "store/VxLockedRidList.h"
#include "store/VxModel.h"
#include "store/VxModelFilter.h"
#include "store/VxModelPredicate.h"
#include "store/VxRidIndex.h"
#include "store/VxRidIndexEntity.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {
namespace {

using platform::Ref;
using platform::Value;

// The filtered columns of the library's tables, with their types; `indexed` where the
// library keeps a row-id index (and a few more, so that every kind of test meets one).
struct Column {
  const char* name;
  int32_t type;
  bool indexed;
};
const Column kColumns[] = {
    {"uuid", kVarchar, false},
    {"name", kVarchar, false},
    {"albumType", kInteger, true},
    {"albumSubclass", kInteger, false},
    {"folderUuid", kVarchar, true},
    {"isFavorite", kBool, false},
    {"isInTrash", kBool, true},
    {"isHidden", kBool, false},
    {"isMagic", kBool, false},
    {"parentFolderUuid", kVarchar, false},
    {"folderPath", kVarchar, false},
    {"folderType", kInteger, false},
    {"parentId", kIntegerAsNumber, false},
    {"projectUuid", kVarchar, true},
    {"fileVolumeUuid", kVarchar, true},
    {"fileIsReference", kBool, true},
    {"isMissing", kBool, true},
    {"isOriginal", kBool, true},
    {"isOffline", kBool, false},
    {"thumbnailsCurrent", kBool, true},
    {"fullSizePreviewUpToDate", kBool, true},
    {"thumbnailRendered", kInteger, true},
    {"previewRendered", kInteger, true},
};

const char* const kWhereTexts[] = {
    // Albums.
    "isInTrash=1 and albumSubclass in (2,3)",
    "folderUuid in (#?) and albumSubclass=? and isInTrash=0",
    "albumType=?",
    "folderUuid in (#?) and isInTrash=0 and isHidden=0",
    "uuid in (#?) and name like ? escape '\\'",
    "folderUuid=? and uuid in (#?)",
    "isFavorite=1 and isInTrash=0",
    "(isFavorite=1) and isInTrash=0 and isHidden=0",
    "(uuid in (#?)) and isInTrash=0 and isHidden=0",
    // Folders.
    "isInTrash=1",
    "name=? and isMagic=1",
    "parentFolderUuid=? and isInTrash=? and isHidden=0 and folderPath in (#?)",
    "folderType=2 and isHidden=0 and isMagic=0 and isInTrash=0",
    "folderType=2 and isMagic=0 and isInTrash=0",
    "uuid in (#?) and isInTrash=0 and isHidden=0",
    "isInTrash=0 and isHidden=0",
    // Keywords.
    "parentId is null",
    "name=? and parentId is null",
    // Masters.
    "projectUuid in (#?)",
    "projectUuid=?",
    "(fileVolumeUuid in (#?) or fileIsReference=0) and isInTrash=0 and isMissing=0",
    "fileIsReference=0 and isInTrash=0 and isMissing=0",
    "fileVolumeUuid=?",
    // Versions.
    "projectUuid in (#?) and isOriginal=0",
    "projectUuid in (#?) and isInTrash=0",
    "projectUuid in (#?) and isOriginal=0 and isInTrash=0",
    "projectUuid=? and isOriginal=0 and isInTrash=0",
    // Volumes.
    "isOffline=?",
    // Image-proxy states.
    "(fullSizePreviewUpToDate=0 and previewRendered<>100) or previewRendered=1",
    "(thumbnailsCurrent=0 and thumbnailRendered<>100) or thumbnailRendered=1",
    "thumbnailRendered=50",
    "fullSizePreviewUpToDate=1",
    // Our own: every test and connective, indexed and not, nested both ways.
    "parentId is not null and albumSubclass<>2",
    "name not like ? escape '\\' or isHidden=1",
    "name like '%b%' escape '\\' and isInTrash<>1",
    "albumSubclass not in (2,3) and projectUuid not in (#?)",
    "thumbnailRendered<>50 and (isInTrash=1 or isHidden=1)",
    "(albumType=? or isMagic=1) and (folderType in (1,2) or isOffline=0)",
    "modelId in (#?) and isFavorite=0",
    "modelId=? or name=?",
    "isInTrash is not null and albumType in ()",
    "projectUuid<>? or fileVolumeUuid<>?",
    "folderUuid not in (#?) and isMissing=1",
    "uuid='u2' or folderPath='p1'",
    // Decided by row-id members alone, from a binding or within the limit.
    "modelId in (#?)",
    "thumbnailRendered=50 or modelId in (#?)",
    "modelId in (#?) and isInTrash<>1",
    "isMissing is not null",
    "projectUuid not in (#?) or modelId=?",
};

// Small domains, so that every test both passes and fails rows.
const char* const kTexts[] = {"u1", "u2", "u3", "u4"};
const char* const kNames[] = {"abc", "ABd", "x%y", "a_c", "\xC3\xA9t\xC3\xA9", "b"};
const char* const kPatterns[] = {"a%", "%b%", "_bc", "x\\%y", "%", "A_C", "\xC3\x89%"};
const int kInts[] = {0, 1, 2, 3, 50, 100};
constexpr uint64_t kRows = 80;
constexpr uint64_t kIdsWithoutRows = 4;  // ids kRows + 1 ... of bindings and limits

bool isText(int32_t type) { return type == kVarchar; }
bool isBool(int32_t type) { return type == kBool; }

// One row of the table, and the model it loads into.
class Row : public VxModel {
  QUILLAN_CLASS
 public:
  std::map<std::string, Value> values;
  Value valueOf(const std::string& name) const {
    auto it = values.find(name);
    return it == values.end() ? Value() : it->second;
  }
};

QUILLAN_DEFINE_CLASS(
    Row, VxModel, [] { return Ref<platform::Object>(platform::makeRef<Row>()); },
    [](platform::Class& c) {
      c.addGetter<Row>("modelIdAsNumber", platform::Class::Kind::Object,
                       [](const Row& r) { return r.modelIdAsNumber(); });
      for (const Column& col : kColumns) {
        std::string name = col.name;
        c.addGetter<Row>(name, platform::Class::Kind::Object, [name](const Row& r) { return r.valueOf(name); });
      }
    })

class DiffEntity : public VxEntity {
 public:
  DiffEntity(Ref<VxKDatabaseManager> manager, Ref<VxRidIndexEntity> ridIndexEntity) : VxEntity("D", manager, nullptr) {
    if (ridIndexEntity) setRidIndexEntity(ridIndexEntity);
    addFieldWithType(VxModelId, kIntegerPrimaryKey);
    for (const Column& col : kColumns)
      addFieldWithTypeOptions(col.name, col.type, ridIndexEntity && col.indexed ? kRidIndex : 0);
    setModelClass(Row::staticClass());
  }
  Ref<VxModel> loadModelFromResultSet(VxKResultSet* rs) override {
    auto row = platform::makeRef<Row>();
    row->setModelId(static_cast<uint64_t>(rs->longLongForColumnIndex(0)));
    for (size_t i = 0; i < std::size(kColumns); ++i) {
      const Column& col = kColumns[i];
      int64_t index = static_cast<int64_t>(i + 1);
      if (isText(col.type))
        row->values[col.name] = Value(rs->stringForColumnIndex(index).value_or(""));
      else if (isBool(col.type))
        row->values[col.name] = rs->boolForColumnIndex(index) ? gKTrue : gKFalse;
      else
        row->values[col.name] = rs->intNumberForColumnIndex(index);
    }
    return row;
  }
};

// What a placeholder of the clause compares with.
struct Slot {
  std::string field;
  int32_t type = 0;       // the field's type
  int32_t predicate = 0;  // the test
  bool list = false;      // "(#?)"
};

void collectSlots(const VxModelFilter* filter, std::map<int64_t, Slot>* slots) {
  for (const auto& m : filter->predicates()) {
    if (auto nested = refCast<VxModelFilter>(m)) {
      collectSlots(nested.get(), slots);
      continue;
    }
    auto p = refCast<VxModelPredicate>(m);
    if (p->bindType() == VxModelPredicate::kBindConstant) continue;
    (*slots)[p->argIndex()] = {p->fieldName(), p->fieldDef()->fieldType(), p->predicateType(),
                               p->bindType() == VxModelPredicate::kBindList};
  }
}

class FilterDifferential : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ =
        (std::filesystem::temp_directory_path() / ("quillan_filter_diff_" + std::to_string(getpid()) + ".db")).string();
    std::filesystem::remove(path_);
    manager_ = platform::makeRef<VxKDatabaseManager>(path_);
    ASSERT_TRUE(manager_->openAsReadOnly(false));
    db_ = manager_->db();
    std::string ddl = "create table D (modelId integer primary key";
    for (const Column& col : kColumns)
      ddl += std::string(", ") + col.name + (isText(col.type) ? " varchar" : " integer");
    exec(ddl + ")");
    exec(
        "create table D_RidIndexes (modelId integer primary key, indexName varchar, value varchar, "
        "ridIndex blob)");
    std::mt19937 rng(7);
    exec("begin");
    for (uint64_t id = 1; id <= kRows; ++id) {
      std::map<std::string, Value> row;
      for (const Column& col : kColumns) row[col.name] = randomValue(col, rng);
      rows_[id] = row;
      std::string sql = "insert into D values (" + std::to_string(id);
      for (const Column& col : kColumns) {
        const Value& v = row[col.name];
        sql += ", ";
        sql += isText(col.type) ? "'" + v.text() + "'" : std::to_string(v.longLongValue());
      }
      exec(sql + ")");
    }
    exec("commit");
  }

  void TearDown() override {
    if (manager_) manager_->close();
    manager_.reset();
    std::filesystem::remove(path_);
  }

  void exec(const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sql << ": " << sqlite3_errmsg(db_);
  }

  static Value randomValue(const Column& col, std::mt19937& rng) {
    if (std::string(col.name) == "name") return Value(kNames[rng() % std::size(kNames)]);
    if (std::string(col.name) == "folderPath") return Value(rng() % 2 ? "p1" : "p2");
    if (isText(col.type)) return Value(kTexts[rng() % std::size(kTexts)]);
    if (isBool(col.type)) return rng() % 2 ? gKTrue : gKFalse;
    return Value(kInts[rng() % std::size(kInts)]);
  }

  // A value of the field's own type for one placeholder.
  Value randomArgument(const Slot& slot, std::mt19937& rng) const {
    auto scalar = [&]() -> Value {
      // Ids of rows, and a few past the last row that no row has.
      if (slot.field == VxModelId) return Value(static_cast<int64_t>(1 + rng() % (kRows + kIdsWithoutRows)));
      if (slot.predicate == VxModelPredicate::kLike || slot.predicate == VxModelPredicate::kNotLike)
        return Value(kPatterns[rng() % std::size(kPatterns)]);
      for (const Column& col : kColumns) {
        if (slot.field == col.name) return randomValue(col, rng);
      }
      return Value();
    };
    if (!slot.list) return scalar();
    platform::ValueArray members;
    for (size_t n = rng() % 4; n > 0; --n) members.push_back(scalar());
    if (slot.field == VxModelId && rng() % 2) {
      auto ids = platform::makeRef<VxRidList>();
      for (const Value& v : members) ids->setRid(v.unsignedLongLongValue());
      return Value(ids);
    }
    return rng() % 2 ? Value::array(members) : Value::set(platform::ValueSet(members.begin(), members.end()));
  }

  // Random arguments of the columns' own types for every placeholder of the filter.
  Value argumentsFor(const VxModelFilter* filter, std::mt19937& rng) const {
    std::map<int64_t, Slot> slots;
    collectSlots(filter, &slots);
    platform::ValueArray args;
    for (const auto& [index, slot] : slots) {
      args.resize(static_cast<size_t>(index) + 1);
      args[static_cast<size_t>(index)] = randomArgument(slot, rng);
    }
    return Value::array(args);
  }

  // One model per row, not cached.
  VxModelArray makeModels() const {
    VxModelArray models;
    for (const auto& [id, values] : rows_) {
      auto row = platform::makeRef<Row>();
      row->setModelId(id);
      row->values = values;
      models.push_back(row);
    }
    return models;
  }

  // The engine's answer: "(#?)" expanded to one "?" per member.
  std::set<uint64_t> sqliteIds(const std::string& where, const Value& args) {
    std::string sql = "select modelId from D where ";
    std::vector<Value> binds;
    size_t arg = 0;
    for (size_t i = 0; i < where.size(); ++i) {
      if (where.compare(i, 4, "(#?)") == 0) {
        Value list = args.at(arg++);
        platform::ValueArray members;
        if (auto ids = list.objectAs<VxRidList>())
          members = ids->asArrayOfNumbers();
        else if (list.isSet())
          members.assign(list.setValue().begin(), list.setValue().end());
        else
          members = list.arrayValue();
        sql += "(";
        for (size_t k = 0; k < members.size(); ++k) {
          sql += k ? ",?" : "?";
          binds.push_back(members[k]);
        }
        sql += ")";
        i += 3;
      } else if (where[i] == '?') {
        sql += '?';
        binds.push_back(args.at(arg++));
      } else {
        sql += where[i];
      }
    }
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    for (size_t k = 0; k < binds.size(); ++k) {
      const Value& v = binds[k];
      int n = static_cast<int>(k + 1);
      if (v.isText())
        sqlite3_bind_text(st, n, v.text().c_str(), -1, SQLITE_TRANSIENT);
      else if (v.isNumber())
        sqlite3_bind_int64(st, n, v.longLongValue());
      else
        sqlite3_bind_null(st, n);
    }
    std::set<uint64_t> out;
    while (sqlite3_step(st) == SQLITE_ROW) out.insert(static_cast<uint64_t>(sqlite3_column_int64(st, 0)));
    sqlite3_finalize(st);
    return out;
  }

  std::string path_;
  Ref<VxKDatabaseManager> manager_;
  sqlite3* db_ = nullptr;
  std::map<uint64_t, std::map<std::string, Value>> rows_;
};

std::set<uint64_t> idsOf(const Ref<VxRidList>& list) {
  std::set<uint64_t> out;
  if (list) list->forEachIdInSequence([&](uint64_t id) { return out.insert(id), true; });
  return out;
}

std::set<uint64_t> idsOf(const VxModelSet& models) {
  std::set<uint64_t> out;
  for (const auto& m : models) out.insert(m->modelId());
  return out;
}

std::set<uint64_t> intersect(const std::set<uint64_t>& a, const std::set<uint64_t>& b) {
  std::set<uint64_t> out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.begin()));
  return out;
}

std::string show(const std::set<uint64_t>& ids) {
  std::string s = "{";
  for (uint64_t id : ids) {
    if (s.size() > 1) s += ',';
    s.append(std::to_string(id));
  }
  s += '}';
  return s;
}

// A random part of `models` in a random order, filtered: exactly the given models that the
// engine answers, an array in the given order.
void expectGivenModelsFiltered(const VxModelFilter& filter, const VxModelArray& models,
                               const std::set<uint64_t>& expected, const Value& args, std::mt19937& rng,
                               const std::string& context) {
  VxModelArray given;
  for (const auto& m : models) {
    if (rng() % 2) given.push_back(m);
  }
  std::shuffle(given.begin(), given.end(), rng);
  VxModelArray wanted;
  std::set<uint64_t> wantedIds;
  for (const auto& m : given) {
    if (expected.count(m->modelId())) {
      wanted.push_back(m);
      wantedIds.insert(m->modelId());
    }
  }
  EXPECT_EQ(filter.arrayOfModelsPassingFilterWithArgs(given, args), wanted) << context;
  VxModelSet givenSet(given.begin(), given.end());
  EXPECT_EQ(idsOf(filter.setOfModelsPassingFilterWithArgs(givenSet, args)), wantedIds) << context;
}

TEST_F(FilterDifferential, InMemoryTestsAnswerWhatTheEngineAnswers) {
  // The test of one model, and the passing models of a given collection, over the models
  // of every row; no cache, index or query of the entity is involved.
  auto entity = platform::makeRef<DiffEntity>(manager_, nullptr);
  VxModelArray models = makeModels();
  std::mt19937 rng(5);
  for (const char* where : kWhereTexts) {
    Ref<VxModelFilter> filter = VxModelFilter::createFilterForEntityWhere(entity.get(), where);
    ASSERT_TRUE(filter) << where;
    for (int round = 0; round < 12; ++round) {
      Value args = argumentsFor(filter.get(), rng);
      std::set<uint64_t> expected = sqliteIds(where, args);
      std::string context = std::string(where) + " args " + args.description();
      std::set<uint64_t> passing;
      for (const auto& m : models) {
        if (filter->modelPassesFilterWithArguments(m.get(), args)) passing.insert(m->modelId());
      }
      EXPECT_EQ(show(passing), show(expected)) << context;
      expectGivenModelsFiltered(*filter, models, expected, args, rng, context);
    }
  }
}

TEST_F(FilterDifferential, FiltersAnswerWhatTheEngineAnswersInEveryCacheState) {
  enum Cache { kAll, kNone, kSome };
  std::mt19937 rng(99);
  int compared = 0;
  for (bool withIndexes : {false, true}) {
    for (Cache cache : {kAll, kNone, kSome}) {
      Ref<VxRidIndexEntity> ridEntity =
          withIndexes ? platform::makeRef<VxRidIndexEntity>("D_RidIndexes", manager_, nullptr) : nullptr;
      auto entity = platform::makeRef<DiffEntity>(manager_, ridEntity);
      ASSERT_TRUE(entity->fieldDefForField("uuid"));
      ASSERT_TRUE(!withIndexes || entity->ridIndexForFieldName("isInTrash"));
      auto all = platform::makeRef<VxRidList>();
      entity->insertIntoRidListIdsForColumnWhereArgs(all.get(), VxModelId, "", Value::array());
      ASSERT_EQ(all->count(), kRows);

      // The models, one per row; cached as the state says. The indexes know every row.
      VxModelArray models = makeModels();
      std::set<uint64_t> cachedIds;
      for (const auto& row : models) {
        uint64_t id = row->modelId();
        if (cache == kAll || (cache == kSome && id % 3 == 0)) {
          row->setDatabaseEntity(entity);
          entity->cacheModel(row);
          cachedIds.insert(id);
        }
      }
      entity->setAllModelsLoaded(cache == kAll);
      ASSERT_EQ(entity->cachedModelCount(), cachedIds.size());
      if (withIndexes) {
        for (const Column& col : kColumns) {
          Ref<VxRidIndex> index = entity->ridIndexForFieldName(col.name);
          if (!index) continue;
          index->loadIndex();
          for (const auto& [id, values] : rows_) index->addToIndexForIdForValue(id, values.at(col.name));
          ASSERT_FALSE(index->isEmpty()) << col.name;
        }
      }
      if (cache == kAll) {
        // With every model loaded, an id of the limit or the binding that names no row
        // passes nothing.
        Ref<VxModelFilter> f =
            VxModelFilter::createFilterForEntityWhere(entity.get(), "modelId in (#?) and isFavorite=0");
        auto foreign = platform::makeRef<VxRidList>();
        foreign->setRid(kRows + 7);
        EXPECT_TRUE(f->idListForArgs(Value::array({Value(foreign)}))->isEmpty());
        Ref<VxModelFilter> g = VxModelFilter::createFilterForEntityWhere(entity.get(), "isFavorite=0");
        EXPECT_FALSE(g->idListForArgsLimitedToIds(Value::array(), foreign)->isSet(kRows + 7));
      }

      for (const char* where : kWhereTexts) {
        Ref<VxModelFilter> filter = VxModelFilter::createFilterForEntityWhere(entity.get(), where);
        ASSERT_TRUE(filter) << where;
        for (int round = 0; round < 6; ++round) {
          Value args = argumentsFor(filter.get(), rng);
          std::set<uint64_t> expected = sqliteIds(where, args);
          std::string context = std::string(where) + " args " + args.description() +
                                (withIndexes ? " indexed" : " plain") + " cache " + std::to_string(cache);

          // Ids, without and with a limit (the limit stays as it was).
          EXPECT_EQ(show(idsOf(filter->idListForArgs(args))), show(expected)) << context;
          auto limit = platform::makeRef<VxRidList>();
          for (uint64_t id = 1; id <= kRows + kIdsWithoutRows; ++id) {
            if (rng() % 2) limit->setRid(id);
          }
          std::string limitBefore = limit->asCommaSeparatedString();
          EXPECT_EQ(show(idsOf(filter->idListForArgsLimitedToIds(args, limit))),
                    show(intersect(expected, idsOf(limit))))
              << context << " limit " << limitBefore;
          EXPECT_EQ(limit->asCommaSeparatedString(), limitBefore) << context;

          // The passing cached models; with every model cached, also the models family
          // (which would load models, and so change the cache, in the other states).
          EXPECT_EQ(show(idsOf(filter->filterModelsFromEntityWithArgs(entity.get(), args))),
                    show(intersect(expected, cachedIds)))
              << context;
          if (cache == kAll) {
            EXPECT_EQ(show(idsOf(filter->modelsForArgs(args))), show(expected)) << context;
            EXPECT_EQ(show(idsOf(filter->modelsForArgsLimitedToIds(args, limit))),
                      show(intersect(expected, idsOf(limit))))
                << context;
          }

          expectGivenModelsFiltered(*filter, models, expected, args, rng, context);
          ++compared;
        }
      }
      for (const auto& m : models) entity->uncacheModel(m.get());
    }
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace JVMB_QUILLA
