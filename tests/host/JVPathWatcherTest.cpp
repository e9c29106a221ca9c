/*
 * Checks the path watcher against real file changes. Events arrive on the watcher's own thread, so
 * a test cannot look for an absent event right after a change; it touches a fence file and waits
 * for that event, after which everything earlier has been delivered. RecordingManager stores the
 * events under a mutex, and the tests compare the part of the list between two fences. A table
 * covers the kinds of change, and separate tests cover removal, removal during a call, and
 * ownership.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/JVPathWatcher.h"
#include "platform/TempDir.h"

using platform::makeRef;
using platform::Ref;

namespace {

// An upper limit for a wait that normally ends much sooner; it is used up when an expected event
// never comes.
constexpr auto kPatience = std::chrono::seconds(20);

// Records what the watcher tells it: per path, whether the flags were non-zero.
class RecordingManager : public JVMediaManager {
 public:
  RecordingManager() : JVMediaManager(nullptr, "test.watcher") {}

  void watchedPathChangedFileChangedEventFlags(const std::string& path, uint64_t flags) override {
    // The hook runs before the event is recorded and outside the mutex, so it may block or call
    // the watcher while the test still reads the list.
    if (onEvent) onEvent(path, flags);
    std::lock_guard lock(mu_);
    events_.push_back({path, flags != 0});
    cv_.notify_all();
  }

  // Waits for the next event of `path` after the first `seen` events; nullopt when none
  // comes in time.
  std::optional<size_t> waitForEventOf(const std::string& path, size_t seen) {
    // Returns the event's index in the whole list, not its distance from seen, so it can serve
    // directly as a bound for flagsOf.
    std::unique_lock lock(mu_);
    std::optional<size_t> at;
    cv_.wait_for(lock, kPatience, [&] {
      for (size_t i = seen; i < events_.size(); ++i) {
        // Stores the index and yields true through has_value, so a match at index 0 counts as
        // found too.
        if (events_[i].first == path) return (at = i).has_value();
      }
      return false;
    });
    return at;
  }

  size_t count() {
    std::lock_guard lock(mu_);
    return events_.size();
  }

  // The non-zero-ness of the events of `path` in [from, to), runs of equal values made one.
  std::vector<bool> flagsOf(const std::string& path, size_t from, size_t to) {
    std::lock_guard lock(mu_);
    std::vector<bool> out;
    for (size_t i = from; i < to && i < events_.size(); ++i) {
      if (events_[i].first != path) continue;
      if (out.empty() || out.back() != events_[i].second) out.push_back(events_[i].second);
    }
    return out;
  }

  std::function<void(const std::string&, uint64_t)> onEvent;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, bool>> events_;
};

// Truncates by default and appends with std::ios::app. The temporary stream closes at the end of
// the statement, so the write is finished on return. Missing parent folders are not created.
void writeFile(const std::string& path, const std::string& text, std::ios::openmode mode = std::ios::trunc) {
  std::ofstream(path, std::ios::out | mode) << text;
}

// A watched fixture: the path under test and a fence file in a folder of its own. Every
// event that happened before the fence was touched is delivered before the fence's event,
// since one reader thread delivers the events of one queue in order.
struct Fixture {
  TempDir dir;
  std::string fence = dir.at("fence/f");
  JVPathWatcher watcher;
  Ref<RecordingManager> observer = makeRef<RecordingManager>();

  Fixture() {
    std::filesystem::create_directory(dir.at("fence"));
    writeFile(fence, "0");
    // The fence is watched first, so it is ready before any path under test is added.
    watcher.watchPath(fence, observer.get());
  }
  // Ends the watches while the watcher and the folder still exist, so taking the folder away is
  // not reported to the observer.
  ~Fixture() { watcher.removeAllPaths(observer.get()); }

  // Touches the fence and waits for its event; answers the count of events before it.
  size_t passFence() {
    // Taken before the touch, so fence events already recorded are not mistaken for the new one.
    size_t before = observer->count();
    writeFile(fence, "1", std::ios::app);
    std::optional<size_t> at = observer->waitForEventOf(fence, before);
    EXPECT_TRUE(at) << "the fence's event never came";
    // Without a fence event the failure is noted and the current count used, so the caller still
    // gets a usable bound.
    return at.value_or(observer->count());
  }
};

// One change and the events it should cause. An empty list means that the path must stay silent.
struct Step {
  std::function<void(Fixture&, const std::string& path)> act;
  std::vector<bool> expected;  // the path's events (non-zero?), runs made one
};

struct WatchCase {
  const char* name;
  std::function<std::string(Fixture&)> setUp;  // answers the path to watch
  std::vector<Step> steps;
};

// Writes the file but does not make its folder, so callers create lib first.
std::string existingFile(Fixture& f) {
  writeFile(f.dir.at("lib/AlbumData.xml"), "x");
  return f.dir.at("lib/AlbumData.xml");
}

std::string existingFolder(Fixture& f) {
  std::filesystem::create_directories(f.dir.at("lib/Shared"));
  return f.dir.at("lib/Shared");
}

void mkdirs(const std::string& p) { std::filesystem::create_directories(p); }

TEST(JVPathWatcher, TellsEachKindOfChangeWithItsFlags) {
  // True stands for non-zero flags and false for zero. A write, a touch or a file newly in place
  // gives true, and so does the deletion of a watched folder. A file that leaves its name gives
  // false, as does a change among a watched folder's entries.
  const WatchCase cases[] = {
      {"modified",
       [](Fixture& f) {
         mkdirs(f.dir.at("lib"));
         return existingFile(f);
       },
       {{[](Fixture&, const std::string& p) { writeFile(p, "more", std::ios::app); }, {true}}}},
      {"touched",
       [](Fixture& f) {
         mkdirs(f.dir.at("lib"));
         return existingFile(f);
       },
       {{[](Fixture&, const std::string& p) { ::utimensat(AT_FDCWD, p.c_str(), nullptr, 0); }, {true}}}},
      {"replaced atomically, then modified",
       [](Fixture& f) {
         mkdirs(f.dir.at("lib"));
         return existingFile(f);
       },
       {{[](Fixture& f, const std::string& p) {
           // Writing beside the file and renaming over it puts a different file under the same
           // name. The second step shows that the watch has moved on to that new file.
           writeFile(f.dir.at("lib/.new"), "y");
           std::filesystem::rename(f.dir.at("lib/.new"), p);
         },
         {true}},
        {[](Fixture&, const std::string& p) { writeFile(p, "z", std::ios::app); }, {true}}}},
      {"deleted, then made again",
       [](Fixture& f) {
         mkdirs(f.dir.at("lib"));
         return existingFile(f);
       },
       {{[](Fixture&, const std::string& p) { std::filesystem::remove(p); }, {false}},
        {[](Fixture&, const std::string& p) { writeFile(p, "again"); }, {true}}}},
      {"moved away: the watch stays with the name",
       [](Fixture& f) {
         // The second step writes to the file at its new place and expects silence, since the
         // watch belongs to the old name.
         mkdirs(f.dir.at("lib"));
         return existingFile(f);
       },
       {{[](Fixture& f, const std::string& p) { std::filesystem::rename(p, f.dir.at("moved.xml")); }, {false}},
        {[](Fixture& f, const std::string&) { writeFile(f.dir.at("moved.xml"), "w", std::ios::app); }, {}}}},
      {"an entry created and deleted in a watched folder",
       existingFolder,
       {{[](Fixture&, const std::string& p) { writeFile(p + "/AlbumData2.xml", "x"); }, {false}},
        {[](Fixture&, const std::string& p) { std::filesystem::remove(p + "/AlbumData2.xml"); }, {false}}}},
      {"a watched folder deleted",
       existingFolder,
       {{[](Fixture&, const std::string& p) { std::filesystem::remove(p); }, {true}}}},
      {"a missing file created later",
       [](Fixture& f) {
         // The folder exists and the file does not, so the watch has to begin when the name first
         // appears and then follow later writes as well.
         mkdirs(f.dir.at("lib"));
         return f.dir.at("lib/AlbumData.xml");
       },
       {{[](Fixture&, const std::string& p) { writeFile(p, "new"); }, {true}},
        {[](Fixture&, const std::string& p) { writeFile(p, "more", std::ios::app); }, {true}}}},
      {"a missing file in a missing folder created later",
       [](Fixture& f) { return f.dir.at("lib/Shared/AlbumData2.xml"); },
       {{[](Fixture& f, const std::string&) { mkdirs(f.dir.at("lib/Shared")); }, {}},
        {[](Fixture&, const std::string& p) { writeFile(p, "new"); }, {true}}}},
  };
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, watcher and observer, so leftover events cannot reach the
    // next one.
    Fixture f;
    std::string path = c.setUp(f);
    f.watcher.watchPath(path, f.observer.get());
    // Leaves out whatever was reported up to here, so the first step is judged on its own events.
    size_t from = f.passFence();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      c.steps[i].act(f, path);
      size_t to = f.passFence();
      // The events between two fences belong to this step. The fence's own events fall in the
      // range too, but flagsOf drops them by path.
      EXPECT_EQ(f.observer->flagsOf(path, from, to), c.steps[i].expected);
      from = to;
    }
  }
}

TEST(JVPathWatcher, ARemovedPathIsNeverToldAgain) {
  Fixture f;
  mkdirs(f.dir.at("lib"));
  std::string kept = existingFile(f);
  std::string removed = f.dir.at("lib/other.plist");
  writeFile(removed, "x");
  f.watcher.watchPath(kept, f.observer.get());
  f.watcher.watchPath(removed, f.observer.get());
  f.watcher.removePath(removed, f.observer.get());
  // The removal is already done, so any event of that path after this fence would be a failure.
  size_t from = f.passFence();
  writeFile(removed, "y", std::ios::app);
  std::filesystem::remove(removed);
  // The kept file lies in the same folder and changes in the same window. Its event proves that
  // the watcher was working while the other path stayed silent.
  writeFile(kept, "y", std::ios::app);
  size_t to = f.passFence();
  EXPECT_EQ(f.observer->flagsOf(removed, from, to), std::vector<bool>{});
  EXPECT_EQ(f.observer->flagsOf(kept, from, to), std::vector<bool>{true});
}

TEST(JVPathWatcher, ARemovalWaitsForTheRunningCallAndACallMayRemoveItself) {
  Fixture f;
  mkdirs(f.dir.at("lib"));
  std::string path = existingFile(f);
  // The latches fix the order: the call has begun, the remover is about to remove, and then the
  // call may end.
  std::latch entered(1), gate(1), removing(1);
  std::atomic<bool> callEnded{false}, blocked{false};
  f.observer->onEvent = [&](const std::string& p, uint64_t) {
    // Lets the fence's events through and holds just the first event of the path, since exchange
    // returns the old value, false, exactly once.
    if (p != path || blocked.exchange(true)) return;
    entered.count_down();
    gate.wait();
    callEnded = true;
  };
  f.watcher.watchPath(path, f.observer.get());
  writeFile(path, "y", std::ios::app);
  // The removal must start while the call is running; otherwise there would be nothing for it to
  // wait for.
  entered.wait();
  bool endedWhenRemoved = false;
  std::thread remover([&] {
    removing.count_down();
    f.watcher.removePath(path, f.observer.get());
    // Read as soon as removePath returns. If the removal did not wait for the call, this could
    // still be false.
    endedWhenRemoved = callEnded;
  });
  // Opening the gate before removePath is entered does no harm: the call was already running, so
  // it must have ended by the time the removal returns.
  removing.wait();
  gate.count_down();
  remover.join();
  EXPECT_TRUE(endedWhenRemoved);

  // A call that removes its own paths from inside returns, and nothing follows.
  f.observer->onEvent = [&](const std::string& p, uint64_t) {
    // This runs on the thread that delivers events, so a removal that waited here for the running
    // call would wait for itself forever.
    if (p == path) f.watcher.removePath(p, f.observer.get());
  };
  f.watcher.watchPath(path, f.observer.get());
  size_t from = f.passFence();
  writeFile(path, "z", std::ios::app);
  // Splits the two writes: the first is reported and removes the path during its own call, and the
  // second falls after that.
  size_t middle = f.passFence();
  writeFile(path, "w", std::ios::app);
  size_t to = f.passFence();
  EXPECT_EQ(f.observer->flagsOf(path, from, middle), std::vector<bool>{true});
  EXPECT_EQ(f.observer->flagsOf(path, middle, to), std::vector<bool>{});
}

TEST(JVPathWatcher, KeepsItsObserversAliveWhileTheyWatch) {
  JVPathWatcher watcher;
  TempDir dir;
  Ref<RecordingManager> observer = makeRef<RecordingManager>();
  watcher.watchPath(dir.path(), observer.get());
  watcher.watchPath(dir.path(), observer.get());  // once per pair
  // One reference is the test's and one the watcher's; watching the same pair twice does not add
  // another.
  EXPECT_EQ(observer->retainCount(), 2u);
  // A refresh must not leave an extra reference behind, which the count after the removal would
  // show.
  watcher.refreshAllPaths(observer.get());
  watcher.removeAllPaths(observer.get());
  EXPECT_EQ(observer->retainCount(), 1u);
}

}  // namespace
