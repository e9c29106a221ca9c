#pragma once
// WZWhereClause: the where clause of a select: an and- or or-list of predicates and clauses.
// It renders its members' SQL joined by " and " or " or " (in parentheses when it has more
// than one member) and appends their values in placeholder order.
//
// Threading: built on one thread, then only read.
//
//   auto where = WZWhereClause::andClause({ratingPredicate, WZWhereClause::orClause({a, b})});

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "query/WZWherePredicate.h"

namespace QZN {

class WZWhereClause : public platform::Object {
  QUILLAN_CLASS
 public:
  template <class T>
  using Ref = platform::Ref<T>;
  // A member: a WZWherePredicate or a WZWhereClause.
  using Member = Ref<platform::Object>;

  enum Conjunction : int32_t { kAnd = 0, kOr = 1 };

  // initWithConjunction: with no members.
  explicit WZWhereClause(int32_t conjunction);
  // initWithConjunction:subWheres: (nil members and members of another class are left out).
  WZWhereClause(int32_t conjunction, const std::vector<Member>& subWheres);
  ~WZWhereClause() override;

  static Ref<WZWhereClause> andClause(const std::vector<Member>& members);
  static Ref<WZWhereClause> orClause(const std::vector<Member>& members);
  // 1 (or) for the match types 0 and 16, 0 (and) for every other.
  static int32_t conjunctionForMatchType(int64_t matchType);

  // Appends a predicate or clause; nil and other objects are ignored.
  void addPredicate(const Member& member);
  void addPredicates(const std::vector<Member>& members);
  const std::vector<Member>& predicates() const { return _subWheres; }
  bool isEmpty() const { return _subWheres.empty(); }
  int32_t conjunction() const { return _conjunction; }
  void setConjunction(int32_t conjunction) { _conjunction = conjunction; }

  // The SQL text: the members' texts joined, members without text left out; nil when no
  // member renders text. The values are appended member by member.
  std::optional<std::string> queryWithBindingValuesBindingVariablesFromDatabase(platform::ValueArray& bindingValues,
                                                                                WZBindingVariables& variables,
                                                                                WZDatabase* database) const;
  std::string descriptionWithIndent(int64_t level) const;
  std::string description() const override { return descriptionWithIndent(0); }

 private:
  int32_t _conjunction;
  std::vector<Member> _subWheres;
};

}  // namespace QZN
