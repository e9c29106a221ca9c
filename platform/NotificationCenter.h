#pragma once
// NotificationCenter: process-wide notices by name, the platform's notification centre in
// our form.
//
// A post is delivered synchronously, on the posting thread, to every observer registered
// for its name (or for every name) and for its object (or for any object), in the order
// of registration. An observer is the registration that addObserverForName answers: it
// stays registered while it is held, and once it is released or removed its callback is
// never called again; a removal waits for a delivery to it that is running on another
// thread (a removal from inside its own callback does not wait). An object that observes
// keeps the registration as its member and drops it first thing in its destructor.
//
//   Ref<NotificationObserver> obs = NotificationCenter::defaultCenter().addObserverForName(
//       "WZVolumeManagerDidAddDisk", nullptr, [this](const Notification& n) { onDisk(n); });
//   NotificationCenter::defaultCenter().postNotificationName("WZVolumeManagerDidAddDisk", manager);
//
// An exception thrown by a callback reaches the poster; the observers after it are not
// called for that post.
//
// Thread safety: every member may be called from any thread, also from inside callbacks.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Export.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace platform {

struct Notification {
  std::string name;
  Ref<Object> object;  // may be null
  Value userInfo;      // a dictionary, or nil
};

namespace detail {
struct NotificationCenterState;
struct NotificationRegistration;
}  // namespace detail

// One registration. Releasing the last reference removes it.
class QPLAT_API NotificationObserver : public Object {
 public:
  ~NotificationObserver() override;
  // Removes the registration now (as NotificationCenter::removeObserver does).
  void remove();

 private:
  friend class NotificationCenter;
  NotificationObserver(std::weak_ptr<detail::NotificationCenterState> center,
                       std::shared_ptr<detail::NotificationRegistration> registration);
  std::weak_ptr<detail::NotificationCenterState> center_;
  std::shared_ptr<detail::NotificationRegistration> registration_;
};

class QPLAT_API NotificationCenter {
 public:
  using Callback = std::function<void(const Notification&)>;

  // The process-wide centre (one for the host and every module).
  static NotificationCenter& defaultCenter();

  NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;
  ~NotificationCenter();

  // Registers `callback` for posts named `name` ("" for every name) with the object
  // `object` (null for any object; compared by identity, not kept alive).
  [[nodiscard]] Ref<NotificationObserver> addObserverForName(std::string name, const Object* object, Callback callback);
  void removeObserver(const Ref<NotificationObserver>& observer);

  void postNotification(const Notification& notification);
  void postNotificationName(std::string name, Ref<Object> object = nullptr, Value userInfo = Value());

 private:
  std::shared_ptr<detail::NotificationCenterState> state_;
};

}  // namespace platform
