// The plug-in's watches on its library, the events that reload it, and the warming of the
// library's files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "host/JVLogger.h"
#include "host/JVMediaBrowserConstants.h"
#include "platform/Date.h"
#include "plugin/JVQuillanPlugin.h"
#include "plugin/PluginTestSupport.h"

using namespace plugintest;
using platform::Date;
using platform::Path;

namespace {

// Reads as read(2) does, recording the file and the size of each read.
class RecordingReader {
 public:
  struct Read {
    std::string path;
    size_t size;
    // What the caller was given: the byte count, 0 at the end of the file, or -1 for a failed
    // read.
    ssize_t answer;
  };
  // With failAt, the read of that number (from 1) fails.
  std::function<ssize_t(int, void*, size_t)> function(int failAt = 0) {
    // The returned function keeps a pointer to this reader, so the reader must outlive whatever
    // holds the function.
    return [this, failAt](int fd, void* buffer, size_t size) {
      std::error_code ignored;
      // A read passes only a descriptor, so the path comes from the link that /proc keeps for it.
      // If the link can't be read, the path is recorded as empty instead of throwing.
      std::string path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ignored).string();
      std::lock_guard lock(mu_);
      // The reads recorded so far plus one is this read's number, which is at least 1, so the
      // default failAt of 0 matches none. Numbering runs over the reader's whole life, not per
      // file. The lock is held through the read, so numbers and recorded order agree between
      // threads.
      ssize_t answer = static_cast<int>(reads_.size()) + 1 == failAt ? -1 : ::read(fd, buffer, size);
      reads_.push_back({path, size, answer});
      return answer;
    };
  }
  std::vector<Read> reads() const {
    std::lock_guard lock(mu_);
    return reads_;
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> p;
    // Runs of reads of one file collapse into one entry, but a file returned to later is listed
    // again: reads of a, a, b, a give a, b, a.
    for (const Read& r : reads())
      if (p.empty() || p.back() != r.path) p.push_back(r.path);
    return p;
  }

 private:
  mutable std::mutex mu_;
  std::vector<Read> reads_;
};

// Two libraries, A (named by the preferences) and B, each with its album XML.
class WatchingTest : public testing::Test {
 protected:
  void SetUp() override {
    writeAlbumXml(xml("A"), "9.6.1");
    writeAlbumXml(xml("B"), "9.6.1");
    // The preferences must name a library before a test makes its plug-in, as its initialiser
    // reads them.
    nameLibrary("A");
    services_.pathWatcher = watcher_;
    services_.readFile = reader_.function();
    // Pauses are recorded and return at once, so a three-second wait costs the tests no time. The
    // hook runs after the pause is recorded, so it sees 1 during the first one.
    services_.sleepMicroseconds = [this](uint64_t us) {
      sleeps_.push_back(us);
      if (onSleep_) onSleep_(sleeps_.size());
    };
  }

  std::string library(const std::string& name) const { return libraries_.at(name); }
  std::string xml(const std::string& name) const { return library(name) + "/VeloraShared/AlbumData2.xml"; }
  void nameLibrary(const std::string& name) const {
    // The entry names AlbumData.xml at the library's root, while the path the tests expect the
    // plug-in to use is xml(name), below VeloraShared.
    host_.writePreferences({Path::fileURLWithPath(library(name) + "/AlbumData.xml")});
  }
  // The texts with {prefs}, {A}, {A/} (the album XML's folder), {B}, {C}, ... filled in.
  std::vector<std::string> expand(std::vector<std::string> texts) const {
    for (std::string& t : texts) {
      auto replace = [&](const std::string& key, const std::string& value) {
        // Only the first occurrence of a key is replaced, which suffices for texts with one
        // placeholder each. "{A}" does not occur inside "{A/}", so the order of the replacements
        // does not matter.
        if (size_t at = t.find(key); at != std::string::npos) t.replace(at, key.size(), value);
      };
      replace("{prefs}", host_.preferencesPath());
      for (const char* name : {"A", "B", "C", "D"}) {
        replace(std::string("{") + name + "/}", Path::deletingLastPathComponent(xml(name)));
        replace(std::string("{") + name + "}", xml(name));
      }
    }
    return texts;
  }
  // By default loadData is only counted. The tests of the first load request pass JVQuillanPlugin
  // to run the real one.
  template <class P = CountingPlugin>
  Ref<P> makePlugin() {
    return makeRef<P>(nullptr, "test.watching", services_);
  }

