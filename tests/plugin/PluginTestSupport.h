#pragma once
// Fixtures of the plug-in tests: a host set up over a configuration folder of the test (the
// shared preferences and the user defaults live there), a path watcher that records the
// plug-in's calls, a gate for load threads, a capture of the console log, and small album
// XML files.
//
//   HostFolder host;                                   // JVMediaBrowser::setUpHost on a temp folder
//   host.writePreferences({platform::Path::fileURLWithPath(xml)});
//   auto watcher = std::make_shared<RecordingWatcher>();
//   auto plugin = makeRef<JVQuillanPlugin>(nullptr, "test.plugin", JVPluginServices{.pathWatcher = watcher});

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/JVLogger.h"
#include "host/JVMediaBrowser.h"
#include "host/JVMediaBrowserConstants.h"
#include "host/JVMediaManager.h"
#include "host/JVPluginManager.h"
#include "library/database/WZRatingIndexAccess.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/PropertyList.h"
#include "platform/TempDir.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "plugin/JVPathWatching.h"
#include "plugin/JVQuillanPlugin.h"
#include "store/VxRidList.h"

namespace plugintest {

using platform::makeRef;
using platform::Ref;
using platform::Value;

// The host's set-up over a configuration folder of the test: the standard user defaults
// and the shared preferences are files in it. Every plug-in test makes one before it makes
// a plug-in (init reads both).
class HostFolder {
 public:
  HostFolder() { JVMediaBrowser::setUpHost(dir_.path()); }
  ~HostFolder() { JVMediaBrowser::setUpHost(dir_.path() + "/gone"); }
  HostFolder(const HostFolder&) = delete;
  HostFolder& operator=(const HostFolder&) = delete;

  const std::string& path() const { return dir_.path(); }
  std::string at(const std::string& relative) const { return dir_.at(relative); }
  std::string preferencesPath() const { return JVKivappsPrefsPath(); }

  // The shared preferences' domain, written whole (and read afresh).
  void writePreferencesDomain(const Value& domain) const {
    ASSERT_TRUE(platform::PropertyList::writeFile(domain, preferencesPath(), platform::PropertyList::Format::Xml));
    platform::UserDefaults::standardUserDefaults().synchronize();
  }
  // The shared preferences holding these album XML entries.
  void writePreferences(std::vector<std::string> entries) const {
    platform::ValueArray list;
    for (std::string& e : entries) list.emplace_back(std::move(e));
    writePreferencesDomain(Value::dictionary({{JVKivappsPrefsQuillaKey, Value::array(std::move(list))}}));
  }
  // The standard user defaults' file (read afresh).
  void writeUserDefaults(const Value& dictionary) const {
    std::string file = at(std::string(platform::UserDefaults::kStandardDomain) + ".plist");
    ASSERT_TRUE(platform::PropertyList::writeFile(dictionary, file, platform::PropertyList::Format::Xml));
    platform::UserDefaults::standardUserDefaults().synchronize();
  }

 private:
  TempDir dir_;
};

// An album XML file at `path` (folders made) whose "Application Version" is `version`
// (nullopt: no such key).
inline void writeAlbumXml(const std::string& path, std::optional<std::string> version) {
  std::filesystem::create_directories(platform::Path::deletingLastPathComponent(path));
  platform::ValueDictionary d{{Value("List of Albums"), Value::array()}};
  if (version) d[Value(JVQuillaAppVersionKey)] = Value(*version);
  ASSERT_TRUE(
      platform::PropertyList::writeFile(Value::dictionary(std::move(d)), path, platform::PropertyList::Format::Xml));
}

// Records the path watcher's calls as texts: "watch <path>", "refresh <path>", "refreshAll",
// "remove <path>", "removeAll".
class RecordingWatcher : public JVPathWatching {
 public:
  void watchPath(const std::string& path, JVMediaManager*) override { add("watch " + path); }
  void refreshPath(const std::string& path, JVMediaManager*) override { add("refresh " + path); }
  void refreshAllPaths(JVMediaManager*) override { add("refreshAll"); }
  void removePath(const std::string& path, JVMediaManager*) override { add("remove " + path); }
  void removeAllPaths(JVMediaManager*) override { add("removeAll"); }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  void clear() {
    std::lock_guard lock(mu_);
    calls_.clear();
  }

