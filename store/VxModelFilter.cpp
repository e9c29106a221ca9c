#include "store/VxModelFilter.h"

#include "store/VxModelFilterPending.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(VxModelFilter, platform::Object, nullptr, nullptr)

platform::Ref<VxModelFilter> VxModelFilter::createFilterForEntityWhere(VxEntity*,
                                                                       const std::string&) {
  return nullptr;  // TODO(filter language)
}

VxModelFilter::VxModelFilter(VxEntity* entity, int32_t conjunction)
    : _entity(entity), _conjunction(conjunction) {}

VxModelFilter::VxModelFilter(VxEntity* entity, int32_t conjunction, const Members& members)
    : VxModelFilter(entity, conjunction) {
  addPredicates(members);
}

VxModelFilter::~VxModelFilter() = default;

platform::Ref<VxModelFilter> VxModelFilter::copy() const {
  return nullptr;  // TODO(filter language)
}

void VxModelFilter::addPredicate(const Member&) {}  // TODO(filter language)

void VxModelFilter::addPredicates(const Members& members) {
  for (const Member& m : members) addPredicate(m);
}

bool VxModelFilter::canUseRidIndex() const { return false; }  // TODO(filter language)

std::string VxModelFilter::descriptionWithIndent(int64_t) const { return {}; }

std::string VxModelFilter::description() const { return {}; }

std::string VxModelFilter::indentForLevel(int64_t) { return {}; }

}  // namespace JVMB_QUILLA
