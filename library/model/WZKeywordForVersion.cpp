// The keyword-for-version table's class functions: one version's keyword ids through the
// database's relationship cache, and the queries over many versions and over one keyword.
#include "library/model/WZKeywordForVersion.h"

#include "library/database/WZDatabase.h"
#include "library/model/WZForVersionLookups.h"
#include "library/model/WZKeyword.h"
#include "library/model/WZVersion.h"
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

// Every query in this file names its table through this class, so the statements run against the
// keyword-for-version table even though no instance of the class can exist.
const platform::Class* cls() { return WZKeywordForVersion::staticClass(); }

// A null database gives a null cache, and callers pass both on to the shared lookup helpers. The
// returned Ref lives until the end of the calling statement, which keeps the bare pointer from
// get() valid during the helper's work.
Ref<VxRelationshipCache> cacheOf(WZDatabase* database) {
  return database ? database->keywordIdsForVersionId() : nullptr;
}

}  // namespace

Value WZKeywordForVersion::keywordIdsForVersionIdFromDatabase(const Value& versionId, WZDatabase* database) {
  return wzCachedIdsForVersion(cacheOf(database).get(), cls(), WZKeywordForVersionKeywordId, database, versionId);
}

uint64_t WZKeywordForVersion::countOfKeywordsForVersionIdFromDatabase(const Value& versionId, WZDatabase* database) {
  return wzCachedCountForVersion(cacheOf(database).get(), cls(), database, versionId);
}

Value WZKeywordForVersion::keywordIdsForVersionIdsFromDatabase(const Value& versionIds, WZDatabase* database) {
  return wzCachedIdsForVersions(cacheOf(database).get(), cls(), WZKeywordForVersionKeywordId, database, versionIds);
}

Value WZKeywordForVersion::dictionaryOfKeywordIdsForVersionIdsFromDatabase(const Value& versionIds,
                                                                           WZDatabase* database) {
  // An empty collection leaves here, so the "in (#?)" clause below has at least one id to match.
  if (wzIsEmptyIdCollection(versionIds)) return Value();
  // Rows are grouped by version: (7, 1), (7, 2) and (9, 1) become {7: {1, 2}, 9: {1}}. This goes
  // straight to the table and does not use the relationship cache.
  return VxModel::dictionaryOfSetsForKeyValueDefaultValueFromDatabaseWhere(cls(), WZKeywordForVersionVersionId,
                                                                           WZKeywordForVersionKeywordId, Value(),
                                                                           database, "versionId in (#?)", versionIds);
}

Value WZKeywordForVersion::keywordsForVersionIdsFromDatabase(const Value& versionIds, WZDatabase* database) {
  Value byVersion = dictionaryOfKeywordIdsForVersionIdsFromDatabase(versionIds, database);
  if (!byVersion.isDictionary() || byVersion.dictionaryValue().empty()) return Value();
  platform::ValueDictionary answer;
  for (const auto& [versionId, keywordIds] : byVersion.dictionaryValue()) {
    // Records are loaded one version at a time, so a keyword shared by two versions is asked for
    // twice and appears under both.
    std::optional<JVMB_QUILLA::VxModelSet> keywords =
        VxModel::modelsForIdsFromDatabase(WZKeyword::staticClass(), keywordIds, database);
    // A version whose ids lead to no keyword record is left out, so the answer can have fewer keys
    // than byVersion and never holds an empty set.
    if (!keywords || keywords->empty()) continue;
    platform::ValueSet records;
    for (const auto& k : *keywords) records.insert(Value(k));
    answer.emplace(versionId, Value::set(std::move(records)));
  }
  return answer.empty() ? Value() : Value::dictionary(std::move(answer));
}

Ref<VxRidList> WZKeywordForVersion::versionIdsForKeywordIdFromDatabase(const Value& keywordId, WZDatabase* database) {
  // Nil here means that no keyword was given; a keyword without versions gives an empty list
  // instead, so callers can tell the two apart.
  if (keywordId.isNilOrNull()) return nullptr;
  return VxModel::selectDistinctListFromDatabaseWhere(cls(), WZKeywordForVersionVersionId, database, "keywordId=?",
                                                      keywordId);
}

std::optional<JVMB_QUILLA::VxModelSet> WZKeywordForVersion::versionsForKeyword(const WZKeyword* keyword) {
  if (!keyword) return std::nullopt;
  // The database and the id list stay in local Refs because the calls below take bare pointers,
  // which must remain valid until the records are loaded.
  Ref<WZDatabase> database = keyword->rkDatabase();
  Ref<VxRidList> ids = versionIdsForKeywordIdFromDatabase(keyword->modelIdAsNumber(), database.get());
  return VxModel::modelsForIdListFromDatabase(WZVersion::staticClass(), ids.get(), database.get());
}

Value WZKeywordForVersion::countOfVersionsForKeywordIdFromDatabase(const Value& keywordId, WZDatabase* database) {
  // This counts rows, while versionIdsForKeywordIdFromDatabase selects distinct version ids. The
  // two agree as long as the table holds one row for each pair of version and keyword.
  return Value(VxModel::countOfModelsFromDatabaseWhere(cls(), database, "keywordId=?", keywordId));
}

}  // namespace QZN
