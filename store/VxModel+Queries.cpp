// Model class queries: the class side of the store. Each operation resolves the database
// and the entity of the receiving class and forwards to the entity's family.
#include "store/VxModel.h"

#include "store/VxAddress.h"
#include "store/VxDatabase.h"
#include "store/VxIterator.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;
using Class = platform::Class;


void VxModel::insertIntoRidListFromDatabaseIdsForColumnWhereArgs(const Class*, VxRidList*, VxDatabase*,
                                                                 const std::string&, const std::string&,
                                                                 const Value&) {
  // TODO(class queries)
}
Ref<VxRidList> VxModel::modelIdListFromDatabaseWhereArgs(const Class*, VxDatabase*, const std::string&,
                                                         const Value&) {
  return nullptr;  // TODO(class queries)
}
Value VxModel::modelIdsFromDatabaseWhereArgs(const Class*, VxDatabase*, const std::string&, const Value&) {
  return Value();  // TODO(class queries)
}
Value VxModel::modelUuidsFromDatabaseWhereArgs(const Class*, VxDatabase*, const std::string&, const Value&) {
  return Value();  // TODO(class queries)
}
platform::ValueArray VxModel::dataForColumnsFromDatabaseWhereArgs(const Class*, const std::vector<std::string>&,
                                                                  VxDatabase*, const std::string&, const Value&) {
  return {};  // TODO(class queries)
}
Value VxModel::nestedDictionariesForOuterKeyInnerKeyValueFromDatabaseWhereArgs(const Class*, const std::string&,
                                                                               const std::string&,
                                                                               const std::string&, VxDatabase*,
                                                                               const std::string&, const Value&) {
  return Value();  // TODO(class queries)
}
Value VxModel::dictionaryOfSetsForKeyValueDefaultValueFromDatabaseWhereArgs(const Class*, const std::string&,
                                                                            const std::string&, const Value&,
                                                                            VxDatabase*, const std::string&,
                                                                            const Value&) {
  return Value();  // TODO(class queries)
}
Value VxModel::dictionaryForKeyValueFromDatabaseWhereArgs(const Class*, const std::string&, const std::string&,
                                                          VxDatabase*, const std::string&, const Value&) {
  return Value();  // TODO(class queries)
}
void VxModel::updateColumnToValueFromDatabaseWhereArgs(const Class*, const std::string&, const Value&, VxDatabase*,
                                                       const std::string&, const Value&) {
  // TODO(class queries)
}
void VxModel::appendAddressesToArrayOrderedByFromDatabaseWhereArgs(const Class*, std::vector<Ref<VxAddress>>*,
                                                                   const std::string&, VxDatabase*,
                                                                   const std::string&, const Value&) {
  // TODO(class queries)
}
Value VxModel::selectOrderedByFromDatabaseWhereArgs(const Class*, const std::string&, const std::string&,
                                                    VxDatabase*, const std::string&, const Value&) {
  return Value();  // TODO(class queries)
}
platform::ValueArray VxModel::selectObjectsFromDatabaseWhereArgs(const Class*, const std::vector<std::string>&,
                                                                 VxDatabase*, const std::string&, const Value&) {
  return {};  // TODO(class queries)
}
Value VxModel::selectOneObjectFromDatabaseWhereArgs(const Class*, const std::string&, VxDatabase*,
                                                    const std::string&, const Value&) {
  return Value();  // TODO(class queries)
}
Ref<VxRidList> VxModel::selectDistinctListFromDatabaseWithCancelerWhereArgs(const Class*, const std::string&,
                                                                            VxDatabase*, VxKCanceler*,
                                                                            const std::string&, const Value&) {
  return nullptr;  // TODO(class queries)
}
Value VxModel::selectDistinctFromDatabaseWithCancelerWhereArgs(const Class*, const std::string&, VxDatabase*,
                                                               VxKCanceler*, const std::string&, const Value&) {
  return Value();  // TODO(class queries)
}
bool VxModel::modelExistsFromDatabaseWhereArgs(const Class*, VxDatabase*, const std::string&, const Value&) {
  return false;  // TODO(class queries)
}
uint64_t VxModel::countOfModelsFromDatabaseWhereArgs(const Class*, VxDatabase*, const std::string&, const Value&) {
  return 0;  // TODO(class queries)
}
Ref<VxModel> VxModel::anyModelFromDatabaseWhereArgs(const Class*, VxDatabase*, const std::string&, const Value&) {
  return nullptr;  // TODO(class queries)
}
Ref<VxIterator> VxModel::iteratorFromDatabaseWithCancelerWhereArgs(const Class*, VxDatabase*, VxKCanceler*,
                                                                   const std::string&, const Value&) {
  return nullptr;  // TODO(class queries)
}
Ref<VxIterator> VxModel::iteratorFromDatabaseWhereArgs(const Class* cls, VxDatabase* database,
                                                       const std::string& where, const Value& args) {
  return iteratorFromDatabaseWithCancelerWhereArgs(cls, database, nullptr, where, args);
}
std::optional<VxModelArray> VxModel::arrayOfModelsFromDatabaseWithCancelerWhereArgs(const Class*, VxDatabase*,
                                                                                    VxKCanceler*,
                                                                                    const std::string&,
                                                                                    const Value&) {
  return std::nullopt;  // TODO(class queries)
}
std::optional<VxModelSet> VxModel::modelsFromDatabaseWithCancelerWhereArgs(const Class*, VxDatabase*, VxKCanceler*,
                                                                           const std::string&, const Value&) {
  return std::nullopt;  // TODO(class queries)
}
bool VxModel::deleteModelsFromDatabaseWhereArgs(const Class*, VxDatabase*, const std::string&, const Value&) {
  return false;  // TODO(class queries)
}
std::vector<Ref<VxAddress>> VxModel::addressesFromDatabaseWhereArgs(const Class*, VxDatabase*, const std::string&,
                                                                    const Value&) {
  return {};  // TODO(class queries)
}

