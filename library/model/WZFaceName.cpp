// The face-name record's behaviour: the attribute blob, a new person, and the two name
// searches (one with the database's memo).
#include "library/model/WZFaceName.h"

#include "library/database/WZDatabase.h"
#include "library/entities/WZFaceNameEntity.h"
#include "sql/VxKPreparedSql.h"
#include "sql/VxUuidCreator.h"
#include "store/VxModel.h"

namespace QZN {

using JVMB_QUILLA::VxModel;
using platform::Ref;
using platform::Value;

// The field has three states: nil before the first read, the null marker once the blob was found
// missing, and the data itself. Only nil leads to a read, and cacheAttrs turns a nil result into
// the marker, so a missing blob is looked up once. The final test hides the marker from callers.
Value WZFaceName::attrs() {
  Value data = wzLockedCopy(_spinlock, m_attrs);
  if (data.isNil()) {
    data = dataValueForField("attrs");
    cacheAttrs(data);
  }
  return data.isData() ? data : Value();
}

Ref<WZFaceName> WZFaceName::createInDatabase(WZDatabase* database) {
  Ref<WZFaceName> person = VxModel::createWithUuidInDatabase<WZFaceName>(
      Value(JVMB_QUILLA::VxUuidCreator::universallyUniqueString()), database);
  if (person) {
    person->cacheManualOrder(Value(int64_t{999999}));
    person->cacheSimilarFacesOpen(true);
  }
  // A new person could belong in the remembered result, so the memo is dropped.
  if (database) database->clearFaceNameLikeMemo();
  return person;
}

std::optional<JVMB_QUILLA::VxModelSet> WZFaceName::faceNamesMatchingPartialStringFromDatabase(const std::string& text,
                                                                                              WZDatabase* database) {
  // Escaping comes before the wildcard is added, so only the last % is live: "a_b" becomes
  // "a\_b%". Empty text gives "%", which matches any name that is not null.
  const std::string pattern = JVMB_QUILLA::VxKPreparedSql::escapeLikeSpecialChars(text) + "%";
  return VxModel::modelsFromDatabaseWhere(staticClass(), database,
                                          "name like ? escape '\\' or fullName like ? escape '\\'", pattern, pattern);
}

Value WZFaceName::faceKeysForLikePatternFromDatabase(const std::string& pattern, WZDatabase* given) {
  Ref<WZDatabase> database = WZDatabase::databaseOrDefault(given);
  if (database) {
    if (std::optional<Value> remembered = database->faceNameLikeResultForPattern(Value(pattern))) return *remembered;
  }
  Value keys = VxModel::selectDistinctFromDatabaseWhere(staticClass(), WZFaceNameFaceKey, database.get(),
                                                        "name like ? escape '\\'", pattern);
  // An empty set stands in for nil, so a search without matches is remembered too.
  if (keys.isNil()) keys = Value::set(platform::ValueSet());
  if (database) database->rememberFaceNameLike(Value(pattern), keys);
  return keys;
}

}  // namespace QZN
