// The place-name record's behaviour: its place, and the name search with its memo.
#include "library/model/WZPlaceName.h"

#include "library/database/WZDatabase.h"
#include "library/entities/WZPlaceNameEntity.h"
#include "library/model/WZPlace.h"
#include "store/VxModel.h"

namespace QZN {

using JVMB_QUILLA::VxModel;
using platform::Ref;
using platform::Value;

Ref<WZPlace> WZPlaceName::place() const {
  Value id = placeId();
  if (id.isNilOrNull()) return nullptr;
  Ref<JVMB_QUILLA::VxDatabase> database = this->database();
  return platform::refCast<WZPlace>(VxModel::modelForIdFromDatabase(WZPlace::staticClass(), id, database.get()));
}

Value WZPlaceName::placeIdsForLikePatternForLanguageFromDatabase(const std::string& pattern,
                                                                 const std::optional<std::string>& language,
                                                                 WZDatabase* given) {
  Ref<WZDatabase> database = WZDatabase::databaseOrDefault(given);
  const std::string code = language.value_or(WZPlace::preferredLanguageCode());
  // The memo is keyed on the pattern and the language: an answer for one language is no
  // answer for another. Sets are values, so the caller's answer is its own copy.
  if (database) {
    if (std::optional<Value> remembered = database->placeNameLikeResultForPatternLanguage(Value(pattern), Value(code)))
      return *remembered;
  }
  Value ids = VxModel::selectDistinctFromDatabaseWhere(staticClass(), WZPlaceNamePlaceId, database.get(),
                                                       "(language is null or language=?) and description like ? "
                                                       "escape '\\'",
                                                       code, pattern);
  if (ids.isNil()) ids = Value::set(platform::ValueSet());
  if (database) database->rememberPlaceNameLike(Value(pattern), Value(code), ids);
  return ids;
}

}  // namespace QZN
