/*
 * Delivers each post to the matching registrations and lets a removal wait for deliveries on other
 * threads. A post collects its targets under the centre's mutex, releases it, and then calls them
 * one by one. Each registration has its own mutex, under which deliver() checks for removal and
 * counts itself as running. Observers refer to the centre's state weakly, so they may outlive the
 * centre.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <condition_variable>

namespace platform {

namespace detail {

// The name, object and callback are set before the registration enters the list and only read
// afterwards, so they need no lock.
struct NotificationRegistration {
  std::string name;
  // Compared by address only, never dereferenced.
  const Object* object;
  NotificationCenter::Callback callback;

  std::mutex mu;
  std::condition_variable idle;
  int active = 0;        // deliveries running, guarded by mu
  bool removed = false;  // guarded by mu
};

struct NotificationCenterState {
  std::mutex mu;
  std::vector<std::shared_ptr<NotificationRegistration>> registrations;  // in order of adding
};

namespace {
// The registrations whose callbacks run on this thread, innermost last.
thread_local std::vector<const NotificationRegistration*> tDelivering;

void removeRegistration(const std::weak_ptr<NotificationCenterState>& center,
                        const std::shared_ptr<NotificationRegistration>& reg) {
  // With the centre gone there is no list to edit, but the flag and the wait below still apply.
  if (std::shared_ptr<NotificationCenterState> state = center.lock()) {
    std::lock_guard lock(state->mu);
    auto& regs = state->registrations;
    // A repeated removal finds nothing to erase, as when the observer's destructor follows an
    // explicit remove().
    regs.erase(std::remove(regs.begin(), regs.end(), reg), regs.end());
  }
  std::unique_lock lock(reg->mu);
  // Set before waiting, so a post that has already collected this registration skips it in
  // deliver().
  reg->removed = true;
  // Deliveries on this thread (a callback removing itself) are not waited for.
  int mine = static_cast<int>(std::count(tDelivering.begin(), tDelivering.end(), reg.get()));
  // If this thread is two deliveries deep in the callback and another thread is in it too, active
  // is 3 and the wait ends at 2. Waiting for 0 would block this thread on itself.
  reg->idle.wait(lock, [&] { return reg->active == mine; });
}

void deliver(NotificationRegistration& reg, const Notification& n) {
  {
    std::lock_guard lock(reg.mu);
    // Tested and counted under one lock, so a removal cannot slip in between and return just
    // before the callback starts.
    if (reg.removed) return;
    ++reg.active;
  }
  tDelivering.push_back(&reg);
  // A destructor does the counting down so that it also happens when the callback throws;
  // otherwise a later removal would wait forever.
  struct Done {
    NotificationRegistration& reg;
    ~Done() {
      tDelivering.pop_back();
      std::lock_guard lock(reg.mu);
      --reg.active;
      reg.idle.notify_all();
    }
  } done{reg};
  reg.callback(n);
}
}  // namespace

}  // namespace detail

NotificationObserver::NotificationObserver(std::weak_ptr<detail::NotificationCenterState> center,
                                           std::shared_ptr<detail::NotificationRegistration> registration)
    : center_(std::move(center)), registration_(std::move(registration)) {}

NotificationObserver::~NotificationObserver() { remove(); }

void NotificationObserver::remove() { detail::removeRegistration(center_, registration_); }

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never deleted, so it stays usable while static objects are destroyed at exit.
  static NotificationCenter* center = new NotificationCenter;
  return *center;
}

NotificationCenter::NotificationCenter() : state_(std::make_shared<detail::NotificationCenterState>()) {}

NotificationCenter::~NotificationCenter() = default;

Ref<NotificationObserver> NotificationCenter::addObserverForName(std::string name, const Object* object,
                                                                 Callback callback) {
  auto reg = std::make_shared<detail::NotificationRegistration>();
  reg->name = std::move(name);
  reg->object = object;
  reg->callback = std::move(callback);
  {
    std::lock_guard lock(state_->mu);
    // From here on another thread's post can run the callback, even before the caller has its
    // observer.
    state_->registrations.push_back(reg);
  }
  return Ref<NotificationObserver>(new NotificationObserver(state_, std::move(reg)));
}

void NotificationCenter::removeObserver(const Ref<NotificationObserver>& observer) {
  if (observer) observer->remove();
}

void NotificationCenter::postNotification(const Notification& notification) {
  // Shared ownership keeps each registration alive through the loop even if a callback releases
  // its observer. Callbacks run without the centre's lock, so they may add, remove or post; an
  // observer added meanwhile is not called for this post.
  std::vector<std::shared_ptr<detail::NotificationRegistration>> targets;
  {
    std::lock_guard lock(state_->mu);
    for (const auto& reg : state_->registrations) {
      // A registration with an empty name and object A receives every post about A, but none
      // posted without an object.
      if ((reg->name.empty() || reg->name == notification.name) &&
          (!reg->object || reg->object == notification.object.get()) && reg->callback) {
        targets.push_back(reg);
      }
    }
  }
  for (const auto& reg : targets) detail::deliver(*reg, notification);
}

void NotificationCenter::postNotificationName(std::string name, Ref<Object> object, Value userInfo) {
  postNotification({std::move(name), std::move(object), std::move(userInfo)});
}

}  // namespace platform
