// The volume manager: the identity file, the local volumes it is made on, the disk tables
// and their events, and the watcher thread.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <string>
#include <vector>

#include "library/LibraryTestSupport.h"
#include "library/database/MountTableTestSupport.h"
#include "library/database/WZDatabase.h"
#include "library/database/WZDatabaseComponent.h"
#include "library/database/WZVolume.h"
#include "library/database/WZVolumeManager.h"
#include "platform/MountWatch.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "tools/fixture/LibraryFixture.h"

namespace {

namespace fs = std::filesystem;
using librarytest::LibraryFolder;
using librarytest::ScopedMountTable;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using QZN::WZVolume;
using QZN::WZVolumeManager;

// Checks how the volume manager gives mounted volumes an identity and keeps volume records in step
// with the mounts. Temp folders stand for mount points, and a made-up mount table says which
// device and file system each one is. Where a device has no UUID, the manager writes an identity
// file at the mount point and reads it back later. Disk tables are fed in directly, or by a
// watcher thread whose watch the test controls. The last tests cover a volume record's masters and
// two collection helpers.
constexpr JVMB_QUILLA::VxDatabaseOptions kReadOnly = 0x30;
// Has upper-case letters, so that a lookup in lower case shows whether case matters.
const std::string kUuid = "0A1B2C3D-0000-4000-8000-00000000AB12";

// Gives nil for a missing key and for a value that is no dictionary, so a test can ask without
// checking first.
Value field(const Value& dictionary, const char* key) {
  if (!dictionary.isDictionary()) return Value();
  auto found = dictionary.dictionaryValue().find(Value(std::string(key)));
  return found == dictionary.dictionaryValue().end() ? Value() : found->second;
}

// Reads in binary, for exact comparison; a file that cannot be opened gives an empty string.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Folders of a temp folder standing for mounted volumes, and a library with the volume
// records a test gives.
class VolumeManagerTest : public ::testing::Test {
 protected:
  // Makes the folder if needed and returns its path; a second call with the same name gives the
  // same path.
  std::string mountPoint(const std::string& name) {
    std::string path = disks_.path() + "/" + name;
    fs::create_directories(path);
    return path;
  }
  // The identity file lies at the top of the volume, under a hidden name.
  std::string identityFile(const std::string& name) { return disks_.path() + "/" + name + "/.tsdisk"; }

  // A library with one volume record per name (no disk uuid), opened read-only.
  Ref<QZN::WZDatabase> library(const std::vector<std::string>& volumeNames) {
    libraryfixture::LibraryBuilder builder;
    for (const std::string& name : volumeNames)
      builder.addRow("WZVolume", {{"uuid", builder.makeUuid()}, {"name", name}, {"isOffline", true}});
    // Either failure gives null, so tests assert on the result before using it. The caller closes
    // the database.
    if (!library_.write(builder)) return nullptr;
    auto db = makeRef<QZN::WZDatabase>(library_.path());
    if (!db->openDatabaseWithOptions(kReadOnly)) return nullptr;
    return db;
  }