  // Declared first, so the host is set up before the other members exist and is reset only after
  // they are destroyed.
  HostFolder host_;
  TempDir libraries_;
  std::shared_ptr<RecordingWatcher> watcher_ = std::make_shared<RecordingWatcher>();
  RecordingReader reader_;
  JVPluginServices services_;
  std::vector<uint64_t> sleeps_;
  std::function<void(size_t)> onSleep_;
};

TEST_F(WatchingTest, EventsAndWhatTheyLeadTo) {
  enum class Event { kPreferences, kAlbumXml, kAlbumXmlFolder, kOtherFile, kOtherFolder };
  // What changes on disk after the library is loaded and before the event is delivered.
  enum class Before { kNothing, kPreferencesNameB, kPreferencesNameNone, kAlbumXmlVersion8 };
  struct Case {
    const char* name;
    Event event;
    uint64_t flags;
    Before before;
    // The watcher's calls in exact order, with placeholders for expand.
    std::vector<std::string> calls;
    int requests;
    bool distantPast;     // else the modification date stays the distant future
    const char* library;  // the album XML path afterwards: "A", "B" or "" (none)
  };
  // Zero and non-zero flags take different paths. With flags 0 the preferences' watch is only
  // refreshed, so the library stays A although the file already names B; with flags 2 the same
  // change moves the watches to B and requests a load. An album XML event requests a load either
  // way, and only flags 0 refresh its watch.
  for (const Case& c : std::vector<Case>{
           {"preferences, flags 0",
            Event::kPreferences,
            0,
            Before::kPreferencesNameB,
            {"refresh {prefs}"},
            0,
            false,
            "A"},
           {"preferences naming the same library", Event::kPreferences, 2, Before::kNothing, {}, 0, false, "A"},
           {"preferences naming another library",
            Event::kPreferences,
            2,
            Before::kPreferencesNameB,
            {"remove {A}", "remove {A/}", "watch {B}"},
            1,
            false,
            "B"},
           {"preferences naming no library",
            Event::kPreferences,
            2,
            Before::kPreferencesNameNone,
            {"refreshAll"},
            1,
            true,
            ""},
           {"album XML, flags 0", Event::kAlbumXml, 0, Before::kNothing, {"refresh {A}"}, 1, false, "A"},
           {"album XML, flags non-zero", Event::kAlbumXml, 2, Before::kNothing, {}, 1, false, "A"},
           {"album XML no longer loadable",
            Event::kAlbumXml,
            2,
            Before::kAlbumXmlVersion8,
            {"refreshAll"},
            1,
            true,
            "A"},
           {"its folder, flags 0",
            Event::kAlbumXmlFolder,
            0,
            Before::kNothing,
            {"removeAll", "watch {prefs}", "watch {A}"},
            1,
            false,
            "A"},
           {"its folder, flags non-zero", Event::kAlbumXmlFolder, 2, Before::kNothing, {}, 0, false, "A"},
           {"another file, flags 0", Event::kOtherFile, 0, Before::kNothing, {}, 0, false, "A"},
           {"another file, flags non-zero", Event::kOtherFile, 2, Before::kNothing, {}, 0, false, "A"},
           {"another folder, flags 0", Event::kOtherFolder, 0, Before::kNothing, {}, 0, false, "A"},
       }) {
    SCOPED_TRACE(c.name);
    // An earlier case may have left version 8.0 in the album XML or other preferences, so each
    // case restores both before making its plug-in.
    writeAlbumXml(xml("A"), "9.6.1");
    nameLibrary("A");
    // Cleared before the plug-in is made, so the expected calls also cover its creation and first
    // load. The cases with an empty list show that those two make none.
    watcher_->clear();
    sleeps_.clear();
    auto plugin = makePlugin();
    plugin->loadDataLock(true);
    switch (c.before) {
      case Before::kNothing:
        break;
      case Before::kPreferencesNameB:
        nameLibrary("B");
        break;
      case Before::kPreferencesNameNone:
        host_.writePreferences({});
        break;
      case Before::kAlbumXmlVersion8:
        writeAlbumXml(xml("A"), "8.0");
        break;
    }
    std::string path;
    switch (c.event) {
      case Event::kPreferences:
        path = host_.preferencesPath();
        break;
      case Event::kAlbumXml:
        path = xml("A");
        break;
      case Event::kAlbumXmlFolder:
        path = Path::deletingLastPathComponent(xml("A"));
        break;
      case Event::kOtherFile:
        path = xml("B");
        break;
      case Event::kOtherFolder:
        // The parent of the folder used by kAlbumXmlFolder: an event for a folder further up must
        // lead to nothing.
        path = library("A");
        break;
    }
    // The checks follow without waiting, so the handler must have done all its work by the time it
    // returns.
    plugin->watchedPathChangedFileChangedEventFlags(path, c.flags);
    EXPECT_EQ(watcher_->calls(), expand(c.calls));
    EXPECT_EQ(plugin->requests.load(), c.requests);
    EXPECT_EQ(plugin->modificationDate(), c.distantPast ? Date::distantPast() : Date::distantFuture());
    std::optional<std::string> expected;
    if (*c.library) expected = xml(c.library);
    EXPECT_EQ(plugin->dBasePath(), expected);
  }
}

