#include "host/JVPathWatcher.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/Path.h"

using platform::Path;
using platform::Ref;

namespace {

// Every watch asks for every event we interpret: one inode has one watch descriptor in an
// inotify instance, shared by the roles it plays (a watched path, the folder of others).
constexpr uint32_t kWatchMask =
    IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kNameAppeared = IN_CREATE | IN_MOVED_TO;
constexpr uint32_t kNameRemoved = IN_DELETE | IN_MOVED_FROM;

enum class Kind { kMissing, kFile, kFolder };

// One watched path.
struct Entry {
  std::string path;      // as the observers gave it; reported so
  std::string absolute;  // its standard absolute form
  std::vector<Ref<JVMediaManager>> observers;
  Kind kind = Kind::kMissing;
  int selfWd = -1;  // the watch on what is at the path
  dev_t dev = 0;
  ino_t ino = 0;
  int anchorWd = -1;       // the watch on the nearest existing folder above the path
  std::string anchorName;  // the component in that folder that leads to the path
  bool anchorIsParent = false;
};

// The roles of one watch descriptor: paths it is the watch of, paths it is the folder of.
struct Watch {
  std::set<std::string> selfOf;
  std::set<std::string> anchorOf;
};

struct Report {
  std::string path;
  uint64_t flags;
};

std::string absoluteForm(const std::string& path) {
  std::string p = Path::standardizingPath(path);
  if (!Path::isAbsolutePath(p)) {
    p = Path::standardizingPath(
        Path::appendingPathComponent(platform::FileManager::defaultManager().currentDirectoryPath(), p));
  }
  return p;
}

bool isFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

struct JVPathWatcher::State {
  int fd = -1;
  int wakeFd = -1;
  std::thread reader;
  std::thread::id readerId;

  std::mutex mu;
  std::condition_variable idle;
  std::map<std::string, Entry> entries;             // guarded by mu, by path
  std::unordered_map<int, Watch> watches;           // guarded by mu, by descriptor
  const JVMediaManager* callingObserver = nullptr;  // guarded by mu: the call running now
  std::string callingPath;                          // guarded by mu

  // --- Watches and roles. REQUIRES: mu held.

  int addWatch(const std::string& path) { return fd < 0 ? -1 : ::inotify_add_watch(fd, path.c_str(), kWatchMask); }

  void dropRole(int wd, const std::string& path, bool self) {
    auto it = watches.find(wd);
    if (it == watches.end()) return;
    (self ? it->second.selfOf : it->second.anchorOf).erase(path);
    if (it->second.selfOf.empty() && it->second.anchorOf.empty()) {
      ::inotify_rm_watch(fd, wd);
      watches.erase(it);
    }
  }

  void disarmSelf(Entry& e) {
    if (e.selfWd >= 0) dropRole(e.selfWd, e.path, true);
    e.selfWd = -1;
  }

  // Looks at what is at the path now and watches it.
  void armSelf(Entry& e) {
    disarmSelf(e);
    struct stat st;
    if (::stat(e.absolute.c_str(), &st) != 0) {
      e.kind = Kind::kMissing;
      return;
    }
    e.kind = S_ISDIR(st.st_mode) ? Kind::kFolder : Kind::kFile;
    e.dev = st.st_dev;
    e.ino = st.st_ino;
    int wd = addWatch(e.absolute);
    if (wd < 0) return;
    e.selfWd = wd;
    watches[wd].selfOf.insert(e.path);
  }

  // Watches the nearest existing folder above the path. A folder on the way made before
  // the watch was in place sent its event to nobody, so the search is made again until the
  // folder watched has no next step.
  void armAnchor(Entry& e) {
    for (;;) {
      if (e.anchorWd >= 0) dropRole(e.anchorWd, e.path, false);
      e.anchorWd = -1;
      std::string folder = Path::deletingLastPathComponent(e.absolute);
      std::string name = Path::lastPathComponent(e.absolute);
      e.anchorIsParent = true;
      while (!isFolder(folder)) {
        if (folder == "/" || folder.empty()) return;
        name = Path::lastPathComponent(folder);
        folder = Path::deletingLastPathComponent(folder);
        e.anchorIsParent = false;
      }
      int wd = addWatch(folder);
      if (wd < 0) return;
      e.anchorWd = wd;
      e.anchorName = name;
      watches[wd].anchorOf.insert(e.path);
      if (e.anchorIsParent || !isFolder(Path::appendingPathComponent(folder, name))) return;
    }
  }

  void arm(Entry& e) {
    armAnchor(e);
    if (e.anchorIsParent) {
      armSelf(e);
    } else {
      disarmSelf(e);
      e.kind = Kind::kMissing;
    }
  }

  void disarm(Entry& e) {
    disarmSelf(e);
    if (e.anchorWd >= 0) dropRole(e.anchorWd, e.path, false);
    e.anchorWd = -1;
  }