 private:
  void add(std::string call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
  }
  mutable std::mutex mu_;
  std::vector<std::string> calls_;
};

// A gate a thread waits at until the test opens it.
class Gate {
 public:
  explicit Gate(bool open = false) : open_(open) {}
  void open() {
    {
      std::lock_guard lock(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_;
};

// The console log's lines while in scope.
class LogCapture {
 public:
  LogCapture() {
    previous_ = platform::setConsoleLogSink([this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() { platform::setConsoleLogSink(previous_); }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
  platform::LogSink previous_;
};

// The manager is an enabled plug-in while in scope; at the end it is unregistered and its
// threads are waited for.
class Registration {
 public:
  explicit Registration(Ref<JVMediaManager> manager) : manager_(std::move(manager)) {
    JVPluginManager::sharedPluginManager().registerPlugin(manager_);
  }
  ~Registration() {
    JVPluginManager::sharedPluginManager().unregisterPlugin(manager_.get());
    EXPECT_TRUE(manager_->waitForThreads(60));
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

 private:
  Ref<JVMediaManager> manager_;
};

// A plug-in that counts the loads it is asked for instead of starting them.
class CountingPlugin : public JVQuillanPlugin {
 public:
  using JVQuillanPlugin::JVQuillanPlugin;
  void loadData() override { ++requests; }
  std::atomic<int> requests{0};
};

// Every file below `folder` with its bytes.
inline std::map<std::string, platform::Bytes> folderContents(const std::string& folder) {
  std::map<std::string, platform::Bytes> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    files[entry.path().string()] =
        platform::FileManager::defaultManager().contentsAtPath(entry.path()).value_or(platform::Bytes{});
  }
  return files;
}

// A rating index whose lists the test gives: the versions rated 0 or more, and the
// versions of blank masters.
class FixedRatingIndex : public QZN::WZRatingIndexAccess {
 public:
  FixedRatingIndex(Ref<JVMB_QUILLA::VxRidList> rated, Ref<JVMB_QUILLA::VxRidList> blank)
      : rated_(std::move(rated)), blank_(std::move(blank)) {}
  void loadIndexes() override {}
  void saveIndexes() override {}
  Ref<JVMB_QUILLA::VxRidList> indexForRatingOrMore(int64_t rating) override {
    return rating == 0 ? rated_->copy() : nullptr;
  }
  Ref<JVMB_QUILLA::VxRidList> allVersionIds() override { return rated_->copy(); }
  Ref<JVMB_QUILLA::VxRidList> blankMasterVersionIds() override { return blank_ ? blank_->copy() : nullptr; }

 private:
  Ref<JVMB_QUILLA::VxRidList> rated_, blank_;
};

// The ids as a row-id list.
inline Ref<JVMB_QUILLA::VxRidList> ridListOf(const std::vector<int64_t>& ids) {
  auto list = makeRef<JVMB_QUILLA::VxRidList>();
  for (int64_t id : ids) list->setRid(static_cast<uint64_t>(id));
  return list;
}

// Library databases made while in scope get a FixedRatingIndex of these lists.
class ScopedRatingIndex {
 public:
  ScopedRatingIndex(const std::vector<int64_t>& rated, const std::vector<int64_t>& blank = {}) {
    QZN::WZRatingIndexAccess::setFactory(
        [r = ridListOf(rated), b = ridListOf(blank)](QZN::WZDatabase*) { return makeRef<FixedRatingIndex>(r, b); });
  }
  ~ScopedRatingIndex() { QZN::WZRatingIndexAccess::setFactory({}); }
  ScopedRatingIndex(const ScopedRatingIndex&) = delete;
  ScopedRatingIndex& operator=(const ScopedRatingIndex&) = delete;
};

}  // namespace plugintest