// A new library whose album XML appears while the plug-in waits for it.
TEST_F(WatchingTest, ThePatientWaitWatchesANewLibraryThatAppearsInTime) {
  auto plugin = makePlugin();
  plugin->loadDataLock(true);
  host_.writePreferences({Path::fileURLWithPath(library("C") + "/AlbumData.xml")});
  onSleep_ = [&](size_t sleeps) {
    // Pause 1 is the three-second one, and pauses 2 and 3 are the first two polls. The file
    // appears during pause 3, the next check finds it, and no fourth pause is recorded.
    if (sleeps == 3) writeAlbumXml(xml("C"), "9.6.1");  // during the second poll's pause
  };
  plugin->watchedPathChangedFileChangedEventFlags(host_.preferencesPath(), 2);
  EXPECT_EQ(sleeps_, (std::vector<uint64_t>{3'000'000, 1'000, 1'000}));
  EXPECT_EQ(watcher_->calls(), expand({"remove {A}", "remove {A/}", "watch {C}"}));
  EXPECT_EQ(plugin->requests.load(), 1);
  EXPECT_EQ(plugin->modificationDate(), Date::distantFuture());
}

TEST_F(WatchingTest, ThePatientWaitGivesUpOnANewLibraryThatNeverAppears) {
  auto plugin = makePlugin();
  plugin->loadDataLock(true);
  host_.writePreferences({Path::fileURLWithPath(library("C") + "/AlbumData.xml")});
  plugin->watchedPathChangedFileChangedEventFlags(host_.preferencesPath(), 2);
  std::vector<uint64_t> expected{3'000'000};
  // The wait is bounded: one pause of 3,000,000 µs and 100 polls of 1,000 µs, 3.1 seconds in all.
  expected.insert(expected.end(), 100, 1'000);
  EXPECT_EQ(sleeps_, expected);
  // The reload still runs; the library cannot be loaded.
  EXPECT_EQ(watcher_->calls(), expand({"remove {A}", "remove {A/}", "refreshAll"}));
  EXPECT_EQ(plugin->requests.load(), 1);
  // The path follows the preferences even though no file exists there; the failed load shows in
  // the modification date instead.
  EXPECT_EQ(plugin->dBasePath(), xml("C"));
  EXPECT_EQ(plugin->modificationDate(), Date::distantPast());
}

// ===== Warming ===================================================================================

TEST_F(WatchingTest, WarmingReadsARegularFileInBlocksUntilItsEnd) {
  std::string file = libraries_.at("big.tsdb");
  // Two and a half blocks, so that the last read with data comes back short.
  std::ofstream(file, std::ios::binary) << std::string(5 * JVQuillanPlugin::kWarmBlockSize / 2, 'x');
  LogCapture log;
  // The warming messages are logged only under this mask. The logger is shared by the whole
  // process, so the mask is set back to 0 right after the call.
  JVLogger::sharedLogger().setEnabledDefMask(JVQuillanPlugin::kWarmingLogMask);
  uint64_t bytes = JVQuillanPlugin::warmDatabaseFile(file, reader_.function());
  JVLogger::sharedLogger().setEnabledDefMask(0);
  EXPECT_EQ(bytes, 5 * JVQuillanPlugin::kWarmBlockSize / 2);
  std::vector<ssize_t> answers;
  for (const RecordingReader::Read& r : reader_.reads()) {
    EXPECT_EQ(r.size, JVQuillanPlugin::kWarmBlockSize);
    answers.push_back(r.answer);
  }
  const ssize_t block = JVQuillanPlugin::kWarmBlockSize;
  // A short read does not end the warming; only the answer 0 does, hence the fourth read.
  EXPECT_EQ(answers, (std::vector<ssize_t>{block, block, block / 2, 0}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"JVQuillanPlugin: Starting to warm library file " + file,
                                                   "JVQuillanPlugin: Completed to warm library file " + file}));
}

