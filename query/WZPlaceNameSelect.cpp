// The place-name select: the ids of the places with a matching name found while rendering,
// then the statement over the place-for-version table that binds them.
#include "query/WZPlaceNameSelect.h"

#include "library/database/WZDatabase.h"
#include "library/entities/WZPlaceForVersionEntity.h"
#include "library/entities/WZPlaceNameEntity.h"
#include "library/model/WZPlace.h"
#include "library/model/WZPlaceName.h"
#include "platform/Text.h"
#include "query/WZInvertSelect.h"
#include "query/WZPlaceVersionQuery.h"
#include "query/WZWhereClause.h"
#include "query/WZWherePredicate.h"
#include "sql/VxKPreparedSql.h"
#include "store/VxModel.h"

namespace QZN {

using JVMB_QUILLA::VxModel;
using platform::Ref;
using platform::Value;

// Turns a qualifier code and a value into a condition on place names, and that condition into SQL
// for version ids. Negated codes keep the positive condition and wrap the select in an inverting
// one. Rendering is more than a text step: it first runs the name query against the database, so
// the condition must be set before it and the bound ids are those found at that moment.
QUILLAN_DEFINE_CLASS(WZPlaceNameSelect, WZSelect, nullptr, nullptr)

// ===== Place names ==========================================================================

WZPlaceNameSelect::WZPlaceNameSelect() : _versionIdsForPlaceIdsQuery(placeVersionQuery()) {
  setTable(WZPlaceForVersionTableName);
}

WZPlaceNameSelect::~WZPlaceNameSelect() = default;

Ref<WZPlaceNameSelect> WZPlaceNameSelect::selectPlaceNamesLike(const Ref<WZWherePredicate>& predicate) {
  auto select = platform::makeRef<WZPlaceNameSelect>();
  select->setPlacesLike(WZWhereClause::andClause({predicate}));
  return select;
}

Ref<WZSelect> WZPlaceNameSelect::selectForQualifierFirstValue(int64_t qualifier, const Value& firstValue) {
  if (qualifier > 32) return nullptr;
  if ((qualifier >= 23 && qualifier <= 28) || qualifier == 31 || qualifier == 32) {
    // The check sits inside this branch because 29 and 30 below need no value.
    if (firstValue.isNilOrNull()) return nullptr;
    // Stored names are decomposed; so is the text before its pattern is made. A value of
    // another kind gives its description.
    const std::string text =
        platform::Text::decomposed(firstValue.isText() ? firstValue.text() : firstValue.description());
    auto like = WZWherePredicate::predicateWithKeyPredicateType(WZPlaceNameDescription, WZWherePredicate::kLike);
    // The text is escaped before the format is filled, so a percent sign in it stays literal while
    // the format's own wildcards still work. "Par" in the fallback format gives "%Par%", a match
    // anywhere in the name.
    like->addValue(Value(
        WZWherePredicate::fillSearchFormat(WZWherePredicate::searchFormatForQualifier(qualifier).value_or("%%%@%%"),
                                           JVMB_QUILLA::VxKPreparedSql::escapeLikeSpecialChars(text))));
    Ref<WZSelect> select = selectPlaceNamesLike(like);
    // The negation goes around the whole select, not into the like. A place named both "Paris" and
    // "Lutetia" would pass a not-like test on "Par" through its second name; inverted, it is out
    // because one name matches.
    if (qualifier == 24 || qualifier == 26 || qualifier == 31 || qualifier == 32)
      return WZInvertSelect::invertSelect(select);
    return select;
  }
  if (qualifier == 29 || qualifier == 30) {
    Ref<WZSelect> any = WZSelect::selectFromTableWhere(WZPlaceForVersionVersionId, WZPlaceForVersionTableName, nullptr);
    if (qualifier == 29) return WZInvertSelect::invertSelect(any);
    return any;
  }
  return nullptr;
}

std::optional<std::string> WZPlaceNameSelect::queryWithBindingValuesBindingVariablesLimitedToFromDatabase(
    platform::ValueArray& bindingValues, WZBindingVariables& variables, const VxRidList*, WZDatabase* database) const {
  // Nil means there is no condition at all. A condition that finds no place still yields a
  // statement below.
  if (!_placesLike) return std::nullopt;
  platform::ValueArray likeArgs;
  std::optional<std::string> where =
      _placesLike->queryWithBindingValuesBindingVariablesFromDatabase(likeArgs, variables, database);
  if (!where) return std::nullopt;
  Value found = VxModel::selectDistinctFromDatabaseWhereArgs(WZPlaceName::staticClass(), WZPlaceNamePlaceId, database,
                                                             *where, Value::array(std::move(likeArgs)));
  platform::ValueSet ids;
  // A result that is no set leaves the ids empty, and the statement then matches no version.
  if (found.isSet()) ids.insert(found.setValue().begin(), found.setValue().end());
  return renderPlaceVersionQuery(_versionIdsForPlaceIdsQuery, std::move(ids), bindingValues, variables, database);
}

std::string WZPlaceNameSelect::descriptionWithIndent(int64_t level) const {
  return placeVersionQueryDescription(_versionIdsForPlaceIdsQuery, level) +
         WZWherePredicate::indentForLevel(level + 1) +
         "Places Like: " + (_placesLike ? _placesLike->description() : std::string("(none)")) + "\n";
}

}  // namespace QZN
