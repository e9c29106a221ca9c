// Rating selects: main-rating criteria answered from the rating index.
#include "query/WZRatingSelect.h"

#include "library/database/WZDatabase.h"
#include "library/database/WZRatingIndexAccess.h"
#include "platform/Class.h"
#include "query/WZWhereClause.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::VxRidList;
using platform::makeRef;
using platform::Ref;

QUILLAN_DEFINE_CLASS(WZRatingSelect, WZSelect, nullptr, nullptr)

WZRatingSelect::~WZRatingSelect() = default;

namespace {

// The lists of the rating index as plain sets: every level keeps its meaning, also outside
// the index's levels (no version is rated above 5; every version is rated -1 or more).
class RatingLists {
 public:
  RatingLists(WZDatabase* database, const VxRidList* limit)
      : _index(database ? database->ratingIndex() : nullptr), _limit(limit) {}

  // A copy of the versions rated r or more.
  Ref<VxRidList> ratedOrMore(int64_t r) const {
    if (r > 5) return makeRef<VxRidList>();
    Ref<VxRidList> list = _index ? _index->indexForRatingOrMore(r < -1 ? -1 : r) : nullptr;
    return list ? list->copy() : makeRef<VxRidList>();
  }
  // A copy of the versions rated exactly r.
  Ref<VxRidList> ratedExactly(int64_t r) const {
    Ref<VxRidList> list = ratedOrMore(r);
    if (r < 5) list->diffRids(ratedOrMore(r + 1).get());
    return list;
  }
  // A copy of the limit, or of every version.
  Ref<VxRidList> working() const {
    if (_limit) return _limit->copy();
    Ref<VxRidList> all = _index ? _index->allVersionIds() : nullptr;
    return all ? all->copy() : makeRef<VxRidList>();
  }
  // The list within the limit.
  Ref<VxRidList> limited(Ref<VxRidList> list) const {
    if (_limit) list->andRids(_limit);
    return list;
  }

 private:
  Ref<WZRatingIndexAccess> _index;
  const VxRidList* _limit;
};

}  // namespace

Ref<VxRidList> WZRatingSelect::matchingVersionIdsLimitedToFromDatabase(const VxRidList* limit, WZDatabase* database) {
  if (limit && limit->isEmpty()) return makeRef<VxRidList>();
  RatingLists lists(database, limit);
  Ref<WZWherePredicate> predicate = whereClause() && !whereClause()->isEmpty()
                                        ? platform::refCast<WZWherePredicate>(whereClause()->predicates()[0])
                                        : nullptr;
  if (!predicate) return lists.working();
  const platform::ValueArray& values = predicate->values();
  if (predicate->predicateType() != WZWherePredicate::kComparison) {
    // The range of the translation: rated from low to high.
    int64_t low = values.size() > 0 ? values[0].longLongValue() : 0;
    int64_t high = values.size() > 1 ? values[1].longLongValue() : 0;
    Ref<VxRidList> list = lists.limited(lists.ratedOrMore(low));
    list->diffRids(lists.ratedOrMore(high + 1).get());
    return list;
  }
  if (values.empty()) return WZSelect::matchingVersionIdsLimitedToFromDatabase(limit, database);
  int64_t r = values[0].longLongValue();
  const std::string& c = predicate->comparator();
  if (c == ">=") return lists.limited(lists.ratedOrMore(r));
  if (c == "<=") {
    Ref<VxRidList> list = lists.working();
    list->diffRids(lists.ratedOrMore(r + 1).get());
    return list;
  }
  if (c == "=") return lists.limited(lists.ratedExactly(r));
  if (c == "<>") {
    Ref<VxRidList> list = lists.working();
    if (r == -1) {
      list->andRids(lists.ratedOrMore(0).get());
    } else {
      list->diffRids(lists.ratedExactly(r).get());
    }
    return list;
  }
  if (c == "<") {
    Ref<VxRidList> list = lists.working();
    list->diffRids(lists.ratedOrMore(r).get());
    return r < 0 ? makeRef<VxRidList>() : list;
  }
  if (c == ">") return lists.limited(lists.ratedOrMore(r + 1));
  return WZSelect::matchingVersionIdsLimitedToFromDatabase(limit, database);
}

}  // namespace QZN