  // Made without a watch, so the disk tables change when a test calls for it. The watcher test
  // makes a second manager with a watch of its own.
  Ref<WZVolumeManager> manager_ = WZVolumeManager::create(nullptr);
  storetest::TempDir disks_;
  LibraryFolder library_;
};

TEST_F(VolumeManagerTest, IdentityFileIsMadeOnceForAVolumeWithoutUuidAndReadBack) {
  std::string a = mountPoint("A");
  // The table names no UUID for /dev/sdz1, which is what makes the manager resort to an identity
  // file.
  ScopedMountTable table(ScopedMountTable::line(901, a, "ext4", "/dev/sdz1"));
  auto db = library({"A"});
  ASSERT_TRUE(db);
  manager_->updateAllVolumesForDatabase(db.get());

  Value stored = platform::PropertyList::readFile(identityFile("A"));
  EXPECT_NE(contents(identityFile("A")).find("<?xml"), std::string::npos);  // the XML form
  ASSERT_TRUE(stored.isDictionary());
  // The file holds the uuid and nothing else.
  ASSERT_EQ(stored.dictionaryValue().size(), 1u);
  Value uuid = field(stored, "diskUuid");
  ASSERT_TRUE(uuid.isText());
  // A made uuid has 22 characters; a later test shows that a shorter one is not accepted from a
  // file.
  EXPECT_EQ(uuid.stringValue().size(), 22u);
  std::vector<Value> records = manager_->mountedVolumeRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(field(records[0], "diskUuid"), uuid);
  EXPECT_EQ(field(records[0], "name").stringValue(), "A");
  EXPECT_EQ(field(records[0], "path").stringValue(), a);

  // The same inode means the file was not replaced, and the same modification time means it was
  // not written again in place. The second update must do neither, or the volume's identity could
  // change.
  struct stat before {};
  ASSERT_EQ(::stat(identityFile("A").c_str(), &before), 0);
  manager_->updateAllVolumesForDatabase(db.get());
  struct stat after {};
  ASSERT_EQ(::stat(identityFile("A").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  EXPECT_EQ(field(manager_->mountedVolumeRecords()[0], "diskUuid"), uuid);
  db->closeDatabase();
}

// The mount is the same as in the test before, where it gets a file. With no volume records in the
// library there is nothing to identify, so the disk stays untouched.
TEST_F(VolumeManagerTest, NoVolumeRecordsWriteNothing) {
  std::string a = mountPoint("A");
  ScopedMountTable table(ScopedMountTable::line(901, a, "ext4", "/dev/sdz1"));
  auto db = library({});
  ASSERT_TRUE(db);
  manager_->updateAllVolumesForDatabase(db.get());
  EXPECT_FALSE(fs::exists(identityFile("A")));
  db->closeDatabase();
}

// Which mounts give a mounted-volume record, with which uuid, and which get a file.
TEST_F(VolumeManagerTest, OnlyWritableLocalVolumesWithoutUuidGetAFile) {
  // `root` is the part of the file system that is mounted: "/" for a whole volume, "/sub" for a
  // bind mount of a folder. The last three columns are the expected results.
  struct Case {
    const char* name;
    const char* fsType;
    const char* source;
    const char* root;
    const char* options;
    bool record;
    bool uuidOfItsOwn;  // the record carries the file system's UUID
    bool file;
  } cases[] = {
      {"tmpfs", "tmpfs", "tmpfs", "/", "rw", false, false, false},
      {"overlay", "overlay", "overlay", "/", "rw", false, false, false},
      {"nfs", "nfs4", "server:/export", "/", "rw", false, false, false},
      {"bind", "ext4", "/dev/sdz2", "/sub", "rw", false, false, false},
      {"ext4", "ext4", "/dev/sdz3", "/", "rw", true, false, true},
      {"ext4ro", "ext4", "/dev/sdz4", "/", "ro", true, false, false},
      {"vfat", "vfat", "/dev/sdz5", "/", "rw", true, true, false},
  };
  std::string text;
  int id = 900;
  // Gives the mounts the ids 901 to 907, one for each case, and a folder named after the case.
  for (const Case& c : cases)
    text += ScopedMountTable::line(++id, mountPoint(c.name), c.fsType, c.source, c.root, c.options);
  // Only the vfat device has a UUID of its own; the two ext4 devices that give a record have none.
  ScopedMountTable table(text, {}, {{"/dev/sdz5", "ABCD-1234"}});
  // Asking for the records is enough to write the missing identity files; no library is open here.
  std::vector<Value> records = manager_->mountedVolumeRecords();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stays nil when no record has the case's name, which is how the network, memory, overlay and
    // bind mounts must come out.
    Value record;
    for (const Value& r : records)
      if (field(r, "name").stringValue() == c.name) record = r;
    EXPECT_EQ(!record.isNil(), c.record);
    EXPECT_EQ(fs::exists(identityFile(c.name)), c.file);
    if (c.uuidOfItsOwn) {
      EXPECT_EQ(field(record, "diskUuid").stringValue(), "ABCD-1234");
    } else if (c.record) {
      // Without a UUID of its own, a volume has one exactly when its file could be written: "ext4"
      // does, while "ext4ro" has a record with no uuid.
      EXPECT_EQ(!field(record, "diskUuid").isNil(), c.file);
    }
    // Asked directly, a path on a mount of another kind gets no file either.
    (void)manager_->_diskUuidForPath(disks_.path() + "/" + c.name);
    // The direct question must not have made a file that the listing above held back.
    EXPECT_EQ(fs::exists(identityFile(c.name)), c.file);
  }
}

// A file that is already there is not overwritten, whether it is unreadable (A), holds a uuid of
// the wrong length (B) or turns up at the last moment (C).
TEST_F(VolumeManagerTest, ExistingFilesAreKeptAndReadAsTheyAre) {
  std::string a = mountPoint("A"), b = mountPoint("B"), c = mountPoint("C");
  ScopedMountTable table(ScopedMountTable::line(901, a, "ext4", "/dev/sdz1") +
                         ScopedMountTable::line(902, b, "ext4", "/dev/sdz2") +
                         ScopedMountTable::line(903, c, "ext4", "/dev/sdz3"));
  std::ofstream(identityFile("A")) << "no property list";
  ASSERT_TRUE(platform::PropertyList::writeFile(Value::dictionary({{Value(std::string("diskUuid")), Value("short")}}),
                                                identityFile("B"), platform::PropertyList::Format::Xml));
  // Has 22 letters, the length a stored uuid must have.
  std::string otherUuid = "abcdefghijklmnopqrstuv";
  // The file another program makes between the look and the write is the one kept.
  manager_->setBeforeIdentityFileWriteForTesting([&](const std::string& path) {
    // Runs when the manager has found no file and is about to write one. A and B have their files,
    // so a call for either of them would replace the contents and fail the comparisons below.
    ASSERT_TRUE(
        platform::PropertyList::writeFile(Value::dictionary({{Value(std::string("diskUuid")), Value(otherUuid)}}), path,
                                          platform::PropertyList::Format::Binary));
  });
  std::string keptB = contents(identityFile("B"));

  EXPECT_TRUE(manager_->_diskUuidForPath(a).isNil());
  EXPECT_EQ(contents(identityFile("A")), "no property list");
  EXPECT_TRUE(manager_->_diskUuidForPath(b).isNil());  // no 22-character uuid
  EXPECT_EQ(contents(identityFile("B")), keptB);
  // The manager made a uuid for C but lost the race, so it must report the one on the disk.
  // Reporting its own would name an identity that no later read finds.
  EXPECT_EQ(manager_->_diskUuidForPath(c).stringValue(), otherUuid);
  // The same answer by two static routes: one takes the file's path, the other the folder's.
  EXPECT_EQ(WZVolumeManager::diskUuidFromIdentityFile(identityFile("C")).stringValue(), otherUuid);
  EXPECT_EQ(WZVolumeManager::_diskUuidFromInfoFileForPath(c).stringValue(), otherUuid);
  // A path that does not exist gives nil, even below a known mount point.
  EXPECT_TRUE(manager_->_diskUuidForPath(c + "/missing").isNil());
}

TEST_F(VolumeManagerTest, AReadOnlyFolderGivesNoFileAndNoUuid) {
  // Permission bits do not stop the superuser, so the write would succeed and the test would prove
  // nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
  std::string a = mountPoint("A");
  ScopedMountTable table(ScopedMountTable::line(901, a, "ext4", "/dev/sdz1"));
  // Takes away write permission while leaving the folder readable. The mount itself is "rw", so
  // the failure comes from the write and not from the mount options.
  ASSERT_EQ(::chmod(a.c_str(), 0555), 0);
  EXPECT_TRUE(manager_->_diskUuidForPath(a).isNil());
  EXPECT_FALSE(fs::exists(identityFile("A")));
  ::chmod(a.c_str(), 0755);
}

// The two lookups treat a UUID of all zeros differently: by path it is returned as it stands, so
// no identity file is made, while for a disk object it counts as none.
TEST_F(VolumeManagerTest, AllZeroUuidCountsForAPathButNotForADisk) {
  std::string a = mountPoint("A");
  const std::string zero = "00000000-0000-0000-0000-000000000000";
  ScopedMountTable table(ScopedMountTable::line(901, a, "ext4", "/dev/sdz1"), {}, {{"/dev/sdz1", zero}});
  EXPECT_EQ(manager_->_diskUuidForPath(a).stringValue(), zero);
  EXPECT_FALSE(fs::exists(identityFile("A")));
  QZN::WZDisk zeroDisk(1, "/dev/sdz1", a, zero);
  EXPECT_TRUE(WZVolumeManager::_diskUuidForDisk(&zeroDisk).isNil());
  QZN::WZDisk disk(1, "/dev/sdz1", a, kUuid);
  EXPECT_EQ(WZVolumeManager::_diskUuidForDisk(&disk).stringValue(), kUuid);
  // A null disk is allowed and has no uuid.
  EXPECT_TRUE(WZVolumeManager::_diskUuidForDisk(nullptr).isNil());
}

TEST(WZVolumeManager, SupportedPaths) {
  // Nil as the expected value means unsupported: /Network itself, its Library and its
  // Applications. Other paths come back without their trailing slash, and nil stays nil.
  struct Case {
    Value path;
    Value supported;
  } cases[] = {
      {Value(std::string("/Network")), Value()},
      {Value(std::string("/Network/")), Value()},
      {Value(std::string("/Network/Library")), Value()},
      {Value(std::string("/Network/Applications/")), Value()},
      {Value(std::string("/Network/Servers")), Value(std::string("/Network/Servers"))},
      {Value(std::string("/media/u/Disk/")), Value(std::string("/media/u/Disk"))},
      {Value(), Value()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.isNil() ? std::string("nil") : c.path.stringValue());
    EXPECT_EQ(WZVolumeManager::_supportedPath(c.path), c.supported);
  }
}

// Disks come, move and go: the tables follow, the notices are posted, and the volume
// records of the registry's database follow the mount.
TEST_F(VolumeManagerTest, DiskEventsKeepTheTablesAndMarkTheVolumes) {
  std::string a = mountPoint("A"), moved = mountPoint("Moved");
  libraryfixture::LibraryBuilder builder;
  // The record carries the disk's UUID and starts offline; the UUID is what ties it to the mount
  // that appears later.
  builder.addRow("WZVolume", {{"uuid", builder.makeUuid()}, {"name", "A"}, {"diskUuid", kUuid}, {"isOffline", true}});
  ASSERT_TRUE(library_.write(builder));
  // The manager marks the volumes of the shared registry's database, so the library must be opened
  // through it and not through library().
  Ref<QZN::WZDatabaseComponent> registry = QZN::WZDatabaseComponent::sharedInstance();
  Ref<QZN::WZDatabase> db = registry->openDatabaseForLibraryPathOptions(library_.path(), kReadOnly);
  ASSERT_TRUE(db);  // the current and the default database
  std::vector<Ref<WZVolume>> volumes = WZVolume::allVolumesFromDatabase(db.get());
  ASSERT_EQ(volumes.size(), 1u);
  Ref<WZVolume> volume = volumes[0];

  std::vector<std::string> posted;
  // An empty name with the manager as sender takes in all the manager's notices, so `posted` shows
  // their order and would reveal an unexpected one.
  Ref<platform::NotificationObserver> observer = platform::NotificationCenter::defaultCenter().addObserverForName(
      "", manager_.get(), [&](const platform::Notification& n) {
        // Adds " disk" when the notice carries the disk object, so the comparison below checks the
        // payload along with the name.
        Value disk = field(n.userInfo, QZN::WZVolumeManagerDiskKey);
        posted.push_back(n.name + (disk.isObject() ? " disk" : ""));
      });
  std::map<std::string, std::string> uuids{{"/dev/sdz1", kUuid}};

  // The lookup answers for the tag "UUID" and a known device, and has nothing for other tags. A
  // table made from text thus gets its UUIDs without real devices.
  manager_->updateDisksFromMountTable(platform::MountTable::fromText(
      ScopedMountTable::line(901, a, "ext4", "/dev/sdz1"), [&](auto& m, const char* tag) {
        return std::string(tag) == "UUID" && uuids.count(m.source) ? std::optional(uuids[m.source]) : std::nullopt;
      }));
  ASSERT_EQ(manager_->disks().size(), 1u);
  Ref<QZN::WZDisk> disk = manager_->diskWithUUID("0a1b2c3d-0000-4000-8000-00000000ab12");  // any case
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->volumePath(), a);
  // The record object fetched earlier is the one that changes; it need not be read from the
  // database again.
  EXPECT_TRUE(volume->isOnline());
  EXPECT_EQ(volume->path().stringValue(), a);
  EXPECT_EQ(manager_->mountedVolumeForVolumePathInDatabase(Value(a), db.get()), volume);

  // Moved: the same mount at another point.
  ScopedMountTable table(ScopedMountTable::line(901, moved, "ext4", "/dev/sdz1"), {}, uuids);
  volume->didUnmount();  // offline again, so the move is matched anew
  // Reads the scoped table made just above, in which mount 901 has the new path.
  manager_->updateDisksFromMountTable(platform::MountTable::current());
  EXPECT_EQ(manager_->diskWithUUID(kUuid)->volumePath(), moved);
  EXPECT_EQ(volume->path().stringValue(), moved);

  // Gone: the table empties and the volume goes offline.
  manager_->updateDisksFromMountTable(platform::MountTable::fromText(""));
  EXPECT_TRUE(manager_->disks().empty());
  EXPECT_FALSE(manager_->diskWithUUID(kUuid));
  EXPECT_TRUE(volume->isOffline());
  EXPECT_TRUE(volume->path().isNil());
  // One entry for each of the three updates: mounted, moved, gone. A move is announced as another
  // add, with no remove before it.
  EXPECT_EQ(posted, (std::vector<std::string>{"WZVolumeManagerDidAddDisk disk", "WZVolumeManagerDidAddDisk disk",
                                              "WZVolumeManagerDidRemoveDisk disk"}));

  // The unmount notice ignores "/" and unmounts the volumes at its path.
  volume->didMountAtPath(Value(a));
  platform::NotificationCenter::defaultCenter().postNotificationName(
      QZN::WZVolumeManagerDidUnmountNotification, nullptr,
      Value::dictionary({{Value(std::string(QZN::WZVolumeManagerDevicePathKey)), Value(std::string("/"))}}));
  EXPECT_TRUE(volume->isOnline());
  // The trailing slash is dropped before comparing, so "A/" takes the volume at "A" offline.
  platform::NotificationCenter::defaultCenter().postNotificationName(
      QZN::WZVolumeManagerDidUnmountNotification, nullptr,
      Value::dictionary({{Value(std::string(QZN::WZVolumeManagerDevicePathKey)), Value(a + "/")}}));
  EXPECT_TRUE(volume->isOffline());
  // The observer's block refers to the local `posted` and must not outlive it.
  observer->remove();
  // Also takes the database out of the shared registry, which later tests in the process use.
  db->closeDatabase();
}

// A watch the test steers: the first wait reports the table, the next ones block until
// stop(); `waiting` opens once the watcher waits after its first pass.
class GatedWatch : public platform::MountWatch {
 public:
  // Keeps a reference, so the latch must outlive the watch.
  explicit GatedWatch(std::latch& waiting) : waiting_(waiting) {}
  bool waitForChange() override {
    std::unique_lock<std::mutex> hold(mu_);
    // The first call returns at once, as if the mounts had changed, and so causes one pass over
    // the table.
    if (calls_++ == 0) return true;
    // Reached by the second call, when calls_ goes from 1 to 2. The exact comparison opens the
    // latch once; counting it below zero is not allowed.
    if (calls_ == 2) waiting_.count_down();
    // Gives up the lock while it waits, so stop() can get in. The condition also covers a stop()
    // that came earlier, where the wait ends at once.
    cv_.wait(hold, [&] { return stopped_; });
    return false;
  }
  void stop() override {
    std::lock_guard<std::mutex> hold(mu_);
    // Set under the lock the waiter uses, so the wake-up cannot fall between its check and its
    // sleep.
    stopped_ = true;
    cv_.notify_all();
  }

