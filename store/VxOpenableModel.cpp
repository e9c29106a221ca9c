// The openable model: writes collect change masks while open.
#include "store/VxOpenableModel.h"

namespace JVMB_QUILLA {

using platform::Ref;

QUILLAN_DEFINE_CLASS(VxOpenableModel, VxUuidModel,
                     [] { return Ref<platform::Object>(platform::makeRef<VxOpenableModel>()); }, nullptr)

VxOpenableModel::VxOpenableModel() = default;
VxOpenableModel::~VxOpenableModel() = default;
bool VxOpenableModel::isOpen() const { return false; }  // TODO(model companions)
void VxOpenableModel::setIsOpen(bool) {}  // TODO(model companions)
void VxOpenableModel::open() {}  // TODO(model companions)
void VxOpenableModel::includeInOpenChanges(uint64_t) {}  // TODO(model companions)
void VxOpenableModel::close() {}  // TODO(model companions)
uint64_t VxOpenableModel::setToClosed() { return 0; }  // TODO(model companions)

}  // namespace JVMB_QUILLA
