// File reservations through the optional reservation service, and their registry.
#include "store/VxFSReservation.h"

#include "platform/Class.h"

namespace JVMB_QUILLA {

using platform::Ref;

QUILLAN_DEFINE_CLASS(VxFSReservation, platform::Object, nullptr, nullptr)

VxFSReservation::VxFSReservation(std::string path) : _path(std::move(path)) {}
VxFSReservation::~VxFSReservation() = default;  // TODO(file reservations)
Ref<VxFSReservation> VxFSReservation::createWithPath(const std::string&) { return nullptr; }  // TODO(file reservations)
bool VxFSReservation::acquireReservation() { return false; }  // TODO(file reservations)
void VxFSReservation::releaseReservation() {}  // TODO(file reservations)
bool VxFSReservation::acquireReservationForPath(const std::string&) { return false; }  // TODO(file reservations)
void VxFSReservation::releaseReservationForPath(const std::string&) {}  // TODO(file reservations)
int64_t VxFSReservation::registrySlotForPath(const std::string&) { return -1; }  // TODO(file reservations)
void VxFSReservation::setService(std::shared_ptr<VxFSReservationService>) {}  // TODO(file reservations)
std::shared_ptr<VxFSReservationService> VxFSReservation::service() { return nullptr; }  // TODO(file reservations)

}  // namespace JVMB_QUILLA
