#include "store/VxModelFilter.h"

#include "store/VxModelFilterPending.h"

namespace JVMB_QUILLA {

// TODO(filter evaluation): every answer below.

platform::Ref<VxRidList> VxModelFilter::idListForArgs(const platform::Value&) const {
  return nullptr;
}

platform::Ref<VxRidList> VxModelFilter::idListForArgsLimitedToIds(
    const platform::Value&, const platform::Ref<VxRidList>&) const {
  return nullptr;
}

platform::Ref<VxRidList> VxModelFilter::ridIndexIdsForArgsLimitedToIds(
    const platform::Value&, const platform::Ref<VxRidList>&) const {
  return nullptr;
}

VxModelFilter::ModelSet VxModelFilter::modelsForArgs(const platform::Value&) const { return {}; }

VxModelFilter::ModelSet VxModelFilter::modelsForArgsLimitedToIds(
    const platform::Value&, const platform::Ref<VxRidList>&) const {
  return {};
}

VxModelFilter::ModelSet VxModelFilter::filterModelsFromEntityWithArgs(
    VxEntity*, const platform::Value&) const {
  return {};
}

VxModelFilter::ModelSet VxModelFilter::setOfModelsPassingFilterWithArgs(
    const ModelSet&, const platform::Value&) const {
  return {};
}

VxModelFilter::ModelArray VxModelFilter::arrayOfModelsPassingFilterWithArgs(
    const ModelArray&, const platform::Value&) const {
  return {};
}

platform::Ref<VxModel> VxModelFilter::anyOfModelsPassingFilterWithArgs(
    const ModelSet&, const platform::Value&) const {
  return nullptr;
}

platform::Ref<VxModel> VxModelFilter::anyOfModelsPassingFilterWithArgs(
    const ModelArray&, const platform::Value&) const {
  return nullptr;
}

bool VxModelFilter::modelPassesFilterWithArguments(const VxModel*,
                                                   const platform::Value&) const {
  return false;
}

bool VxModelFilter::modelPassesPredicatesWithArguments(const VxModel*, const Members&,
                                                       const platform::Value&) const {
  return false;
}

std::string VxModelFilter::sql() const { return {}; }

std::string VxModelFilter::nonRidIndexSql() const { return {}; }

std::string VxModelFilter::sqlForPredicates(const Members&) const { return {}; }

platform::Value VxModelFilter::nonRidIndexSqlArgsFromArgs(const platform::Value&) const {
  return {};
}

void VxModelFilter::appendArgumentsToArgs(const platform::Value&, platform::ValueArray&) const {}

}  // namespace JVMB_QUILLA