Ref<VxModel> VxModel::modelForIdFromDatabase(const Class*, const Value&, VxDatabase*) { return nullptr; }  // TODO(class queries)
std::optional<VxModelSet> VxModel::modelsForIdListFromDatabase(const Class*, VxRidList*, VxDatabase*) {
  return std::nullopt;  // TODO(class queries)
}
std::optional<VxModelSet> VxModel::modelsForIdsFromDatabase(const Class*, const Value&, VxDatabase*) {
  return std::nullopt;  // TODO(class queries)
}
Ref<VxModel> VxModel::modelForAddress(const Class*, VxAddress*) { return nullptr; }  // TODO(class queries)
std::optional<VxModelSet> VxModel::modelsForAddresses(const Class*, const std::vector<Ref<VxAddress>>&) {
  return std::nullopt;  // TODO(class queries)
}
std::vector<Ref<VxAddress>> VxModel::addressesForModelIdsFromDatabase(const Class*, VxRidList*, VxDatabase*) {
  return {};  // TODO(class queries)
}
Ref<VxRidList> VxModel::modelIdListForModels(const VxModelCollection&) { return nullptr; }  // TODO(class queries)
Value VxModel::modelIdsForModels(const VxModelCollection&) { return Value::set(); }  // TODO(class queries)
std::vector<Ref<VxAddress>> VxModel::addressesForModels(const VxModelCollection&) { return {}; }  // TODO(class queries)
Ref<VxDatabase> VxModel::databaseForModels(const VxModelCollection&) { return nullptr; }  // TODO(class queries)
Ref<VxModel> VxModel::anyModel(const VxModelCollection& models) { return Ref<VxModel>(models.first()); }
void VxModel::deleteModels(const Class*, const VxModelCollection&) {}  // TODO(class queries)

}  // namespace JVMB_QUILLA
