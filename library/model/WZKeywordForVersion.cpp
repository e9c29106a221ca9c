// The keyword-for-version table's class functions: one version's keyword ids through the
// database's relationship cache, and the queries over many versions and over one keyword.
#include "library/model/WZKeywordForVersion.h"

#include "library/database/WZDatabase.h"
#include "library/model/WZKeyword.h"
#include "library/model/WZVersion.h"
#include "sql/VxLockedSet.h"
#include "store/VxEntity.h"
#include "store/VxModel.h"
#include "store/VxRelationshipCache.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxRelationshipCache;
using JVMB_QUILLA::VxRidList;
using platform::Ref;
using platform::Value;

namespace {

const platform::Class* cls() { return WZKeywordForVersion::staticClass(); }

Ref<VxRelationshipCache> cacheOf(WZDatabase* database) {
  return database ? database->keywordIdsForVersionId() : nullptr;
}

// A set value holding a copy of the cached set's members.
Value setCopy(const JVMB_QUILLA::VxForeignKeySet& cached) {
  platform::ValueSet copy;
  for (const Value& v : *cached.allObjects()) copy.insert(v);
  return Value::set(std::move(copy));
}

bool isEmptyCollection(const Value& ids) {
  if (ids.isNilOrNull()) return true;
  if (ids.isArray()) return ids.arrayValue().empty();
  if (ids.isSet()) return ids.setValue().empty();
  if (auto* list = dynamic_cast<VxRidList*>(ids.object().get())) return list->count() == 0;
  return false;
}

}  // namespace

Value WZKeywordForVersion::keywordIdsForVersionIdFromDatabase(const Value& versionId, WZDatabase* database) {
  if (versionId.isNilOrNull()) return Value();
  Ref<VxRelationshipCache> cache = cacheOf(database);
  if (cache) {
    if (auto cached = cache->foreignKeysForKey(versionId)) return setCopy(*cached);
  }
  Value ids =
      VxModel::selectDistinctFromDatabaseWhere(cls(), WZKeywordForVersionKeywordId, database, "versionId=?", versionId);
  if (cache) cache->cacheForeignKeysForKey(ids, versionId);
  return ids;
}

uint64_t WZKeywordForVersion::countOfKeywordsForVersionIdFromDatabase(const Value& versionId, WZDatabase* database) {
  if (Ref<VxRelationshipCache> cache = cacheOf(database)) {
    if (auto cached = cache->foreignKeysForKey(versionId)) return cached->count();
  }
  return VxModel::countOfModelsFromDatabaseWhere(cls(), database, "versionId=?", versionId);
}

Value WZKeywordForVersion::keywordIdsForVersionIdsFromDatabase(const Value& versionIds, WZDatabase* database) {
  Ref<VxRelationshipCache> cache = cacheOf(database);
  if (!cache || isEmptyCollection(versionIds)) return Value();
  platform::ValueSet notCached;
  platform::ValueSet ids = cache->foreignKeysForPrimaryKeysNotCached(versionIds, &notCached);
  if (!notCached.empty()) {
    Value read = VxModel::selectDistinctFromDatabaseWhere(cls(), WZKeywordForVersionKeywordId, database,
                                                          "versionId in (#?)", versionIds);
    if (read.isSet()) ids.insert(read.setValue().begin(), read.setValue().end());
  }
  return Value::set(std::move(ids));
}

Value WZKeywordForVersion::dictionaryOfKeywordIdsForVersionIdsFromDatabase(const Value& versionIds,
                                                                           WZDatabase* database) {
  if (isEmptyCollection(versionIds)) return Value();
  return VxModel::dictionaryOfSetsForKeyValueDefaultValueFromDatabaseWhere(cls(), WZKeywordForVersionVersionId,
                                                                           WZKeywordForVersionKeywordId, Value(),
                                                                           database, "versionId in (#?)", versionIds);
}

Value WZKeywordForVersion::keywordsForVersionIdsFromDatabase(const Value& versionIds, WZDatabase* database) {
  Value byVersion = dictionaryOfKeywordIdsForVersionIdsFromDatabase(versionIds, database);
  if (!byVersion.isDictionary() || byVersion.dictionaryValue().empty()) return Value();
  platform::ValueDictionary answer;
  for (const auto& [versionId, keywordIds] : byVersion.dictionaryValue()) {
    std::optional<JVMB_QUILLA::VxModelSet> keywords =
        VxModel::modelsForIdsFromDatabase(WZKeyword::staticClass(), keywordIds, database);
    if (!keywords || keywords->empty()) continue;
    platform::ValueSet records;
    for (const auto& k : *keywords) records.insert(Value(k));
    answer.emplace(versionId, Value::set(std::move(records)));
  }
  return answer.empty() ? Value() : Value::dictionary(std::move(answer));
}

Ref<VxRidList> WZKeywordForVersion::versionIdsForKeywordIdFromDatabase(const Value& keywordId, WZDatabase* database) {
  if (keywordId.isNilOrNull()) return nullptr;
  return VxModel::selectDistinctListFromDatabaseWhere(cls(), WZKeywordForVersionVersionId, database, "keywordId=?",
                                                      keywordId);
}

std::optional<JVMB_QUILLA::VxModelSet> WZKeywordForVersion::versionsForKeyword(const WZKeyword* keyword) {
  if (!keyword) return std::nullopt;
  Ref<WZDatabase> database = keyword->rkDatabase();
  Ref<VxRidList> ids = versionIdsForKeywordIdFromDatabase(keyword->modelIdAsNumber(), database.get());
  return VxModel::modelsForIdListFromDatabase(WZVersion::staticClass(), ids.get(), database.get());
}

Value WZKeywordForVersion::countOfVersionsForKeywordIdFromDatabase(const Value& keywordId, WZDatabase* database) {
  return Value(VxModel::countOfModelsFromDatabaseWhere(cls(), database, "keywordId=?", keywordId));
}

}  // namespace QZN
