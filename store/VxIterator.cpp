// The batch iterator over the rows of a query.
#include "store/VxIterator.h"

#include "sql/VxKCanceler.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxIterator, platform::Object, nullptr, nullptr)

VxIterator::VxIterator(Ref<VxEntity> entity, Ref<VxKCanceler> canceler, std::vector<std::string> columns,
                       std::string where, Value args)
    : _where(std::move(where)), _queryArgs(std::move(args)), _entity(std::move(entity)),
      _canceler(std::move(canceler)), _returnColumns(std::move(columns)) {}
VxIterator::~VxIterator() = default;

Ref<VxIterator> VxIterator::createWithEntityCancelerReturningWhereArgs(VxEntity*, Ref<VxKCanceler>,
                                                                       std::vector<std::string>, const std::string&,
                                                                       const Value&) {
  return nullptr;  // TODO(iterator)
}
Ref<VxIterator> VxIterator::createWithEntityWhereArgs(VxEntity* entity, const std::string& where, const Value& args) {
  return createWithEntityCancelerReturningWhereArgs(entity, nullptr, {}, where, args);
}
Ref<VxIterator> VxIterator::createWithEntityReturningWhereArgs(VxEntity* entity, std::vector<std::string> columns,
                                                               const std::string& where, const Value& args) {
  return createWithEntityCancelerReturningWhereArgs(entity, nullptr, std::move(columns), where, args);
}
Ref<VxIterator> VxIterator::createWithEntityCancelerWhereArgs(VxEntity* entity, Ref<VxKCanceler> canceler,
                                                              const std::string& where, const Value& args) {
  return createWithEntityCancelerReturningWhereArgs(entity, std::move(canceler), {}, where, args);
}
Ref<VxIterator> VxIterator::createWithEntityModelIds(VxEntity*, Ref<VxRidList>) { return nullptr; }  // TODO(iterator)

Value VxIterator::next() { return Value(); }  // TODO(iterator)
void VxIterator::requery() {}  // TODO(iterator)
void VxIterator::reset() {}  // TODO(iterator)
uint64_t VxIterator::count() const { return 0; }  // TODO(iterator)
void VxIterator::setCanceler(Ref<VxKCanceler> canceler) { _canceler = std::move(canceler); }
std::string VxIterator::description() const { return {}; }  // TODO(iterator)

}  // namespace JVMB_QUILLA
