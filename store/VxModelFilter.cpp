/*
 * Builds filter trees and describes them as text. A where string goes through the parser, and
 * every member added lands in the full list and in exactly one of two sublists, by whether it can
 * answer from a row-id index. Evaluation reads those sublists to choose between index lookups and
 * tests or SQL, so the three must stay in step.
 */
#include "store/VxModelFilter.h"

#include "store/VxModelFilterParser.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(VxModelFilter, platform::Object, nullptr, nullptr)

platform::Ref<VxModelFilter> VxModelFilter::createFilterForEntityWhere(VxEntity* entity, const std::string& where) {
  // An empty string gives null rather than a filter without members, so callers must allow for
  // null.
  if (where.empty()) return nullptr;
  VxModelFilterParser parser(where, entity);
  return parser.parseModelFilter();
}

VxModelFilter::VxModelFilter(VxEntity* entity, int32_t conjunction) : _entity(entity), _conjunction(conjunction) {}

VxModelFilter::VxModelFilter(VxEntity* entity, int32_t conjunction, const Members& members)
    : VxModelFilter(entity, conjunction) {
  addPredicates(members);
}

VxModelFilter::~VxModelFilter() = default;

platform::Ref<VxModelFilter> VxModelFilter::copy() const {
  auto f = platform::makeRef<VxModelFilter>(_entity, _conjunction);
  // Adding the copies one by one rebuilds both sublists; the entity pointer is shared.
  for (const Member& m : _predicates) f->addPredicate(m->copyMember());
  return f;
}

// A member is classified once, here: fill a nested filter before adding it, since members it gains
// later do not move it to the other sublist.
void VxModelFilter::addPredicate(const Member& member) {
  if (!member) return;
  _predicates.push_back(member);
  (member->canUseRidIndex() ? _ridIndexPredicates : _nonRidIndexPredicates).push_back(member);
}

void VxModelFilter::addPredicates(const Members& members) {
  for (const Member& m : members) addPredicate(m);
}

// Also true for a filter with no members, which answers with the limit it is given.
bool VxModelFilter::canUseRidIndex() const { return _nonRidIndexPredicates.empty(); }

std::string VxModelFilter::indentForLevel(int64_t level) {
  // Level 2 gives 8 spaces; the test keeps a negative level from becoming a huge size.
  return level < 1 ? std::string() : std::string(static_cast<size_t>(level) * 4, ' ');
}

std::string VxModelFilter::descriptionWithIndent(int64_t level) const {
  if (_predicates.empty()) return "Model filter with no subordinate model predicates: (it's empty)";
  std::string s;
  for (size_t i = 0; i < _predicates.size(); ++i) {
    if (i > 0) s += indentForLevel(level) + (_conjunction == kOr ? "or\n" : "and\n");
    const Member& m = _predicates[i];
    // Only nested filters go one level deeper, so their connectives stand indented under the outer
    // ones.
    s += m->descriptionWithIndent(dynamic_cast<const VxModelFilter*>(m.get()) ? level + 1 : level);
  }
  return s;
}

namespace {

// The description of an array of members: "(", each member's description on its own
// indented line, separated by ",", then ")".
std::string describeMembers(const VxModelFilter::Members& members) {
  std::string s = "(";
  for (size_t i = 0; i < members.size(); ++i) {
    s += i == 0 ? "\n    " : ",\n    ";
    s += members[i]->description();
  }
  return s + "\n)";
}

}  // namespace

std::string VxModelFilter::description() const {
  return descriptionWithIndent(0) + "\nRidIndex Predicates: " + describeMembers(_ridIndexPredicates) +
         "\nNon-RidIndex Predicates: " + describeMembers(_nonRidIndexPredicates);
}

}  // namespace JVMB_QUILLA
