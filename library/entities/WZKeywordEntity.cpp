// The keyword table of the library file.
#include "library/entities/WZKeywordEntity.h"

#include "library/entities/WZSchemaChanges.h"
#include "library/model/WZKeyword.h"
#include "sql/VxKDatabaseManager.h"
#include "store/VxModelFilter.h"

namespace QZN {

using JVMB_QUILLA::kBool;
using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kIntegerAsNumber;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kVarchar;
using JVMB_QUILLA::VxModelId;
using JVMB_QUILLA::VxUuid;
using platform::Ref;

namespace {

using K = WZKeyword;

// Built once and shared. The parent id is read as a number object, and the filters below test it
// for null, so a root keyword is a row with a null parent, not one with parent 0. The shortcut
// column carries a schema change constant, since older library files lack it; the other columns
// carry 0 or nothing there.
const WZTableEntity::Table& keywordTable() {
  static const WZTableEntity::Table table{
      &WZTableEntity::makeRecord<K>,
      {},
      {
          {VxModelId, kIntegerPrimaryKey},
          {VxUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&K::cacheUuid>},
          {WZKeywordName, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&K::cacheName>},
          {WZKeywordParentId, kIntegerAsNumber, kCreateIndex, 0, WZRead::IntNumber, wzSetter<&K::cacheParentId>},
          {WZKeywordHasChildren, kBool, 0, 0, WZRead::Bool, wzSetter<&K::cacheHasChildren>},
          {WZKeywordShortcut, kVarchar, 0, kSchemaChange_WZKeywordShortcut, WZRead::String,
           wzSetter<&K::cacheShortcut>},
      }};
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZKeywordEntity, WZTableEntity, nullptr, nullptr)

WZKeywordEntity::WZKeywordEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                                 JVMB_QUILLA::VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, keywordTable()) {
  setModelClass(K::staticClass());
  setupFilters();
}

WZKeywordEntity::~WZKeywordEntity() = default;

// Both clauses concern root keywords.
void WZKeywordEntity::setupFilters() {
  registerEntityMemoryFilterForWhere("parentId is null");
  // The name is bound when the query is made. For the name "Birds", a root row of that name
  // matches, while a "Birds" row with parent 12 does not, so equal names deeper in the tree are
  // kept out.
  registerEntityMemoryFilterForWhere("name=? and parentId is null");
}

}  // namespace QZN
