// The volume record: matching against mounted volumes, online state, paths, kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/database/WZVolume.h"
#include "library/model/WZVolumeCache.h"

namespace {

using platform::makeRef;
using platform::Ref;
using platform::Value;
using QZN::WZVolume;

// A volume over a cache of its own, with no database.
class CachedVolume : public WZVolume {
 public:
  // Public, so that a test can store a path behind the volume's back or look at what the volume
  // stored and cleared.
  Ref<QZN::WZVolumeCache> cache = makeRef<QZN::WZVolumeCache>(nullptr);

 protected:
  // The volume reaches its cache through this virtual call, so two volumes in one test never see
  // each other's sets or paths.
  Ref<QZN::WZVolumeCache> volumeCache() const override { return cache; }
};

// Sets the fields through the cache setters. Every volume made here has the uuid "vol-uuid", which
// is the key the path test uses to look into the cache; tests tell volumes apart by disk uuid and
// name.
Ref<CachedVolume> volume(Value diskUuid, Value name, bool offline = true) {
  auto v = makeRef<CachedVolume>();
  v->cacheUuid(Value(std::string("vol-uuid")));
  v->cacheDiskUuid(diskUuid);
  v->cacheName(name);
  v->cacheIsOffline(offline);
  return v;
}

// Builds one entry of the array that updateStatus reads. A nil disk uuid leaves the key out of the
// dictionary instead of storing nil under it.
Value mounted(Value diskUuid, const std::string& name) {
  platform::ValueDictionary items{{Value(std::string("name")), Value(name)}};
  if (!diskUuid.isNil()) items[Value(std::string("diskUuid"))] = diskUuid;
  return Value::dictionary(std::move(items));
}

TEST(WZVolume, UpdateStatusMatchesByDiskUuidElseByNameAmongRecordsWithout) {
  const Value x(std::string("X")), y(std::string("Y")), none;
  struct Case {
    const char* what;
    Value diskUuid;
    std::vector<Value> records;
    bool online;
    size_t left;  // records left in the array
  } cases[] = {
      {"uuid match", x, {mounted(y, "Disk"), mounted(x, "Other")}, true, 1},
      {"name match among records without uuid", x, {mounted(none, "Disk")}, true, 0},
      {"same name, other uuid", x, {mounted(y, "Disk")}, false, 1},
      {"no uuid never matches a record with one", none, {mounted(y, "Disk")}, false, 1},
      {"no uuid, name match", none, {mounted(y, "Disk"), mounted(none, "Disk")}, true, 1},
      {"nothing mounted", x, {}, false, 0},
  };
  // The cases are taken by non-const reference because updateStatus edits the array: a match takes
  // one record out. The first case goes in with two records and ends with one.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto v = volume(c.diskUuid, Value(std::string("Disk")), !c.online);
    // volume() has just set the expected state, so without this flip a call that changed nothing
    // would pass.
    v->cacheIsOffline(c.online);  // start in the other state
    v->updateStatus(c.records);
    EXPECT_EQ(v->isOnline(), c.online);
    EXPECT_EQ(c.records.size(), c.left);
  }
}

TEST(WZVolume, TwoVolumesOfOneNameTakeOneRecord) {
  std::vector<Value> records{mounted(Value(), "Disk")};
  auto first = volume(Value(), Value(std::string("Disk")));
  // Starts online, so that going offline is a visible change: the first volume has taken the
  // record and this one finds an empty array.
  auto second = volume(Value(), Value(std::string("Disk")), false);
  first->updateStatus(records);
  second->updateStatus(records);
  EXPECT_TRUE(first->isOnline());
  EXPECT_FALSE(second->isOnline());
  EXPECT_TRUE(records.empty());
}

TEST(WZVolume, OnlyAChangedOnlineStateClearsTheCachedSets) {
  auto v = volume(Value(), Value(std::string("Disk")), true);
  // With no database the cache fetches nothing: nil the first time, then the stored empty set.
  EXPECT_FALSE(v->cache->volumesOffline(true));
  // The later checks mean something only if a set is stored by now, hence the assertion that stops
  // the test.
  ASSERT_TRUE(v->cache->volumesOffline(true));
  v->setIsOffline(true);  // unchanged
  EXPECT_TRUE(v->cache->volumesOffline(true)) << "an unchanged state cleared the sets";
  v->setIsOffline(false);
  EXPECT_TRUE(v->isOnline());
  // Nil means that nothing was stored, as on the very first read.
  EXPECT_FALSE(v->cache->volumesOffline(true)) << "a changed state kept the sets";
}

TEST(WZVolume, PathIsAskedOnceAndAbsolutePathNeedsAPath) {
  auto v = volume(Value(), Value(std::string("Disk")), false);
  EXPECT_TRUE(v->path().isNil());
  // Goes to the cache directly. The volume has already kept its nil answer from the read above and
  // does not look again.
  v->cache->setVolumePathForUuid("/media/disk", "vol-uuid");
  EXPECT_TRUE(v->path().isNil());                                   // the absence is remembered
  EXPECT_TRUE(v->absolutePathFromRelativePath("a/b.jpg").isNil());  // online, but no path
  // Replaces the remembered absence and also writes the path to the cache under the volume's uuid.
  v->setPath(Value(std::string("/media/other")));
  EXPECT_EQ(v->path().stringValue(), "/media/other");
  EXPECT_EQ(v->cache->volumePathForUuid("vol-uuid"), "/media/other");
  EXPECT_EQ(v->absolutePathFromRelativePath("a/b.jpg").stringValue(), "/media/other/a/b.jpg");
  // Unmounting undoes three things together: the online state, the volume's own path and the cache
  // entry.
  v->didUnmount();
  EXPECT_TRUE(v->isOffline());
  EXPECT_TRUE(v->path().isNil());
  EXPECT_EQ(v->cache->volumePathForUuid("vol-uuid"), std::nullopt);
}

TEST(WZVolume, FileSystemKinds) {
  struct Case {
    const char* type;
    bool plain, vault, exportOnly;
  } cases[] = {
      {"msdos", false, false, false}, {"vfat", false, false, false}, {"smbfs", false, true, false},
      {"cifs", false, true, false},   {"nfs", false, true, true},    {"ext4", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // The three columns are the answers for no flag, the first flag alone and the second flag
    // alone. For example, "nfs" is refused without a flag and accepted with either, while "smbfs"
    // needs the first.
    EXPECT_EQ(WZVolume::supportedFileSystemType(c.type, false, false), c.plain);
    EXPECT_EQ(WZVolume::supportedFileSystemType(c.type, true, false), c.vault);
    EXPECT_EQ(WZVolume::supportedFileSystemType(c.type, false, true), c.exportOnly);
  }
}

TEST(WZVolume, DescriptionAndInfoRecord) {
  auto v = volume(Value(), Value(std::string("Disk")));
  std::string text = v->description();
  EXPECT_NE(text.find("name: Disk diskUuid: (null) isOffline: Yes"), std::string::npos) << text;
  Value info = v->infoRecord();
  ASSERT_TRUE(info.isDictionary());
  EXPECT_EQ(info.dictionaryValue().size(), 2u);  // name and uuid only
}

}  // namespace
