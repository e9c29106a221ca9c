// File reservations through the optional reservation service, and their registry.
#include "store/VxFSReservation.h"

#include <dlfcn.h>
#include <sys/time.h>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "platform/Class.h"
#include "platform/Locks.h"

namespace JVMB_QUILLA {

using platform::Ref;

QUILLAN_DEFINE_CLASS(VxFSReservation, platform::Object, nullptr, nullptr)

namespace {

constexpr const char* kServiceLibrary =
    "/System/Library/Frameworks/CoreServices.framework/Frameworks/CarbonCore.framework/CarbonCore";
constexpr const char* kCreateWithPath = "FSReservationCreateWithPath";
constexpr const char* kAcquire = "FSReservationAcquire";
constexpr const char* kRelinquish = "FSReservationRelinquish";

// The service found by name with the dynamic loader, loaded (lazy binding) at each use. No
// system this builds on has it, so every reservation counts as granted; where the library
// exists, its entry points are called with the path as UTF-8 text.
class DynamicLoaderService : public VxFSReservationService {
 public:
  bool libraryLoads() override {
    return withLibrary([](void*) { return true; });
  }
  bool hasCreateWithPath() override { return hasEntry(kCreateWithPath); }
  bool hasAcquire() override { return hasEntry(kAcquire); }
  bool hasRelinquish() override { return hasEntry(kRelinquish); }
  void* createWithPath(const std::string& path) override {
    using Fn = void* (*)(const void* allocator, const char* path);
    void* handle = nullptr;
    withEntry(kCreateWithPath, [&](void* fn) { handle = reinterpret_cast<Fn>(fn)(nullptr, path.c_str()); });
    return handle;
  }
  int32_t acquire(void* handle, uint32_t flags) override {
    using Fn = int32_t (*)(void*, uint32_t, void*, void*, void*);
    int32_t status = -1;
    withEntry(kAcquire, [&](void* fn) { status = reinterpret_cast<Fn>(fn)(handle, flags, nullptr, nullptr, nullptr); });
    return status;
  }
  void relinquish(void* handle) override {
    using Fn = void (*)(void*);
    withEntry(kRelinquish, [&](void* fn) { reinterpret_cast<Fn>(fn)(handle); });
  }
  void releaseHandle(void*) override {}
  void sleepSeconds(unsigned seconds) override { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

 private:
  template <class F>
  static bool withLibrary(F use) {
    void* library = dlopen(kServiceLibrary, RTLD_LAZY);
    if (!library) return false;
    bool result = use(library);
    dlclose(library);
    return result;
  }
  static bool hasEntry(const char* name) {
    return withLibrary([&](void* library) { return dlsym(library, name) != nullptr; });
  }
  template <class F>
  static void withEntry(const char* name, F call) {
    withLibrary([&](void* library) {
      if (void* fn = dlsym(library, name)) call(fn);
      return true;
    });
  }
};

// The service in use: made on first use unless a test installed one.
struct ServiceState {
  platform::Mutex lock;  // taken inside the registry's lock
  std::shared_ptr<VxFSReservationService> service GUARDED_BY(lock);
};
ServiceState& serviceState() {
  static ServiceState state;
  return state;
}

// Sets the path's access and modification times to now, as a touch does.
void touch(const std::string& path) { (void)utimes(path.c_str(), nullptr); }

// The registry of reservations by path: a table of handles that grows by 10 slots, and the
// slot of each path. It exists from the first acquire until its last path is released.
struct Registry {
  std::vector<void*> slots;  // capacity: the number of slots
  std::map<std::string, int64_t> slotOfPath;
};
struct RegistryState {
  platform::Mutex lock;
  std::unique_ptr<Registry> registry GUARDED_BY(lock);
};
RegistryState& registryState() {
  static RegistryState state;
  return state;
}

}  // namespace

void VxFSReservation::setService(std::shared_ptr<VxFSReservationService> s) {
  ServiceState& state = serviceState();
  platform::MutexLock g(state.lock);
  state.service = std::move(s);
}

std::shared_ptr<VxFSReservationService> VxFSReservation::service() {
  ServiceState& state = serviceState();
  platform::MutexLock g(state.lock);
  if (!state.service) state.service = std::make_shared<DynamicLoaderService>();
  return state.service;
}

// ----- instances ------------------------------------------------------------------------

VxFSReservation::VxFSReservation(std::string path) : _path(std::move(path)) {}

Ref<VxFSReservation> VxFSReservation::createWithPath(const std::string& path) {
  if (path.empty()) return nullptr;
  return Ref<VxFSReservation>(new VxFSReservation(path));
}

VxFSReservation::~VxFSReservation() {
  releaseReservation();
  if (_ref) service()->releaseHandle(_ref);  // a handle kept after a refusal
}

bool VxFSReservation::acquireReservation() {
  if (_acquired) return true;
  std::shared_ptr<VxFSReservationService> svc = service();
  if (!svc->libraryLoads() || !svc->hasCreateWithPath() || !svc->hasAcquire()) {
    _acquired = true;  // without the service a reservation counts as granted
    return true;
  }
  if (!_ref) _ref = svc->createWithPath(_path);
  if (!_ref) return false;  // a null handle is a refused attempt
  _acquired = svc->acquire(_ref, kAcquireFlags) == 0;
  return _acquired;
}

void VxFSReservation::releaseReservation() {
  if (!_acquired) return;
  std::shared_ptr<VxFSReservationService> svc = service();
  if (_ref && svc->libraryLoads() && svc->hasRelinquish()) {
    touch(_path);
    svc->relinquish(_ref);
    _acquired = false;
    svc->releaseHandle(_ref);
    _ref = nullptr;
    return;
  }
  _acquired = false;
}

// ----- the registry ---------------------------------------------------------------------

bool VxFSReservation::acquireReservationForPath(const std::string& path) {
  RegistryState& state = registryState();
  platform::MutexLock g(state.lock);
  if (!state.registry) {
    state.registry = std::make_unique<Registry>();
    state.registry->slots.reserve(10);
  }
  Registry& r = *state.registry;
  if (r.slots.size() == r.slots.capacity()) r.slots.reserve(r.slots.capacity() + 10);
  std::shared_ptr<VxFSReservationService> svc = service();
  if (!svc->libraryLoads()) return false;
  if (!svc->hasCreateWithPath() || !svc->hasAcquire()) return true;  // nothing registered
  void* handle = svc->createWithPath(path);
  bool granted = false;
  for (int attempt = 0; attempt < 5 && !granted; ++attempt) {
    granted = svc->acquire(handle, kAcquireFlags) == 0;
    if (!granted) svc->sleepSeconds(1);
  }
  if (!granted || !handle) {
    if (handle) svc->releaseHandle(handle);
    return false;
  }
  // A path registered again names its newer slot.
  r.slotOfPath[path] = static_cast<int64_t>(r.slots.size());
  r.slots.push_back(handle);
  return true;
}

void VxFSReservation::releaseReservationForPath(const std::string& path) {
  RegistryState& state = registryState();
  platform::MutexLock g(state.lock);
  std::shared_ptr<VxFSReservationService> svc = service();
  if (!svc->libraryLoads() || !svc->hasRelinquish()) return;
  if (!state.registry) return;
  Registry& r = *state.registry;
  auto it = r.slotOfPath.find(path);
  if (it == r.slotOfPath.end()) return;
  int64_t slot = it->second;
  void* handle = r.slots[static_cast<size_t>(slot)];
  touch(path);
  svc->relinquish(handle);
  svc->releaseHandle(handle);
  r.slotOfPath.erase(it);
  r.slots.erase(r.slots.begin() + slot);
  for (auto& [p, s] : r.slotOfPath) {
    if (s > slot) --s;
  }
  if (r.slotOfPath.empty()) state.registry.reset();
}

int64_t VxFSReservation::registrySlotForPathForTesting(const std::string& path) {
  RegistryState& state = registryState();
  platform::MutexLock g(state.lock);
  if (!state.registry) return -1;
  auto it = state.registry->slotOfPath.find(path);
  return it == state.registry->slotOfPath.end() ? -1 : it->second;
}

}  // namespace JVMB_QUILLA
