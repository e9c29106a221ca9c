/*
 * Checks the host's free functions, its logger and its preferences path against expected values.
 * Version parsing is pure and runs from a table of texts, while the linked framework version, the
 * logger's level and mask, the console sink and the defaults' root folder are shared by the whole
 * process. Tests that change those settings put them back before they end, so the order in which
 * tests run does not matter to them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "host/JVFrameworkVersion.h"
#include "host/JVLogger.h"
#include "host/JVMediaBrowser.h"
#include "host/JVMediaBrowserConstants.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/PropertyList.h"
#include "platform/TempDir.h"
#include "platform/UserDefaults.h"

using platform::makeRef;
using platform::Value;

namespace {

TEST(JVVersionFromString, ReadsMajorAndMinorAndStopsAtAnythingElse) {
  struct Case {
    const char* text;
    int major, minor;
  };
  // Leading whitespace and a sign are accepted, and reading stops at the first character that fits
  // neither number, so "9 .4" gives 9 and 0. A number too large for int is clamped, and the minor
  // is still read after a clamped major.
  const Case cases[] = {
      {"9", 9, 0},
      {"9.4.3", 9, 4},
      {"9.0", 9, 0},
      {"10", 10, 0},
      {"8.9", 8, 9},
      {" 8.9", 8, 9},
      {"-1", -1, 0},
      {"", 0, 0},
      {"abc", 0, 0},
      {"+7.2", 7, 2},
      {"9.x", 9, 0},
      {"9 .4", 9, 0},
      {".5", 0, 0},
      {"9.-4", 9, 0},
      {"\t\n12.01", 12, 1},
      {"99999999999", INT_MAX, 0},
      {"-99999999999.7", INT_MIN, 7},
      {"3.99999999999", 3, INT_MAX},
  };
  for (const Case& c : cases) {
    // Starting from 42 shows that both outputs are written even where the expected answer is 0.
    int major = 42, minor = 42;
    JVVersionFromString(c.text, &major, &minor);
    EXPECT_EQ(major, c.major) << '"' << c.text << '"';
    EXPECT_EQ(minor, c.minor) << '"' << c.text << '"';
  }
  int major = 0;
  // A caller that wants just the major number may pass null for the minor.
  JVVersionFromString("9.4", &major, nullptr);
  EXPECT_EQ(major, 9);
}

TEST(JVLinkedToFrameworkVersionOrLater, AnswersForTheLinkedVersion) {
  EXPECT_TRUE(JVLinkedToFrameworkVersionOrLater(JVMBFrameworkVersion_200));
  EXPECT_FALSE(JVLinkedToFrameworkVersionOrLater(JVMBFrameworkVersion_200 + 1));
  JVSetLinkedFrameworkVersion(100);
  EXPECT_FALSE(JVLinkedToFrameworkVersionOrLater(JVMBFrameworkVersion_200));
  // Later tests in the process expect the version they started with.
  JVSetLinkedFrameworkVersion(JVMBFrameworkVersion_200);
}

// Captures the console log and restores the logger's settings.
class LogCapture {
 public:
  LogCapture() {
    // The sink captures this object, so it has to be taken out again before the object goes.
    old_ = platform::setConsoleLogSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  ~LogCapture() {
    platform::setConsoleLogSink(std::move(old_));
    JVLogger::sharedLogger().setLogLevel(JVLogger::kDefaultLogLevel);
    JVLogger::sharedLogger().setEnabledDefMask(0);
  }
  std::vector<std::string> lines;

 private:
  platform::LogSink old_;
};

TEST(JVLogger, WritesUpToTheLevelAndWhereTheMasksMeet) {
  LogCapture log;
  auto sender = makeRef<JVMediaManager>(nullptr, "test.log");
  // At the default level 2 passes and 3 does not. A sender puts its class name before the text,
  // and a null sender adds nothing.
  JVLog("at 2", 2, sender.get());
  JVLog("at 3", 3, nullptr);
  JVLogDef("mask 256", 256, JVMediaManager::staticClass());  // nothing enabled at first
  JVLogger::sharedLogger().setLogLevel(3);
  // A masked message is written when it shares a bit with the enabled mask, here 272: 256 & 272 is
  // 256, but 8 & 272 is 0.
  JVLogger::sharedLogger().setEnabledDefMask(16 | 256);
  JVLog("at 3 now", 3, nullptr);
  JVLogDef("mask 256 now", 256, JVMediaManager::staticClass());
  JVLogger::sharedLogger().JVLogDefDefMaskSender("mask 16", 16, sender.get());
  JVLogDef("mask 8", 8, nullptr);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"JVMediaManager: at 2", "at 3 now", "JVMediaManager: mask 256 now",
                                                 "JVMediaManager: mask 16"}));
}

TEST(JVMediaBrowser, SetUpPointsThePreferencesPathAtTheFileTheDefaultsRead) {
  TempDir root;
  platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
  // Read before setUpHost, which moves the root of these process-wide defaults.
  std::string before = defaults.rootDirectory();
  JVMediaBrowser::setUpHost(root.path());
  EXPECT_TRUE(platform::isMainThread());
  EXPECT_EQ(JVKivappsPrefsPath(), root.at(std::string(JVKivappsPrefsDomainName) + ".plist"));
  Value shared = Value::dictionary({{JVKivappsPrefsQuillaKey, Value::array({"file:///lib/AlbumData.xml"})}});
  ASSERT_TRUE(platform::PropertyList::writeFile(shared, JVKivappsPrefsPath(), platform::PropertyList::Format::Xml));
  // Equality shows that a file written straight to the path is what the defaults read for that
  // domain.
  EXPECT_EQ(defaults.persistentDomainForName(JVKivappsPrefsDomainName), shared);
  defaults.setRootDirectory(before);
}

}  // namespace
