// Entity queries: every read family with its forms; one implementation per family.
#include "store/VxEntity.h"

#include "sql/VxKDatabaseManager.h"
#include "store/VxAddress.h"
#include "store/VxModel.h"
#include "store/VxModelFilter.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

std::optional<VxModelSet> VxEntity::modelsWithCancelerWhereArgs(VxKCanceler*, const std::string&, const Value&) {
  return std::nullopt;  // TODO(entity queries)
}
std::optional<VxModelSet> VxEntity::modelsWhereArgs(const std::string& where, const Value& args) {
  return modelsWithCancelerWhereArgs(nullptr, where, args);
}
std::optional<VxModelArray> VxEntity::arrayOfModelsWhereArgs(const std::string& where, const Value& args) {
  return arrayOfModelsWithCancelerWhereArgs(nullptr, where, args);
}
std::optional<VxModelArray> VxEntity::arrayOfModelsWithCancelerWhereArgs(VxKCanceler*, const std::string&,
                                                                         const Value&) {
  return std::nullopt;  // TODO(entity queries)
}
Ref<VxModel> VxEntity::anyModelWhereArgs(const std::string&, const Value&) { return nullptr; }  // TODO(entity queries)
bool VxEntity::modelExistsWhereArgs(const std::string&, const Value&) { return false; }  // TODO(entity queries)
uint64_t VxEntity::countOfModelsWhereArgs(const std::string&, const Value&) { return 0; }  // TODO(entity queries)
Ref<VxRidList> VxEntity::modelIdListWithCancelerWhereArgs(VxKCanceler*, const std::string&, const Value&) {
  return platform::makeRef<VxRidList>();  // TODO(entity queries)
}
Value VxEntity::modelIdsWithCancelerWhereArgs(VxKCanceler*, const std::string&, const Value&) {
  return Value();  // TODO(entity queries)
}
Value VxEntity::modelUuidsWithCancelerWhereArgs(VxKCanceler*, const std::string&, const Value&) {
  return Value();  // TODO(entity queries)
}
Value VxEntity::selectDistinctWithCancelerWhereArgs(const std::string&, VxKCanceler*, const std::string&,
                                                    const Value&) {
  return Value();  // TODO(entity queries)
}
Ref<VxRidList> VxEntity::selectDistinctListWithCancelerWhereArgs(const std::string&, VxKCanceler*,
                                                                 const std::string&, const Value&) {
  return platform::makeRef<VxRidList>();  // TODO(entity queries)
}
void VxEntity::insertIntoRidListWithCancelerIdsForColumnWhereArgs(VxRidList*, VxKCanceler*, const std::string&,
                                                                  const std::string&, const Value&) {
  // TODO(entity queries)
}
platform::ValueArray VxEntity::selectObjectsWithCancelerWhereArgs(const std::vector<std::string>&, VxKCanceler*,
                                                                  const std::string&, const Value&) {
  return {};  // TODO(entity queries)
}
platform::ValueArray VxEntity::selectObjectsAsDictionariesWithCancelerWhereArgs(const std::vector<std::string>&,
                                                                                VxKCanceler*, const std::string&,
                                                                                const Value&) {
  return {};  // TODO(entity queries)
}
Value VxEntity::selectOneObjectWhereArgs(const std::string&, const std::string&, const Value&) {
  return Value();  // TODO(entity queries)
}
Value VxEntity::selectOrderedByWhereArgs(const std::string&, const std::string&, const std::string&, const Value&) {
  return Value();  // TODO(entity queries)
}
Value VxEntity::dictionaryOfListsForKeyValueWithCancelerWhereArgs(const std::string&, const std::string&,
                                                                  VxKCanceler*, const std::string&, const Value&) {
  return Value();  // TODO(entity queries)
}
Value VxEntity::dictionaryOfSetsForKeyValueDefaultValueWithCancelerWhereArgs(const std::string&, const std::string&,
                                                                             const Value&, VxKCanceler*,
                                                                             const std::string&, const Value&) {
  return Value();  // TODO(entity queries)
}
Value VxEntity::nestedDictionariesForOuterKeyInnerKeyValueWithCancelerWhereArgs(const std::string&,
                                                                                const std::string&,
                                                                                const std::string&, VxKCanceler*,
                                                                                const std::string&, const Value&) {
  return Value();  // TODO(entity queries)
}
Value VxEntity::dictionaryForKeyValueDefaultValueWithCancelerWhereArgs(const std::string&, const std::string&,
                                                                       const Value&, VxKCanceler*,
                                                                       const std::string&, const Value&) {
  return Value();  // TODO(entity queries)
}
Value VxEntity::infoDictionariesWhereArgs(const std::string&, const Value&) { return Value(); }  // TODO(entity queries)
void VxEntity::appendAddressesToArrayWithCancelerForQueryWithArgs(std::vector<Ref<VxAddress>>*, VxKCanceler*,
                                                                  const Ref<VxKPreparedSql>&, const Value&) {
  // TODO(entity queries)
}
void VxEntity::appendAddressesToArrayOrderedByWhereArgs(std::vector<Ref<VxAddress>>*, const std::string&,
                                                        const std::string&, const Value&) {
  // TODO(entity queries)
}
Ref<VxAddress> VxEntity::addressForModelId(const Value&) { return nullptr; }  // TODO(entity queries)
void VxEntity::appendToArrayOfTypeWithCancelerForQueryWithArgs(platform::ValueArray*, int32_t, VxKCanceler*,
                                                               const Ref<VxKPreparedSql>&, const Value&) {
  // TODO(entity queries)
}
Value VxEntity::arrayOfTypeWithCancelerForQueryWithArgs(int32_t, VxKCanceler*, const Ref<VxKPreparedSql>&,
                                                        const Value&) {
  return Value();  // TODO(entity queries)
}
Value VxEntity::setOfTypeWithCancelerForQueryWithArgs(int32_t, VxKCanceler*, const Ref<VxKPreparedSql>&,
                                                      const Value&) {
  return Value();  // TODO(entity queries)
}

}  // namespace JVMB_QUILLA