  // YES when the file watched is still the one at the path, with a link left.
  bool stillAtPath(const Entry& e) const {
    struct stat st;
    return ::stat(e.absolute.c_str(), &st) == 0 && st.st_nlink > 0 && st.st_dev == e.dev && st.st_ino == e.ino;
  }

  // --- Events. REQUIRES: mu held.

  static void report(std::vector<Report>& out, const Entry& e, uint64_t flags) {
    // A burst of writes is one change.
    if (!out.empty() && out.back().path == e.path && (out.back().flags != 0) == (flags != 0)) return;
    out.push_back({e.path, flags});
  }

  void nameEvent(Entry& e, uint32_t mask, std::vector<Report>& out) {
    if (e.anchorIsParent) {
      if (mask & kNameAppeared) {
        armSelf(e);
        report(out, e, mask);
      } else if (mask & kNameRemoved) {
        Kind was = e.kind;
        disarmSelf(e);
        e.kind = Kind::kMissing;
        report(out, e, was == Kind::kFolder ? mask : 0);
      }
    } else if (mask & (kNameAppeared | kNameRemoved)) {
      // A folder on the way to the path changed: watch from the nearest one again.
      arm(e);
      if (e.kind != Kind::kMissing) report(out, e, mask);
    }
  }

  void handle(const inotify_event& ev, std::vector<Report>& out) {
    if (ev.mask & IN_Q_OVERFLOW) {
      // Events were lost: look at every path afresh and tell what may have changed.
      for (auto& [path, e] : entries) {
        arm(e);
        if (e.kind != Kind::kMissing) report(out, e, e.kind == Kind::kFile ? IN_Q_OVERFLOW : 0);
      }
      return;
    }
    auto it = watches.find(ev.wd);
    if (it == watches.end()) return;
    Watch roles = it->second;  // the handlers below change the roles
    if (ev.mask & IN_IGNORED) {
      // The kernel dropped the watch: its file or folder is gone.
      watches.erase(it);
      for (const std::string& path : roles.selfOf) {
        if (auto e = entries.find(path); e != entries.end() && e->second.selfWd == ev.wd) e->second.selfWd = -1;
      }
      for (const std::string& path : roles.anchorOf) {
        auto e = entries.find(path);
        if (e == entries.end() || e->second.anchorWd != ev.wd) continue;
        e->second.anchorWd = -1;
        arm(e->second);
      }
      return;
    }
    std::string name = ev.len > 0 ? std::string(ev.name) : std::string();
    for (const std::string& path : roles.anchorOf) {
      auto found = entries.find(path);
      if (found == entries.end() || found->second.anchorWd != ev.wd) continue;
      Entry& e = found->second;
      if (name.empty()) {
        if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
          // The folder of the path went away, and what was in it with it.
          if (e.anchorIsParent && e.kind != Kind::kMissing) report(out, e, e.kind == Kind::kFolder ? ev.mask : 0);
          arm(e);
        }
      } else if (name == e.anchorName) {
        nameEvent(e, ev.mask, out);
      }
    }
    for (const std::string& path : roles.selfOf) {
      auto found = entries.find(path);
      if (found == entries.end() || found->second.selfWd != ev.wd) continue;
      Entry& e = found->second;
      if (e.kind == Kind::kFile) {
        if ((ev.mask & IN_MODIFY) || ((ev.mask & IN_ATTRIB) && stillAtPath(e))) report(out, e, ev.mask);
      } else if (e.kind == Kind::kFolder && !name.empty() && (ev.mask & (kNameAppeared | kNameRemoved))) {
        report(out, e, 0);
      }
    }
  }

  // --- Delivery, on the reader thread without mu.

  void deliver(const std::vector<Report>& reports) {
    for (const Report& r : reports) {
      std::vector<Ref<JVMediaManager>> observers;
      {
        std::lock_guard lock(mu);
        auto it = entries.find(r.path);
        if (it == entries.end()) continue;
        observers = it->second.observers;
      }
      for (const Ref<JVMediaManager>& observer : observers) {
        {
          std::lock_guard lock(mu);
          auto it = entries.find(r.path);
          if (it == entries.end()) break;
          const auto& current = it->second.observers;
          if (std::find(current.begin(), current.end(), observer) == current.end()) continue;
          callingObserver = observer.get();
          callingPath = r.path;
        }
        try {
          observer->watchedPathChangedFileChangedEventFlags(r.path, r.flags);
        } catch (const std::exception& ex) {
          platform::consoleLog(std::string("JVPathWatcher: an observer of ") + r.path + " raised: " + ex.what());
        } catch (...) {
          platform::consoleLog("JVPathWatcher: an observer of " + r.path + " raised");
        }
        {
          std::lock_guard lock(mu);
          callingObserver = nullptr;
          callingPath.clear();
        }
        idle.notify_all();
      }
    }
  }

