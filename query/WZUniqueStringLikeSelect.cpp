// Unique-string like selects, narrowed by the character index.
#include "query/WZUniqueStringLikeSelect.h"

#include "library/model/WZCharIndex.h"
#include "platform/Class.h"
#include "query/WZWhereClause.h"
#include "store/VxEntity.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::VxRidList;
using platform::Ref;

QUILLAN_DEFINE_CLASS(WZUniqueStringLikeSelect, WZSelect, nullptr, nullptr)

WZUniqueStringLikeSelect::~WZUniqueStringLikeSelect() = default;

Ref<WZUniqueStringLikeSelect> WZUniqueStringLikeSelect::likeSelectForStringWherePredicate(
    const std::string& text, const Ref<WZWherePredicate>& predicate) {
  auto select =
      selectFromTableWherePredicate<WZUniqueStringLikeSelect>(JVMB_QUILLA::VxModelId, "WZUniqueString", predicate);
  // The character index can narrow only a positive match. For a not-like predicate, the texts
  // lacking the search bytes are the very ones wanted, so no search text is kept and the plain
  // statement is used.
  if (predicate && predicate->predicateType() == WZWherePredicate::kLike) select->setLikeString(text);
  return select;
}

std::optional<std::string> WZUniqueStringLikeSelect::queryWithBindingValuesBindingVariablesLimitedToFromDatabase(
    platform::ValueArray& bindingValues, WZBindingVariables& variables, const VxRidList*, WZDatabase* database) const {
  std::optional<WZCharIndexSet> indexes =
      _likeString ? WZCharIndex::charIndexesForStringForDatabase(*_likeString, database) : std::nullopt;
  // With no index to narrow by, the base class renders the statement. The limit is replaced by
  // null because it holds version ids, while this select yields string ids.
  if (!indexes || indexes->empty())
    return WZSelect::queryWithBindingValuesBindingVariablesLimitedToFromDatabase(bindingValues, variables, nullptr,
                                                                                 database);
  Ref<VxRidList> candidates;
  for (const Ref<WZCharIndex>& index : *indexes) {
    // Copies: the index's own lists are never changed here.
    Ref<VxRidList> ids = index->copyOfStringIds();
    // A missing list counts as an empty one: no text is known to hold that byte, so the
    // intersection must become empty and not skip the byte.
    if (!ids) ids = platform::makeRef<VxRidList>();
    if (!candidates) {
      candidates = ids;
    } else {
      // Keeps only the ids found in both lists: {1, 4, 7} and then {4, 7, 9} leave {4, 7}. Once
      // nothing is left, further lists cannot add anything, so the loop stops.
      candidates->andRids(ids.get());
    }
    if (candidates->isEmpty()) break;
  }
  // The id list comes first because its (#?) stands before the where clause's placeholders.
  // Collecting in a local array leaves the caller's bindings untouched when the where clause
  // yields no text.
  platform::ValueArray values{platform::Value(candidates)};
  std::string text = "select distinct " + selectColumn() + " from " + table() + " where modelId in (#?)";
  if (whereClause()) {
    std::optional<std::string> where =
        whereClause()->queryWithBindingValuesBindingVariablesFromDatabase(values, variables, database);
    if (!where) return std::nullopt;
    text += " and " + *where;
  }
  bindingValues.insert(bindingValues.end(), values.begin(), values.end());
  return text + "\n";
}

std::string WZUniqueStringLikeSelect::descriptionWithIndent(int64_t level) const {
  std::string text = WZSelect::descriptionWithIndent(level);
  if (_likeString)
    text += WZWherePredicate::indentForLevel(level + 1) + "limited via likeString of: '" + *_likeString + "'\n";
  return text;
}

}  // namespace QZN
