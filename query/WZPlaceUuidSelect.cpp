// The place-uuid select: the ids of the places of the uuids found while rendering, then the
// statement over the place-for-version table that binds them.
#include "query/WZPlaceUuidSelect.h"

#include "library/database/WZDatabase.h"
#include "library/entities/WZPlaceForVersionEntity.h"
#include "library/model/WZPlace.h"
#include "query/WZInvertSelect.h"
#include "query/WZPlaceVersionQuery.h"
#include "query/WZWherePredicate.h"
#include "store/VxModel.h"

namespace QZN {

using JVMB_QUILLA::VxModel;
using platform::Ref;
using platform::Value;

// Turns one uuid or an array of them into SQL for the versions at those places. The factory keeps
// the text members as plain strings; rendering loads the places from the database, collects their
// numeric ids and hands them to the shared version template. Qualifier 26 builds the same select
// as 25 and wraps it in an inverting one.
QUILLAN_DEFINE_CLASS(WZPlaceUuidSelect, WZSelect, nullptr, nullptr)

WZPlaceUuidSelect::WZPlaceUuidSelect() : _versionIdsForPlaceIdsQuery(placeVersionQuery()) {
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
  // A single value becomes an array of one, so both forms take the same path.
  platform::ValueArray uuids = firstValue.isArray() ? firstValue.arrayValue() : platform::ValueArray{firstValue};
  Ref<WZSelect> select = selectPlacesForPlaceUuids(uuids);
  if (qualifier == 26) return WZInvertSelect::invertSelect(select);
  return select;
}

// The limit parameter has no name because it is not used here: the statement covers the versions
// of those places whatever the limit.
std::optional<std::string> WZPlaceUuidSelect::queryWithBindingValuesBindingVariablesLimitedToFromDatabase(
    platform::ValueArray& bindingValues, WZBindingVariables& variables, const VxRidList*, WZDatabase* database) const {
  // Nil says that there was nothing to look up. Uuids that are given but unknown go on instead
  // with an empty id set, and the statement then matches no version.
  if (_placeUuids.empty()) return std::nullopt;
  platform::ValueArray uuids;
  for (const std::string& uuid : _placeUuids) uuids.push_back(Value(uuid));
  platform::ValueSet ids;
  if (std::optional<JVMB_QUILLA::VxModelSet> places =
          VxModel::modelsForUuidsFromDatabase(WZPlace::staticClass(), Value::array(std::move(uuids)), database))
    for (const auto& place : *places) ids.insert(place->modelIdAsNumber());
  return renderPlaceVersionQuery(_versionIdsForPlaceIdsQuery, std::move(ids), bindingValues, variables, database);
}

// Prints the stored uuids, not the ids they lead to, so it needs no database.
std::string WZPlaceUuidSelect::descriptionWithIndent(int64_t level) const {
  platform::ValueArray uuids;
  for (const std::string& uuid : _placeUuids) uuids.push_back(Value(uuid));
  return placeVersionQueryDescription(_versionIdsForPlaceIdsQuery, level) +
         WZWherePredicate::indentForLevel(level + 1) +
         "Places for uuids: " + Value::array(std::move(uuids)).description() + "\n";
}

}  // namespace QZN
