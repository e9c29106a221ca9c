#pragma once
// WZSelectGroup: a node that combines its members' ids: intersect (0), union (1) or
// except (2). Intersect passes its running result on as the next member's limit; rating
// selects are put first by addSubQuery, so they narrow the limit for the SQL members.
//
// Threading: as WZSelect.
//
//   auto group = WZSelectGroup::intersectSelects({ratingSelect, keywordSelect});

#include <vector>

#include "query/WZSelect.h"

namespace QZN {

class WZSelectGroup : public WZSelect {
  QUILLAN_CLASS
 public:
  enum Combine : int32_t { kIntersect = 0, kUnion = 1, kExcept = 2 };

  // initWithCombine:subQueries: the members in the array's order (nil members left out).
  WZSelectGroup(int32_t combine, const std::vector<Ref<WZSelect>>& subQueries);
  ~WZSelectGroup() override;

  static Ref<WZSelectGroup> groupWithCombineSubQueries(int32_t combine, const std::vector<Ref<WZSelect>>& subQueries);
  // Groups of combine 1 and 0 filled member by member with addSubQuery.
  static Ref<WZSelectGroup> unionWithSubQueries(const std::vector<Ref<WZSelect>>& subQueries);
  static Ref<WZSelectGroup> intersectWithSubQueries(const std::vector<Ref<WZSelect>>& subQueries);
  static Ref<WZSelectGroup> unionSelects(std::initializer_list<Ref<WZSelect>> selects) {
    return unionWithSubQueries(selects);
  }
  static Ref<WZSelectGroup> intersectSelects(std::initializer_list<Ref<WZSelect>> selects) {
    return intersectWithSubQueries(selects);
  }

  // A rating select (or a subclass) goes to the front, every other node to the end; nil is
  // ignored.
  void addSubQuery(Ref<WZSelect> select);
  const std::vector<Ref<WZSelect>>& subQueries() const { return _subQueries; }
  int32_t combine() const { return _combine; }
  void setCombine(int32_t combine) { _combine = combine; }
  bool isEmpty() const { return _subQueries.empty(); }
  // The group's canceler, then every member's.
  void setCanceler(Ref<JVMB_QUILLA::VxKCanceler> canceler) override;

  // Nil without members; one member's text alone; else the members' texts joined by the
  // combine word, in "select * from (" ... ")".
  std::optional<std::string> queryWithBindingValuesBindingVariablesLimitedToFromDatabase(
      platform::ValueArray& bindingValues, WZBindingVariables& variables, const VxRidList* limit,
      WZDatabase* database) const override;
  // Without members: the limit or all versions (logged). Else the first member's list
  // combined with each following member's; nil when the first member answers none.
  Ref<VxRidList> matchingVersionIdsLimitedToFromDatabase(const VxRidList* limit, WZDatabase* database) override;
  std::string descriptionWithIndent(int64_t level) const override;

 private:
  int32_t _combine;
  std::vector<Ref<WZSelect>> _subQueries;
};

}  // namespace QZN
