// The place selects: the place ids found while rendering, then the statement over the
// place-for-version table that binds them.
#include "query/WZPlaceNameSelect.h"

#include "library/database/WZDatabase.h"
#include "library/entities/WZPlaceForVersionEntity.h"
#include "library/entities/WZPlaceNameEntity.h"
#include "library/model/WZPlace.h"
#include "library/model/WZPlaceName.h"
#include "platform/Text.h"
#include "query/WZInvertSelect.h"
#include "query/WZWhereClause.h"
#include "query/WZWherePredicate.h"
#include "sql/VxKPreparedSql.h"
#include "store/VxModel.h"

namespace QZN {

using JVMB_QUILLA::VxModel;
using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(WZPlaceNameSelect, WZSelect, nullptr, nullptr)
QUILLAN_DEFINE_CLASS(WZPlaceUuidSelect, WZSelect, nullptr, nullptr)

namespace {

// "select distinct versionId from WZPlaceForVersion where placeId in (#?)", the ids bound by
// the owner.
Ref<WZSelect> versionQuery() {
  return WZSelect::selectFromTableWherePredicate(
      WZPlaceForVersionVersionId, WZPlaceForVersionTableName,
      WZWherePredicate::predicateWithKeyPredicateType(WZPlaceForVersionPlaceId, WZWherePredicate::kInList));
}

// Renders the version query and binds the place ids after its own values.
std::optional<std::string> renderVersionQuery(const Ref<WZSelect>& query, platform::ValueSet placeIds,
                                              platform::ValueArray& bindingValues, WZBindingVariables& variables,
                                              WZDatabase* database) {
  if (!query) return std::nullopt;
  platform::ValueArray values;
  std::optional<std::string> text =
      query->queryWithBindingValuesBindingVariablesFromDatabase(values, variables, database);
  if (!text) return std::nullopt;
  values.push_back(Value::set(std::move(placeIds)));
  bindingValues.insert(bindingValues.end(), values.begin(), values.end());
  return text;
}

std::string versionQueryDescription(const Ref<WZSelect>& query, int64_t level) {
  return WZWherePredicate::indentForLevel(level) + (query ? query->descriptionWithIndent(0) : std::string("\n"));
}

}  // namespace

// ===== Place names ==========================================================================

WZPlaceNameSelect::WZPlaceNameSelect() : _versionIdsForPlaceIdsQuery(versionQuery()) {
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
    if (firstValue.isNilOrNull()) return nullptr;
    // Stored names are decomposed; so is the text before its pattern is made. A value of
    // another kind gives its description.
    const std::string text =
        platform::Text::decomposed(firstValue.isText() ? firstValue.text() : firstValue.description());
    auto like = WZWherePredicate::predicateWithKeyPredicateType(WZPlaceNameDescription, WZWherePredicate::kLike);
    like->addValue(Value(
        WZWherePredicate::fillSearchFormat(WZWherePredicate::searchFormatForQualifier(qualifier).value_or("%%%@%%"),
                                           JVMB_QUILLA::VxKPreparedSql::escapeLikeSpecialChars(text))));
    Ref<WZSelect> select = selectPlaceNamesLike(like);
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
  if (!_placesLike) return std::nullopt;
  platform::ValueArray likeArgs;
  std::optional<std::string> where =
      _placesLike->queryWithBindingValuesBindingVariablesFromDatabase(likeArgs, variables, database);
  if (!where) return std::nullopt;
  Value found = VxModel::selectDistinctFromDatabaseWhereArgs(WZPlaceName::staticClass(), WZPlaceNamePlaceId, database,
                                                             *where, Value::array(std::move(likeArgs)));
  platform::ValueSet ids;
  if (found.isSet()) ids.insert(found.setValue().begin(), found.setValue().end());
  return renderVersionQuery(_versionIdsForPlaceIdsQuery, std::move(ids), bindingValues, variables, database);
}

std::string WZPlaceNameSelect::descriptionWithIndent(int64_t level) const {
  return versionQueryDescription(_versionIdsForPlaceIdsQuery, level) + WZWherePredicate::indentForLevel(level + 1) +
         "Places Like: " + (_placesLike ? _placesLike->description() : std::string("(none)")) + "\n";
}

// ===== Place uuids ==========================================================================

WZPlaceUuidSelect::WZPlaceUuidSelect() : _versionIdsForPlaceIdsQuery(versionQuery()) {
  setTable(WZPlaceForVersionTableName);
}

WZPlaceUuidSelect::~WZPlaceUuidSelect() = default;

Ref<WZPlaceUuidSelect> WZPlaceUuidSelect::selectPlacesForPlaceUuids(const platform::ValueArray& uuids) {
  auto select = platform::makeRef<WZPlaceUuidSelect>();
  std::vector<std::string> texts;
  for (const Value& uuid : uuids)
    if (uuid.isText()) texts.push_back(uuid.text());  // stored data: other kinds are no uuids
  select->setPlaceUuids(std::move(texts));
  return select;
}

Ref<WZSelect> WZPlaceUuidSelect::selectForQualifierFirstValue(int64_t qualifier, const Value& firstValue) {
  if ((qualifier != 25 && qualifier != 26) || firstValue.isNilOrNull()) return nullptr;
  platform::ValueArray uuids = firstValue.isArray() ? firstValue.arrayValue() : platform::ValueArray{firstValue};
  Ref<WZSelect> select = selectPlacesForPlaceUuids(uuids);
  if (qualifier == 26) return WZInvertSelect::invertSelect(select);
  return select;
}

std::optional<std::string> WZPlaceUuidSelect::queryWithBindingValuesBindingVariablesLimitedToFromDatabase(
    platform::ValueArray& bindingValues, WZBindingVariables& variables, const VxRidList*, WZDatabase* database) const {
  if (_placeUuids.empty()) return std::nullopt;
  platform::ValueArray uuids;
  for (const std::string& uuid : _placeUuids) uuids.push_back(Value(uuid));
  platform::ValueSet ids;
  if (std::optional<JVMB_QUILLA::VxModelSet> places =
          VxModel::modelsForUuidsFromDatabase(WZPlace::staticClass(), Value::array(std::move(uuids)), database))
    for (const auto& place : *places) ids.insert(place->modelIdAsNumber());
  return renderVersionQuery(_versionIdsForPlaceIdsQuery, std::move(ids), bindingValues, variables, database);
}

std::string WZPlaceUuidSelect::descriptionWithIndent(int64_t level) const {
  platform::ValueArray uuids;
  for (const std::string& uuid : _placeUuids) uuids.push_back(Value(uuid));
  return versionQueryDescription(_versionIdsForPlaceIdsQuery, level) + WZWherePredicate::indentForLevel(level + 1) +
         "Places for uuids: " + Value::array(std::move(uuids)).description() + "\n";
}

}  // namespace QZN