  void run() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        return;
      }
      std::vector<Report> reports;
      {
        std::lock_guard lock(mu);
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
          const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
          handle(*ev, reports);
          at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
      }
      deliver(reports);
    }
  }

  // --- Removal. REQUIRES: `lock` holds mu.

  // Waits for a running call to `observer` (for `path`, or any path when null) to end,
  // unless it runs on this thread.
  void waitForCallToEnd(std::unique_lock<std::mutex>& lock, const JVMediaManager* observer, const std::string* path) {
    if (std::this_thread::get_id() == readerId) return;
    idle.wait(lock, [&] { return callingObserver != observer || (path && callingPath != *path); });
  }

  // Takes `observer` off the entry (moved into `released`, to be let go of outside mu);
  // drops the entry when nobody watches it any more.
  void removeObserver(std::map<std::string, Entry>::iterator it, const JVMediaManager* observer,
                      std::vector<Ref<JVMediaManager>>& released) {
    auto& observers = it->second.observers;
    auto found = std::find_if(observers.begin(), observers.end(), [&](const auto& o) { return o.get() == observer; });
    if (found == observers.end()) return;
    released.push_back(std::move(*found));
    observers.erase(found);
    if (observers.empty()) {
      disarm(it->second);
      entries.erase(it);
    }
  }

  // YES when `observer` watches the entry.
  bool isWatchedBy(const Entry& e, const JVMediaManager* observer) const {
    return std::any_of(e.observers.begin(), e.observers.end(), [&](const auto& o) { return o.get() == observer; });
  }
};

JVPathWatcher& JVPathWatcher::sharedPathWatcher() {
  static JVPathWatcher watcher;
  return watcher;
}

JVPathWatcher::JVPathWatcher() : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  s.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (s.fd < 0 || s.wakeFd < 0) {
    if (s.fd >= 0) ::close(s.fd);
    if (s.wakeFd >= 0) ::close(s.wakeFd);
    s.fd = s.wakeFd = -1;
    return;
  }
  s.reader = std::thread([&s] { s.run(); });
  std::lock_guard lock(s.mu);
  s.readerId = s.reader.get_id();
}

JVPathWatcher::~JVPathWatcher() {
  State& s = *state_;
  if (s.reader.joinable()) {
    uint64_t one = 1;
    while (::write(s.wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    s.reader.join();
  }
  if (s.fd >= 0) ::close(s.fd);
  if (s.wakeFd >= 0) ::close(s.wakeFd);
  std::map<std::string, Entry> entries;
  {
    std::lock_guard lock(s.mu);
    entries.swap(s.entries);
    s.watches.clear();
  }
}

bool JVPathWatcher::isWatching() const { return state_->fd >= 0; }

void JVPathWatcher::watchPath(const std::string& path, JVMediaManager* observer) {
  if (!observer || path.empty()) return;
  State& s = *state_;
  std::lock_guard lock(s.mu);
  auto it = s.entries.find(path);
  if (it == s.entries.end()) {
    it = s.entries.emplace(path, Entry()).first;
    it->second.path = path;
    it->second.absolute = absoluteForm(path);
  }
  Entry& e = it->second;
  if (!s.isWatchedBy(e, observer)) e.observers.emplace_back(observer);
  s.arm(e);
}

void JVPathWatcher::refreshPath(const std::string& path, JVMediaManager* observer) {
  State& s = *state_;
  std::lock_guard lock(s.mu);
  auto it = s.entries.find(path);
  if (it != s.entries.end() && s.isWatchedBy(it->second, observer)) s.arm(it->second);
}

void JVPathWatcher::refreshAllPaths(JVMediaManager* observer) {
  State& s = *state_;
  std::lock_guard lock(s.mu);
  for (auto& [path, e] : s.entries) {
    if (s.isWatchedBy(e, observer)) s.arm(e);
  }
}

void JVPathWatcher::removePath(const std::string& path, JVMediaManager* observer) {
  State& s = *state_;
  std::vector<Ref<JVMediaManager>> released;  // let go of after the lock
  std::unique_lock lock(s.mu);
  if (auto it = s.entries.find(path); it != s.entries.end()) s.removeObserver(it, observer, released);
  if (!released.empty()) s.waitForCallToEnd(lock, observer, &path);
}

void JVPathWatcher::removeAllPaths(JVMediaManager* observer) {
  State& s = *state_;
  std::vector<Ref<JVMediaManager>> released;  // let go of after the lock
  std::unique_lock lock(s.mu);
  for (auto it = s.entries.begin(); it != s.entries.end();) {
    auto next = std::next(it);
    s.removeObserver(it, observer, released);
    it = next;
  }
  if (!released.empty()) s.waitForCallToEnd(lock, observer, nullptr);
}
