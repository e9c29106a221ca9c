// Select groups: intersect, union and except of their members.
#include "query/WZSelectGroup.h"

#include "library/database/WZDatabase.h"
#include "platform/Class.h"
#include "platform/Log.h"
#include "query/WZRatingSelect.h"
#include "sql/VxKCanceler.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::VxRidList;
using platform::makeRef;
using platform::Ref;

// Combines child selects in two ways: as one compound SQL text, or, for ids, by evaluating the
// members in turn and merging their lists in memory. The id path starts from the first member's
// list and edits it in place, so member order decides what an except subtracts from and how early
// an intersect narrows. Members are never null, which lets the loops use them unchecked.
QUILLAN_DEFINE_CLASS(WZSelectGroup, WZSelect, nullptr, nullptr)

WZSelectGroup::WZSelectGroup(int32_t combine, const std::vector<Ref<WZSelect>>& subQueries) : _combine(combine) {
  for (const Ref<WZSelect>& s : subQueries)
    if (s) _subQueries.push_back(s);
}

WZSelectGroup::~WZSelectGroup() = default;

// Keeps the given order, even for rating selects, which an except group relies on: its first
// member is the one subtracted from.
Ref<WZSelectGroup> WZSelectGroup::groupWithCombineSubQueries(int32_t combine,
                                                             const std::vector<Ref<WZSelect>>& subQueries) {
  return makeRef<WZSelectGroup>(combine, subQueries);
}

namespace {
// Starts empty and adds through addSubQuery, so rating selects move to the front. Union and
// intersect give the same ids in either order.
Ref<WZSelectGroup> filledGroup(int32_t combine, const std::vector<Ref<WZSelect>>& subQueries) {
  auto group = makeRef<WZSelectGroup>(combine, std::vector<Ref<WZSelect>>{});
  for (const Ref<WZSelect>& s : subQueries) group->addSubQuery(s);
  return group;
}
}  // namespace

Ref<WZSelectGroup> WZSelectGroup::unionWithSubQueries(const std::vector<Ref<WZSelect>>& subQueries) {
  return filledGroup(kUnion, subQueries);
}

Ref<WZSelectGroup> WZSelectGroup::intersectWithSubQueries(const std::vector<Ref<WZSelect>>& subQueries) {
  return filledGroup(kIntersect, subQueries);
}

void WZSelectGroup::addSubQuery(Ref<WZSelect> select) {
  if (!select) return;
  // Rating selects go in front of everything already there: adding A, R1, R2 with two rating
  // selects gives R2, R1, A.
  if (dynamic_cast<WZRatingSelect*>(select.get())) {
    _subQueries.insert(_subQueries.begin(), std::move(select));
  } else {
    _subQueries.push_back(std::move(select));
  }
}

// Reaches just the members present now, so fill the group before setting the canceler.
void WZSelectGroup::setCanceler(Ref<JVMB_QUILLA::VxKCanceler> canceler) {
  WZSelect::setCanceler(canceler);
  for (const Ref<WZSelect>& s : _subQueries) s->setCanceler(canceler);
}

std::optional<std::string> WZSelectGroup::queryWithBindingValuesBindingVariablesLimitedToFromDatabase(
    platform::ValueArray& bindingValues, WZBindingVariables& variables, const VxRidList* limit,
    WZDatabase* database) const {
  if (_subQueries.empty()) return std::nullopt;
  bool several = _subQueries.size() > 1;
  std::string word = combineAsString(_combine).value_or("(null)");
  std::string text = several ? "select * from (\n" : "";
  bool first = true;
  // All members append to the same bindingValues in loop order, which is also their order in the
  // text, so placeholders and values stay matched.
  for (const Ref<WZSelect>& s : _subQueries) {
    std::optional<std::string> member =
        s->queryWithBindingValuesBindingVariablesLimitedToFromDatabase(bindingValues, variables, limit, database);
    if (!member) continue;
    // The operator depends on whether a member has already been written, not on the index, so a
    // first member without text leaves no leading operator.
    if (!first) text += word + "\n";
    text += *member;
    first = false;
  }
  if (first) return std::nullopt;
  if (several) text += ")\n";
  return text;
}

Ref<VxRidList> WZSelectGroup::matchingVersionIdsLimitedToFromDatabase(const VxRidList* limit, WZDatabase* database) {
  if (_subQueries.empty()) {
    platform::consoleLog(
        "Warning: WZSelectGroup with no subQueries, using all versions as the result (hope that's what you "
        "wanted!)");
    return copyOfLimitOrAllVersions(limit, database);
  }
  Ref<VxRidList> result = _subQueries.front()->matchingVersionIdsLimitedToFromDatabase(limit, database);
  if (!result) return nullptr;
  for (size_t i = 1; i < _subQueries.size(); ++i) {
    const Ref<WZSelect>& member = _subQueries[i];
    if (_combine == kIntersect) {
      // The ids found so far become the next member's limit. If the first member gives 3, 7 and 20
      // and the second leaves 7, the third searches only 7; once nothing is left, plain selects
      // return without running SQL.
      Ref<VxRidList> ids = member->matchingVersionIdsLimitedToFromDatabase(result.get(), database);
      if (ids) {
        result->andRids(ids.get());
      } else {
        // In an intersect, a member without a list counts as matching nothing; in the other
        // branches it leaves the result unchanged.
        result->empty();
      }
    } else if (_combine == kExcept) {
      // Takes the original limit, and subtracts in place: 3, 7, 20 less 7, 9 leaves 3, 20.
      if (Ref<VxRidList> ids = member->matchingVersionIdsLimitedToFromDatabase(limit, database))
        result->diffRids(ids.get());
    } else {
      if (Ref<VxRidList> ids = member->matchingVersionIdsLimitedToFromDatabase(limit, database))
        result->orRids(ids.get());
    }
  }
  return result;
}

std::string WZSelectGroup::descriptionWithIndent(int64_t level) const {
  std::string indent = WZWherePredicate::indentForLevel(level);
  std::string word = combineAsString(_combine).value_or("(null)");
  std::string text = indent + "select * from (\n";
  for (size_t i = 0; i < _subQueries.size(); ++i) {
    if (i) text += indent + word + "\n";
    text += _subQueries[i]->descriptionWithIndent(level + 1);
  }
  return text + indent + ")\n";
}

}  // namespace QZN
