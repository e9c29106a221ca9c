#pragma once
// VxFSReservation: a file-system reservation on one path, through an optional service of
// the operating system that the store looks up by name ("FSReservationCreateWithPath",
// "FSReservationAcquire", "FSReservationRelinquish" in the CarbonCore library) each time it
// needs it. Where the library or an entry point is missing, an instance counts its
// reservation as granted. The class also keeps a registry of reservations by path.
//
// The service is reached through VxFSReservationService: the default one loads the
// library with the dynamic loader; tests install their own (and a sleep that does not
// sleep) with setService.
//
// Threading: an instance has no lock (its database acquires it while opening and releases
// it while closing). The registry's two class operations are for one thread at a time.
//
//   auto r = VxFSReservation::createWithPath("/lib/Library.db");
//   r->acquireReservation();   // YES where the service is missing

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Object.h"

namespace JVMB_QUILLA {

// The reservation service's entry points, as the store calls them.
class VxFSReservationService {
 public:
  virtual ~VxFSReservationService() = default;
  // NO when the service's library does not load.
  virtual bool libraryLoads() = 0;
  // Whether each entry point was found (asked only when the library loads).
  virtual bool hasCreateWithPath() = 0;
  virtual bool hasAcquire() = 0;
  virtual bool hasRelinquish() = 0;
  // FSReservationCreateWithPath(null allocator, path): a handle or null.
  virtual void* createWithPath(const std::string& path) = 0;
  // FSReservationAcquire(handle, flags, 0, 0, 0): 0 when granted.
  virtual int32_t acquire(void* handle, uint32_t flags) = 0;
  // FSReservationRelinquish(handle).
  virtual void relinquish(void* handle) = 0;
  // Releases a handle made by createWithPath.
  virtual void releaseHandle(void* handle) = 0;
  // The registry's pause after a refusal.
  virtual void sleepSeconds(unsigned seconds) = 0;
};

class VxFSReservation : public platform::Object {
  QUILLAN_CLASS
 public:
  // The flags value of the acquire call.
  static constexpr uint32_t kAcquireFlags = 2;

  // initWithPath:; nil for an empty path.
  [[nodiscard]] static platform::Ref<VxFSReservation> createWithPath(const std::string& path);
  // releaseReservation first.
  ~VxFSReservation() override;

  bool acquireReservation();
  void releaseReservation();
  bool isAcquired() const { return _acquired; }
  const std::string& path() const { return _path; }

  // The registry (class operations).
  static bool acquireReservationForPath(const std::string& path);
  static void releaseReservationForPath(const std::string& path);
  // The slot of a registered path, -1 when none (for tests of the registry's order).
  static int64_t registrySlotForPathForTesting(const std::string& path);

  // The service in use: the dynamic-loader one unless another was set; nullptr restores it.
  static void setService(std::shared_ptr<VxFSReservationService> service);
  static std::shared_ptr<VxFSReservationService> service();

 private:
  explicit VxFSReservation(std::string path);

  std::string _path;
  void* _ref = nullptr;
  bool _acquired = false;
};

}  // namespace JVMB_QUILLA