TEST_F(WatchingTest, WarmingStopsAtTheFirstError) {
  std::string file = libraries_.at("big.tsdb");
  std::ofstream(file, std::ios::binary) << std::string(3 * JVQuillanPlugin::kWarmBlockSize, 'x');
  // The first read delivers one block and the second fails, so one block is reported and the third
  // is never tried.
  EXPECT_EQ(JVQuillanPlugin::warmDatabaseFile(file, reader_.function(/*failAt=*/2)), JVQuillanPlugin::kWarmBlockSize);
  EXPECT_EQ(reader_.reads().size(), 2u);
}

TEST_F(WatchingTest, WarmingEndsAtOnceOnWhatIsNoRegularFile) {
  std::string fifo = libraries_.at("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string folder = libraries_.at("folder");
  std::filesystem::create_directories(folder);
  // None of these may reach the read loop: reading /dev/zero would never come to an end, and
  // opening a FIFO without a writer can block for ever. The empty optional stands for a missing
  // path.
  for (const std::optional<std::string>& path : std::vector<std::optional<std::string>>{
           libraries_.at("missing.tsdb"), folder, fifo, "/dev/zero", std::nullopt}) {
    EXPECT_EQ(JVQuillanPlugin::warmDatabaseFile(path, reader_.function()), 0u) << path.value_or("nil");
  }
  EXPECT_TRUE(reader_.reads().empty());
}

TEST_F(WatchingTest, TheFirstLoadRequestArmsTheWatchesAndWarmsTheLibrary) {
  std::filesystem::create_directories(library("A") + "/Database");
  for (const char* name : {"ImageProxies.tsdb", "Library.tsdb"})
    std::ofstream(library("A") + "/Database/" + name, std::ios::binary) << std::string(1000, 'x');
  // Not an enabled plug-in: no load starts, only the watches and the warming.
  auto plugin = makePlugin<JVQuillanPlugin>();
  plugin->loadData();
  // Library.tsdb may be warmed on another thread, so the recorded reads are complete only after
  // this wait.
  ASSERT_TRUE(plugin->waitForThreads(60));
  EXPECT_EQ(watcher_->calls(), expand({"watch {prefs}", "watch {A}"}));
  std::vector<std::string> paths = reader_.paths();
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], library("A") + "/Database/ImageProxies.tsdb") << "warmed first, on the calling thread";
  EXPECT_EQ(paths[1], library("A") + "/Database/Library.tsdb");

  // The watcher is cleared but the reader is not: a second request must add no watch calls, and
  // the total must still be the two files warmed before.
  watcher_->clear();
  plugin->loadDataLock(true);
  plugin->loadData();
  ASSERT_TRUE(plugin->waitForThreads(60));
  EXPECT_TRUE(watcher_->calls().empty());
  EXPECT_EQ(reader_.paths().size(), 2u);
}

TEST_F(WatchingTest, AMissingAlbumXmlIsWatchedThroughItsFolder) {
  host_.writePreferences({Path::fileURLWithPath(library("D") + "/AlbumData.xml")});
  auto plugin = makePlugin<JVQuillanPlugin>();
  plugin->loadData();
  ASSERT_TRUE(plugin->waitForThreads(60));
  // The folder is watched as well, so that the file's later appearance can be noticed. A folder
  // event with flags 0 then resets the watches to the preferences and the album XML, as the table
  // of events shows.
  EXPECT_EQ(watcher_->calls(), expand({"watch {prefs}", "watch {D}", "watch {D/}"}));
  // Nothing was created below D, so there is no database file to warm.
  EXPECT_TRUE(reader_.reads().empty());
}

}  // namespace
