// Keyed archives between us and the platform's layout (tests/store/archive_layout.py):
// archives written there decode right in a fresh process after registerStoreClasses()
// alone, and ours show the public layout to plistlib.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "../platform/TempDir.h"
#include "platform/FileManager.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/PropertyList.h"
#include "store/StoreClasses.h"
#include "store/VxAddress.h"
#include "store/VxLockedRidList.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {
namespace {

using platform::Bytes;
using platform::Date;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;
using platform::Ref;
using platform::Value;
using Status = KeyedUnarchiver::Status;

// QUILLAN_SOURCE_DIR wins when it is set. Otherwise the script is looked for beside this source
// file, by the path the compiler was given in __FILE__; if that path is relative, it holds only
// from the matching working directory.
std::string script() {
  if (const char* root = std::getenv("QUILLAN_SOURCE_DIR")) return std::string(root) + "/tests/store/archive_layout.py";
  return (std::filesystem::path(__FILE__).parent_path() / "archive_layout.py").string();
}

// std::system returns a wait status, not an exit code, so it has to be unpacked. A shell that
// could not be started or did not exit normally gives -1, which the callers' comparison with 0
// reports as a failure.
int run(const std::string& line) {
  int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The single quotes keep a path with spaces one word for the shell.
int python(const std::string& command, const std::string& folder) {
  return run("python3 '" + script() + "' " + command + " '" + folder + "'");
}

// A value of another class gives an empty set, so a wrongly decoded root shows up as a mismatch
// with {1, 2}. The set drops order and duplicates: the callers compare membership only.
std::set<uint64_t> idsOf(const Value& v) {
  std::set<uint64_t> ids;
  if (Ref<VxRidList> l = v.objectAs<VxRidList>()) {
    l->forEachIdInSequence([&](uint64_t r) {
      ids.insert(r);
      return true;
    });
  }
  return ids;
}

// Carries the archive folder from the parent test to the process it starts, which reads it back
// with getenv.
constexpr const char* kFolderVariable = "QUILLAN_ARCHIVE_FOLDER";

TEST(ArchiveLayout, PlatformArchivesDecodeInAFreshProcess) {
  TempDir temp;
  ASSERT_EQ(python("write", temp.path()), 0) << "python3 with plistlib is needed (scripts/test installs it)";
  // The link is resolved here because inside the command line /proc/self would be the shell's
  // process, not this test program.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The assignment in front of the command sets the variable for that one process. The DISABLED_
  // prefix keeps the second test out of ordinary runs, where no folder is given, so both flags are
  // needed to reach it. By default gtest exits with 0 when a filter matches nothing, so a renamed
  // test must be renamed here too.
  EXPECT_EQ(run(std::string(kFolderVariable) + "='" + temp.path() + "' '" + self +
                "' --gtest_filter=ArchiveLayout.DISABLED_DecodeAfterRegistrationAlone --gtest_also_run_disabled_tests"),
            0);
}

// Run by the test above in a process of its own: nothing but registerStoreClasses() has
// touched a store class.
TEST(ArchiveLayout, DISABLED_DecodeAfterRegistrationAlone) {
  const char* folder = std::getenv(kFolderVariable);
  ASSERT_TRUE(folder);
  registerStoreClasses();
  registerStoreClasses();  // safe twice
  // One dictionary stands at three places below, twice in "list" and once under "shared", so that
  // the decoder's handling of repeated references can be seen.
  Value shared = Value::dictionary({{"k", 3.25}});
  // The name is both the archive's file name without its extension and the trace label; the
  // function checks the decoded result.
  const std::pair<const char*, std::function<void(const KeyedUnarchiver::Result&)>> cases[] = {
      {"collections",
       [&](const KeyedUnarchiver::Result& r) {
         Value expected = Value::dictionary({
             {"list", Value::array({"a", 1, 2.5, true, shared, shared})},
             {"when", Date(86400.5)},
             {"blob", Value::data(Bytes{9, 8})},
             {"name", "Bob"},
             {"nothing", Value::null()},
             {"uuid", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
             {"url", "file:///Pictures/a%20b.jpg"},
             {"nulltext", "$null"},
             {"set", Value::set({"x", -7})},
             {"shared", shared},
         });
         EXPECT_EQ(r.root, expected);
         // The equality above cannot tell one shared dictionary from equal copies. Index 4 is the
         // first of the two shared entries, after "a", 1, 2.5 and true.
         EXPECT_EQ(r.root["list"].at(4).dictionaryIf(), r.root["shared"].dictionaryIf());  // decoded once
       }},
      {"wide",
       [](const KeyedUnarchiver::Result& r) {
         // Stops this check before at() is asked for an index that a shorter array would not have.
         ASSERT_EQ(r.root.count(), 70000u);
         // The indexes lie at both ends and around 2^8 and 2^16, where numbers outgrow one and two
         // bytes and object references in the binary form get wider.
         for (size_t i : {size_t{0}, size_t{255}, size_t{256}, size_t{65535}, size_t{65536}, size_t{69999}}) {
           EXPECT_EQ(r.root.at(i), Value("s" + std::to_string(i)));
         }
       }},
      {"ridlist-built",
       [](const KeyedUnarchiver::Result& r) {
         EXPECT_EQ(idsOf(r.root), (std::set<uint64_t>{1, 2}));
       }},
      {"ridlist-plain",
       [](const KeyedUnarchiver::Result& r) {
         EXPECT_EQ(idsOf(r.root), (std::set<uint64_t>{1, 2}));
       }},
      {"ridlist-old",
       [](const KeyedUnarchiver::Result& r) {
         EXPECT_EQ(idsOf(r.root), (std::set<uint64_t>{1, 2}));
       }},
      {"ridlist-locked",
       [](const KeyedUnarchiver::Result& r) {
         // The id comparison alone would also pass for a plain list, so the class is checked
         // first.
         EXPECT_TRUE(r.root.objectAs<VxLockedRidList>());
         EXPECT_EQ(idsOf(r.root), (std::set<uint64_t>{1, 2}));
       }},
      {"address-built",
       [](const KeyedUnarchiver::Result& r) {
         EXPECT_EQ(r.root, Value(platform::makeRef<VxAddress>(Value("DB-UUID"), Value(42))));
       }},
      {"address-plain",
       [](const KeyedUnarchiver::Result& r) {
         EXPECT_EQ(r.root, Value(platform::makeRef<VxAddress>(Value("DB-UUID"), Value(42))));
       }},
      {"unknown-member",
       [](const KeyedUnarchiver::Result& r) {
         // A member of a class that is not registered is dropped from the array and its class name
         // reported, while the status checked in the loop below still has to be Decoded.
         EXPECT_EQ(r.root, Value::array({"kept"}));
         EXPECT_EQ(r.skippedClasses, std::vector<std::string>{"PhotoShape"});
       }},
  };
  for (const auto& [name, check] : cases) {
    SCOPED_TRACE(name);
    std::optional<Bytes> data =
        platform::FileManager::defaultManager().contentsAtPath(std::string(folder) + "/" + name + ".archive");
    // A missing file ends the whole test, so later cases do not run. An ASSERT inside one of the
    // check functions leaves only that function, and the loop goes on.
    ASSERT_TRUE(data);
    KeyedUnarchiver::Result r = KeyedUnarchiver::unarchiveTopLevelObject(*data);
    ASSERT_EQ(r.status, Status::Decoded) << r.error;
    check(r);
  }
}

// Returns void because the ASSERT macros need it. A failure here ends only this helper; the
// calling test continues.
void writeArchive(const std::string& path, const Value& root) {
  std::string error;
  std::optional<Bytes> data = KeyedArchiver::archivedDataWithRootObject(root, &error);
  ASSERT_TRUE(data) << error;
  ASSERT_TRUE(platform::FileManager::defaultManager().createFileAtPath(path, *data));
}

TEST(ArchiveLayout, OurArchivesShowThePublicLayout) {
  registerStoreClasses();
  TempDir temp;
  // Used twice under "twice" below, so the archive has to express a repeated reference to one
  // array.
  Value sharedArray = Value::array({1, "two"});
  writeArchive(temp.at("ours-values.bin"), Value::dictionary({
                                               {"text", "caf\xC3\xA9"},
                                               {"nulltext", "$null"},
                                               {"numbers", Value::array({-1, uint64_t{1} << 63, 2.5, true})},
                                               {"data", Value::data(Bytes{0, 1})},
                                               {"date", Date(12.5)},
                                               {"null", Value::null()},
                                               {"set", Value::set({1, 2})},
                                               {"twice", Value::array({sharedArray, sharedArray})},
                                           }));
  auto list = platform::makeRef<VxRidList>();
  list->setRid(5000);
  auto locked = platform::makeRef<VxLockedRidList>();
  locked->setRid(9);
  writeArchive(temp.at("ours-store.bin"),
               Value::array({Value(list), Value(locked), Value(platform::makeRef<VxAddress>(Value("DB"), Value(7)))}));
  // Archives around 256 objects in the binary form, where the references widen.
  std::set<uint64_t> counts;
  // Each string lengthens the archive's object table, and the flag counts shift the total by
  // differing amounts, so the sweep does not step over 255, 256 or 257.
  for (int strings = 110; strings < 135; ++strings) {
    for (int flags = 0; flags < 3; ++flags) {  // a second YES adds one object, not two
      platform::ValueArray members;
      for (int i = 0; i < strings; ++i) members.emplace_back("s" + std::to_string(i));
      for (int i = 0; i < flags; ++i) members.emplace_back(true);
      Value root = Value::array(std::move(members));
      std::string path = temp.at("ours-" + std::to_string(strings) + "-" + std::to_string(flags) + ".bin");
      writeArchive(path, root);
      Bytes b = *KeyedArchiver::archivedDataWithRootObject(root);
      uint64_t count = 0;
      // A binary property list ends in a 32-byte trailer whose bytes 8 to 15 hold the object
      // count, high byte first. They start 24 bytes before the end; final bytes 01 00 after zeros
      // read as 256.
      for (size_t i = b.size() - 24; i < b.size() - 16; ++i) count = (count << 8) | b[i];
      counts.insert(count);
    }
  }
  // Guards the sweep itself: if the number of objects per string changed, the loops could miss the
  // boundary and the layout check below would pass without having tested it.
  for (uint64_t n : {255u, 256u, 257u}) EXPECT_TRUE(counts.count(n)) << n << " objects not written";
  EXPECT_EQ(python("check", temp.path()), 0) << "python3 with plistlib is needed (scripts/test installs it)";
}

}  // namespace
}  // namespace JVMB_QUILLA
