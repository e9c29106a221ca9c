// Where clauses: and- and or-lists of predicates and clauses.
#include "query/WZWhereClause.h"

#include "platform/Class.h"

namespace QZN {

using platform::makeRef;
using platform::Ref;

QUILLAN_DEFINE_CLASS(WZWhereClause, platform::Object, nullptr, nullptr)

WZWhereClause::WZWhereClause(int32_t conjunction) : _conjunction(conjunction) {}

// Goes through addPredicates so that the list given here is filtered in the same way as members
// added later.
WZWhereClause::WZWhereClause(int32_t conjunction, const std::vector<Member>& subWheres) : _conjunction(conjunction) {
  addPredicates(subWheres);
}

WZWhereClause::~WZWhereClause() = default;

Ref<WZWhereClause> WZWhereClause::andClause(const std::vector<Member>& members) {
  return makeRef<WZWhereClause>(kAnd, members);
}

Ref<WZWhereClause> WZWhereClause::orClause(const std::vector<Member>& members) {
  return makeRef<WZWhereClause>(kOr, members);
}

int32_t WZWhereClause::conjunctionForMatchType(int64_t matchType) {
  return matchType == 0 || matchType == 16 ? kOr : kAnd;
}

// Rendering and description know just these two classes, so filtering here keeps every stored
// member one that they can handle. A nil result from a predicate factory can therefore be passed
// in directly.
void WZWhereClause::addPredicate(const Member& member) {
  if (platform::refCast<WZWherePredicate>(member) || platform::refCast<WZWhereClause>(member))
    _subWheres.push_back(member);
}

void WZWhereClause::addPredicates(const std::vector<Member>& members) {
  for (const Member& m : members) addPredicate(m);
}

// Renders the members in list order, which is also the order of their values in bindingValues. An
// and-list of rating>=? and an or-list of x=? and y=? gives "(rating>=? and (x=? or y=?))", with
// the values for rating, x and y in that order.
std::optional<std::string> WZWhereClause::queryWithBindingValuesBindingVariablesFromDatabase(
    platform::ValueArray& bindingValues, WZBindingVariables& variables, WZDatabase* database) const {
  std::vector<std::string> texts;
  for (const Member& m : _subWheres) {
    std::optional<std::string> text;
    if (auto p = platform::refCast<WZWherePredicate>(m)) {
      text = p->queryWithBindingValuesBindingVariablesFromDatabase(bindingValues, variables, database);
    } else if (auto c = platform::refCast<WZWhereClause>(m)) {
      text = c->queryWithBindingValuesBindingVariablesFromDatabase(bindingValues, variables, database);
    }
    // A member without text binds nothing (see the predicate) and is left out.
    if (text) texts.push_back(std::move(*text));
  }
  // Nil, not an empty string, lets an enclosing clause leave this one out and lets a select refuse
  // to run without its condition.
  if (texts.empty()) return std::nullopt;
  // A single text has nothing to be joined with, so it needs no parentheses. With two or more they
  // are required, or an or-list inside an and-list would group wrongly.
  if (texts.size() == 1) return texts.front();
  std::string joined = "(";
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) joined += _conjunction == kOr ? " or " : " and ";
    joined += texts[i];
  }
  return joined + ")";
}

std::string WZWhereClause::descriptionWithIndent(int64_t level) const {
  if (_subWheres.empty()) return "Where clause with no subordinate where clauses/predicates: (it's empty)";
  std::string text = WZWherePredicate::indentForLevel(level);
  for (size_t i = 0; i < _subWheres.size(); ++i) {
    if (i) text += _conjunction == kOr ? " or " : " and ";
    if (auto p = platform::refCast<WZWherePredicate>(_subWheres[i])) {
      // Members are described at level 0 because they continue the same line; the indent belongs
      // to its start only. Nested clauses get no parentheses here, unlike in the SQL.
      text += p->descriptionWithIndent(0);
    } else if (auto c = platform::refCast<WZWhereClause>(_subWheres[i])) {
      text += c->descriptionWithIndent(0);
    }
  }
  return text;
}

}  // namespace QZN