 private:
  std::latch& waiting_;
  std::mutex mu_;
  std::condition_variable cv_;
  int calls_ = 0;
  bool stopped_ = false;
};

TEST_F(VolumeManagerTest, TheWatcherReportsTheDisksMountedAndIsJoinedAtCleanup) {
  std::string a = mountPoint("A");
  // Has to stand before the manager is made, because the watcher may read the mounts as soon as it
  // starts.
  ScopedMountTable table(ScopedMountTable::line(901, a, "ext4", "/dev/sdz1"), {}, {{"/dev/sdz1", kUuid}});
  std::latch waiting(1);
  Ref<WZVolumeManager> watched = WZVolumeManager::create(std::make_unique<GatedWatch>(waiting));
  // The watcher asks for the next change once it has dealt with the last one, so the disk table is
  // filled when the latch opens.
  waiting.wait();  // the first pass is done
  EXPECT_TRUE(watched->diskWithUUID(kUuid));
  watched->cleanup();
  // One reference is the test's own. A higher count would mean the watcher thread still held the
  // manager after the cleanup.
  EXPECT_EQ(watched->retainCount(), 1u);  // the watcher has ended and let go of it
  EXPECT_TRUE(watched->disks().empty());
  watched->cleanup();  // a second time does nothing
}

}  // namespace

