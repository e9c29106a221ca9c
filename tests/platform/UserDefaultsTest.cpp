/*
 * Checks settings that are read from property-list files and kept in memory until synchronize() is
 * called. Each test gets its own temporary configuration folder, which the environment variable
 * XDG_CONFIG_HOME points to. The tests write domain files directly, as another program would, and
 * then look at what a UserDefaults object reports before and after synchronizing. Lookups go to
 * the application's file first and then to the registered defaults.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

using platform::Bytes;
using platform::PropertyList;
using platform::UserDefaults;
using platform::Value;

namespace fs = std::filesystem;

namespace {

class UserDefaultsTest : public ::testing::Test {
 protected:
  // If the temporary folder could not be made, config_ is empty and root() would be "/quillan", so
  // the test stops before creating anything there.
  void SetUp() override {
    ASSERT_FALSE(config_.empty());
    fs::create_directories(root());
  }
  std::string root() const { return config_ + "/quillan"; }
  // A failed ASSERT returns only from this helper; the calling test is marked as failed but runs
  // on.
  void writeDomain(const std::string& name, const Value& v) const {
    ASSERT_TRUE(PropertyList::writeFile(v, root() + "/" + name + ".plist", PropertyList::Format::Binary));
  }

  // The order of these members matters: config_ refers to the path inside dir_, and env_ reads it
  // while being built. They are destroyed in reverse, so the variable is restored before the
  // folder is removed.
  TempDir dir_;
  const std::string& config_ = dir_.path();
  ScopedEnv env_{"XDG_CONFIG_HOME", config_.c_str()};
};

TEST_F(UserDefaultsTest, ReadsTheApplicationDomainThenTheRegistrationDomain) {
  writeDomain("app", Value::dictionary({{"MediaBrowserThreadPriorityPhotosGrabber", 0.25},
                                        {"FacesEnabled", "YES"},
                                        {"Count", "12 photos"},
                                        {"Number", 5},
                                        {"Blob", Value::data(Bytes{1, 2})},
                                        {"List", Value::array({1})}}));
  UserDefaults defaults("app");
  EXPECT_EQ(defaults.rootDirectory(), root());
  defaults.registerDefaults(Value::dictionary({{"FacesEnabled", false}, {"OnlyRegistered", 7}}));
  EXPECT_EQ(defaults.doubleForKey("MediaBrowserThreadPriorityPhotosGrabber"), 0.25);
  EXPECT_TRUE(defaults.boolForKey("FacesEnabled"));  // the file wins over the registration
  EXPECT_EQ(defaults.integerForKey("OnlyRegistered"), 7);
  // The leading digits of a text are read as the number, and what follows them is ignored.
  EXPECT_EQ(defaults.integerForKey("Count"), 12);
  // A number converts to text, but a list has no text form and gives nullopt.
  EXPECT_EQ(defaults.stringForKey("Number"), "5");
  EXPECT_EQ(defaults.stringForKey("List"), std::nullopt);
  EXPECT_EQ(defaults.dataForKey("Blob"), (Bytes{1, 2}));
  EXPECT_EQ(defaults.arrayForKey("List"), Value::array({1}));
  EXPECT_TRUE(defaults.arrayForKey("Number").isNil());
  EXPECT_TRUE(defaults.dictionaryForKey("List").isNil());
  EXPECT_TRUE(defaults.objectForKey("Missing").isNil());
  EXPECT_FALSE(defaults.boolForKey("Missing"));
  // Six keys come from the file and one from the registration; "FacesEnabled" is in both and
  // counts once.
  EXPECT_EQ(defaults.dictionaryRepresentation().count(), 7u);
}

TEST_F(UserDefaultsTest, MissingOrDamagedDomainsReadAsEmpty) {
  std::ofstream(root() + "/damaged.plist") << "\x01\x02 not a property list";
  // A readable property list whose top level is not a dictionary counts as empty too.
  writeDomain("array", Value::array({1, 2}));
  for (const char* name : {"missing", "damaged", "array", "", "..", "../quillan/array", "a/b"}) {
    UserDefaults defaults(name);
    EXPECT_TRUE(defaults.objectForKey("k").isNil()) << name;
    EXPECT_EQ(defaults.persistentDomainForName(name), Value::dictionary()) << name;
  }
  UserDefaults escaping("../escape");
  // The change is accepted in memory. The refusal of the name shows only when synchronize() tries
  // to write it.
  EXPECT_TRUE(escaping.setObjectForKey(1, "k"));
  EXPECT_FALSE(escaping.synchronize());  // a name that would leave the root is never written
  EXPECT_FALSE(fs::exists(config_ + "/escape.plist"));
}

TEST_F(UserDefaultsTest, SynchronizeReadsAgainAndWritesChanges) {
  writeDomain("app", Value::dictionary({{"a", 1}, {"b", 2}}));
  writeDomain("suite.shared", Value::dictionary({{"libraries", Value::array({"file:///x/AlbumData.xml"})}}));
  UserDefaults defaults("app");
  EXPECT_EQ(defaults.integerForKey("a"), 1);
  // Reading both domains here loads them, so the checks below can show that later changes to the
  // files go unnoticed.
  EXPECT_EQ(defaults.persistentDomainForName("suite.shared")["libraries"].at(0), Value("file:///x/AlbumData.xml"));

  writeDomain("app", Value::dictionary({{"a", 10}, {"b", 2}, {"c", 3}}));  // changed by someone else
  writeDomain("suite.shared", Value::dictionary({{"libraries", Value::array({"file:///y/AlbumData.xml"})}}));
  EXPECT_EQ(defaults.integerForKey("a"), 1);  // kept until synchronize
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_EQ(defaults.integerForKey("a"), 10);
  EXPECT_EQ(defaults.persistentDomainForName("suite.shared")["libraries"].at(0), Value("file:///y/AlbumData.xml"));

  EXPECT_TRUE(defaults.setObjectForKey("new", "d"));
  defaults.removeObjectForKey("b");
  // A refused value leaves no trace: "e" is missing from the file checked below.
  EXPECT_FALSE(defaults.setObjectForKey(Value::set({1}), "e"));  // no property-list form
  EXPECT_EQ(defaults.stringForKey("d"), "new");
  EXPECT_TRUE(defaults.objectForKey("b").isNil());
  // The file changes again while "d" and the removal of "b" are still waiting. synchronize()
  // applies just these two changes to the newly read contents, so "b" goes although it is back in
  // the file, and "c" keeps the other writer's 30.
  writeDomain("app", Value::dictionary({{"a", 10}, {"b", 2}, {"c", 30}}));
  EXPECT_TRUE(defaults.synchronize());
  Value onDisk = PropertyList::readFile(root() + "/app.plist");
  EXPECT_EQ(onDisk, Value::dictionary({{"a", 10}, {"c", 30}, {"d", "new"}}));  // others' keys kept
  // A new object has no pending changes, so its answer comes from the file.
  UserDefaults fresh("app");
  EXPECT_EQ(fresh.stringForKey("d"), "new");
}

TEST_F(UserDefaultsTest, TheRootCanBeNamedAndTheStandardDefaultsExist) {
  std::string other = config_ + "/elsewhere";
  fs::create_directories(other);
  // Written as XML while the other domain is binary; reading takes either format.
  ASSERT_TRUE(
      PropertyList::writeFile(Value::dictionary({{"k", "there"}}), other + "/app.plist", PropertyList::Format::Xml));
  writeDomain("app", Value::dictionary({{"k", "here"}}));
  UserDefaults defaults("app");
  EXPECT_EQ(defaults.stringForKey("k"), "here");
  // "k" was already read from the old root, so this also shows that changing the root drops what
  // was loaded.
  defaults.setRootDirectory(other);
  EXPECT_EQ(defaults.stringForKey("k"), "there");
  // An empty root goes back to the default one.
  defaults.setRootDirectory("");
  EXPECT_EQ(defaults.stringForKey("k"), "here");
  {
    // Without XDG_CONFIG_HOME the default root is built from HOME and ".config". Only the path is
    // compared.
    ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", "/home/tester");
    EXPECT_EQ(UserDefaults::defaultRootDirectory(), "/home/tester/.config/quillan");
  }
  // Comparing addresses shows that both calls return one shared object, not equal copies.
  EXPECT_EQ(&UserDefaults::standardUserDefaults(), &UserDefaults::standardUserDefaults());
  EXPECT_EQ(UserDefaults::standardUserDefaults().applicationDomain(), UserDefaults::kStandardDomain);
}

}  // namespace