namespace {

// ----- the volume record's relations and class helpers ------------------------------------

TEST(WZVolume, MastersOfTheVolume) {
  LibraryFolder dir;
  libraryfixture::LibraryBuilder builder;
  std::string uuid = builder.makeUuid();
  builder.addRow("WZVolume", {{"uuid", uuid}, {"name", "Disk"}});
  // A second volume and, below, a master with another volume's uuid: neither may show up in the
  // first volume's results.
  builder.addRow("WZVolume", {{"uuid", builder.makeUuid()}, {"name", "Other"}});
  std::vector<std::string> ours = {builder.makeUuid(), builder.makeUuid()};
  for (const std::string& m : ours) builder.addRow("WZMaster", {{"uuid", m}, {"fileVolumeUuid", uuid}});
  builder.addRow("WZMaster", {{"uuid", builder.makeUuid()}, {"fileVolumeUuid", "elsewhere"}});
  ASSERT_TRUE(dir.write(builder));
  auto db = makeRef<QZN::WZDatabase>(dir.path());
  ASSERT_TRUE(db->openDatabaseWithOptions(kReadOnly));

  std::vector<Ref<WZVolume>> volumes = WZVolume::allVolumesFromDatabase(db.get());
  ASSERT_EQ(volumes.size(), 2u);
  // The order of the records is not relied on; the volume is picked by name.
  Ref<WZVolume> volume = volumes[0]->name().stringValue() == "Disk" ? volumes[0] : volumes[1];
  auto masters = volume->masters();
  ASSERT_TRUE(masters);
  // Collected into a set, since the order of the masters does not matter.
  std::set<std::string> found;
  for (const auto& m : *masters) found.insert(m->uuid().stringValue());
  EXPECT_EQ(found, std::set<std::string>(ours.begin(), ours.end()));
  Value uuids = volume->masterUuids();
  // The uuids may come as a set or as an array; the test accepts either and compares the contents.
  ASSERT_TRUE(uuids.setIf() || uuids.arrayIf());
  std::set<std::string> foundUuids;
  if (uuids.setIf())
    for (const Value& u : *uuids.setIf()) foundUuids.insert(u.stringValue());
  else
    for (const Value& u : *uuids.arrayIf()) foundUuids.insert(u.stringValue());
  EXPECT_EQ(foundUuids, found);
  Ref<JVMB_QUILLA::VxRidList> ids = volume->masterIds();
  ASSERT_TRUE(ids);
  // The list holds row ids, so it is checked against modelId and not against the uuids.
  for (const auto& m : *masters) EXPECT_TRUE(ids->isSet(m->modelId()));
  db->closeDatabase();
}

TEST(WZVolume, FirstObjectWithValueAndArraysWithoutAKey) {
  // Builds a dictionary Value with text keys from a short list of pairs.
  auto dict = [](std::initializer_list<std::pair<const char*, Value>> items) {
    platform::ValueDictionary d;
    for (const auto& [k, v] : items) d[Value(std::string(k))] = v;
    return Value::dictionary(std::move(d));
  };
  Value a = dict({{"name", Value(std::string("A"))}});
  Value b = dict({{"name", Value(std::string("B"))}, {"path", Value(std::string("/b"))}});
  Value noName = dict({{"path", Value(std::string("/c"))}});
  // `b` is in the list twice, and `noName` lacks the key that the searches use.
  Value list = Value::array({a, b, noName, b});
  EXPECT_EQ(WZVolume::firstObjectWithValueForKeyInCollection(Value(std::string("B")), "name", list), b);
  EXPECT_EQ(WZVolume::firstObjectWithValueForKeyInCollection(Value(), "name", list), noName);  // nil matches nil
  // No entry has this name, so the result is nil.
  EXPECT_TRUE(WZVolume::firstObjectWithValueForKeyInCollection(Value(std::string("Z")), "name", list).isNil());

  // Keeps the entries that lack the key: `a` is the only one without a path.
  EXPECT_EQ(WZVolume::convertArrayOfDictionariesWithoutObjectForKey(list, std::string("path")),
            (platform::ValueArray{a}));
  // With no key given nothing is filtered out: all four entries stay in order, the repeated one
  // included.
  EXPECT_EQ(WZVolume::convertArrayOfDictionariesWithoutObjectForKey(list, std::nullopt),
            (platform::ValueArray{a, b, noName, b}));
}

}  // namespace
