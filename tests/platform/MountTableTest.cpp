// The mount table: parsing the kernel's text, the local-volume filter, the volume of a
// path, names and the trash folders of a volume; the watch for changes of the table.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <thread>

#include "platform/FileManager.h"
#include "platform/MountTable.h"
#include "platform/MountWatch.h"
#include "platform/ScopedEnv.h"
#include "platform/TempDir.h"

namespace {

using platform::MountTable;

// Builds one mount line in the kernel's field order, ending in a newline so that calls joined with
// + form a whole table. line("/b", "xfs", "/dev/sdb") gives "100 1 4090:1 / /b rw,relatime
// shared:1 - xfs /dev/sdb rw". Nothing is escaped here, so a blank in an argument would shift the
// fields after it. Calls that leave out the id all share 100; pass ids where a test tells mounts
// apart by them.
std::string line(const std::string& mountPoint, const std::string& fsType, const std::string& source,
                 const std::string& root = "/", const std::string& device = "4090:1", int id = 100) {
  return std::to_string(id) + " 1 " + device + " " + root + " " + mountPoint + " rw,relatime shared:1 - " + fsType +
         " " + source + " rw\n";
}

TEST(MountTableTest, ParsesLinesAndSkipsMalformedOnes) {
  struct Case {
    const char* text;
    const char* mountPoint;
    const char* root;
    const char* fsType;
    const char* source;
    unsigned major, minor;
    bool readOnly;
  };
  // The doubled backslashes are C++ escapes, so the parser sees \040 and the like. Octal 040, 011,
  // 012 and 134 are blank, tab, newline and backslash. "\04" has only two digits and stays as
  // written. The last row's three escapes are the bytes E2 82 AC, one UTF-8 character, so decoding
  // must work byte by byte.
  const Case cases[] = {
      {"32 2 254:0 / / rw,relatime - ext4 /dev/vda rw,discard", "/", "/", "ext4", "/dev/vda", 254, 0, false},
      // Escaped blank, tab, newline and backslash in the mount point; octal escapes only.
      {"40 32 8:17 / /media/u/My\\040Disk\\011x\\012y\\134z rw - vfat /dev/sdb1 rw", "/media/u/My Disk\tx\ny\\z", "/",
       "vfat", "/dev/sdb1", 8, 17, false},
      {"41 32 8:18 / /media/a\\04 rw - vfat /dev/sdb2 rw", "/media/a\\04", "/", "vfat", "/dev/sdb2", 8, 18, false},
      // Optional fields before the separator; read-only by the mount's or the superblock's options.
      {"50 32 8:1 /photos /srv/p ro,nosuid shared:3 master:1 - ext4 /dev/sda1 rw", "/srv/p", "/photos", "ext4",
       "/dev/sda1", 8, 1, true},
      {"51 32 7:0 / /snap/x rw - squashfs /dev/loop0 ro,errors=continue", "/snap/x", "/", "squashfs", "/dev/loop0", 7,
       0, true},
      {"52 32 0:45 / /run/user/1000 rw,nosuid - tmpfs tmpfs rw,size=1k", "/run/user/1000", "/", "tmpfs", "tmpfs", 0, 45,
       false},
      {"53 32 0:46 / /mnt/\\342\\202\\254 rw - ext4 /dev/sdc1 rw", "/mnt/\xe2\x82\xac", "/", "ext4", "/dev/sdc1", 0, 46,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A single line without a closing newline must parse too, as the last line of a text may lack
    // one.
    MountTable table = MountTable::fromText(c.text);
    ASSERT_EQ(table.mounts().size(), 1u);
    const MountTable::Mount& m = table.mounts()[0];
    EXPECT_EQ(m.mountPoint, c.mountPoint);
    EXPECT_EQ(m.root, c.root);
    EXPECT_EQ(m.fsType, c.fsType);
    EXPECT_EQ(m.source, c.source);
    EXPECT_EQ(m.major, c.major);
    EXPECT_EQ(m.minor, c.minor);
    EXPECT_EQ(m.readOnly, c.readOnly);
  }
  // Each text departs from a valid line in one respect, and a line that fails is dropped whole,
  // not returned with default fields. The empty text stands for a table without mounts.
  const char* malformed[] = {
      "",
      "32 2 254:0 / / rw,relatime ext4 /dev/vda rw",  // no separator
      "32 2 254:0 / / rw - ext4",                     // no source
      "x 2 254:0 / / rw - ext4 /dev/vda rw",          // bad id
      "32 2 254 / / rw - ext4 /dev/vda rw",           // no minor
      "32 2 254:0 / relative rw - ext4 /dev/vda rw",
      "32 2 254:0 / /a\\000b rw - ext4 /dev/vda rw",  // NUL in the mount point
      "32 2 / / rw - ext4 /dev/vda rw",
  };
  for (const char* text : malformed) EXPECT_TRUE(MountTable::fromText(text).mounts().empty()) << text;
  // Good lines around a bad one still parse.
  MountTable table = MountTable::fromText(line("/", "ext4", "/dev/sda1") + "garbage\n" + line("/b", "xfs", "/dev/sdb"));
  // ASSERT rather than EXPECT: it leaves the test on a wrong size, before the index below could
  // run past the end.
  ASSERT_EQ(table.mounts().size(), 2u);
  EXPECT_EQ(table.mounts()[1].mountPoint, "/b");
}

TEST(MountTableTest, LocalVolumesAreDiskFileSystemsOnBlockDevicesWithTheirOwnRoot) {
  struct Case {
    const char* fsType;
    const char* source;
    const char* root;
    bool local;
  };
  // Type, source and root must all fit: the same ext4 type is refused once for its root and once
  // for its source, and squashfs is refused although its source is under /dev.
  const Case cases[] = {
      {"ext4", "/dev/sda1", "/", true},
      {"vfat", "/dev/sdb1", "/", true},
      {"btrfs", "/dev/nvme0n1p2", "/", true},
      {"exfat", "/dev/mmcblk0p1", "/", true},
      {"xfs", "/dev/mapper/vg-home", "/", true},
      {"ext4", "/dev/sda1", "/photos", false},  // a bind of a subtree
      {"tmpfs", "tmpfs", "/", false},
      {"proc", "proc", "/", false},
      {"overlay", "overlay", "/", false},
      {"squashfs", "/dev/loop0", "/", false},
      {"fuseblk", "/dev/sdc1", "/", false},
      {"fuse.sshfs", "u@host:/x", "/", false},
      {"nfs4", "server:/export", "/", false},
      {"cifs", "//server/share", "/", false},
      {"ext4", "rootfs", "/", false},  // no block device named
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fsType) + " " + c.source + " " + c.root);
    // Filled by hand, without the parser, so a failure here points at the filter alone. Only the
    // three fields the cases vary are set.
    MountTable::Mount m;
    m.fsType = c.fsType;
    m.source = c.source;
    m.root = c.root;
    EXPECT_EQ(m.isLocalVolume(), c.local);
  }
  MountTable table = MountTable::fromText(line("/", "ext4", "/dev/sda1") + line("/run", "tmpfs", "tmpfs") +
                                          line("/media/u/X", "vfat", "/dev/sdb1"));
  // The tmpfs mount in the middle is left out, and the rest keep the order of the table.
  std::vector<MountTable::Mount> local = table.localVolumes();
  ASSERT_EQ(local.size(), 2u);
  EXPECT_EQ(local[0].mountPoint, "/");
  EXPECT_EQ(local[1].mountPoint, "/media/u/X");
}

// The lookup works on path text and needs none of these folders to exist. Of the mounts that hold
// the path, one on the given device wins; without such a match the longest mount point does.
// "/media/u/X2/a.jpg" is held by mounts 1 and 3: device 8:1 picks 1, while 8:33, 9:9 or no device
// pick 3.
TEST(MountTableTest, VolumeOfAPathIsTheLongestHoldingMountPreferringItsDevice) {
  MountTable table = MountTable::fromText(line("/", "ext4", "/dev/sda1", "/", "8:1", 1) +
                                          line("/media/u/X", "vfat", "/dev/sdb1", "/", "8:17", 2) +
                                          line("/media/u/X2", "vfat", "/dev/sdc1", "/", "8:33", 3) +
                                          // Mounted over the first X: the later mount hides the earlier one.
                                          line("/media/u/X", "exfat", "/dev/sdd1", "/", "8:49", 4));
  struct Case {
    const char* path;
    std::optional<dev_t> device;
    uint64_t mountId;
  };
  const Case cases[] = {
      {"/media/u/X/DCIM/a.jpg", std::nullopt, 4},
      {"/media/u/X", std::nullopt, 4},
      {"/media/u/X2/a.jpg", std::nullopt, 3},
      {"/media/u/Xa/b", std::nullopt, 1},  // only on a component boundary
      {"/home/u", std::nullopt, 1},
      {"/", std::nullopt, 1},
      // On the device of "/": the root mount, though a longer one holds the path.
      {"/media/u/X2/a.jpg", makedev(8, 1), 1},
      {"/media/u/X2/a.jpg", makedev(8, 33), 3},
      // A device no holding mount has: the longest.
      {"/media/u/X2/a.jpg", makedev(9, 9), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const MountTable::Mount* m = table.mountForRealPath(c.path, c.device);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mountId, c.mountId);
  }
  EXPECT_EQ(table.mountForRealPath("relative/a", std::nullopt), nullptr);
  EXPECT_EQ(table.mountForRealPath("", std::nullopt), nullptr);
  EXPECT_EQ(MountTable().mountForRealPath("/a", std::nullopt), nullptr);
  EXPECT_EQ(table.mountForPath(""), nullptr);
  // Unlike the lookup by real path, this one needs a path that exists: by its text alone, "/"
  // would hold this one.
  EXPECT_EQ(table.mountForPath("/no/such/path/here"), nullptr);
}

TEST(MountTableTest, NamesComeFromTheLabelElseTheMountPoint) {
  // Stands in for reading the devices. The root's source gets no answer for either tag, and
  // /dev/sdc1 answers only LABEL, with an empty string, which must count as no label.
  auto lookup = [](const MountTable::Mount& m, const char* tag) -> std::optional<std::string> {
    if (m.source == "/dev/sdb1") return std::string(tag) == "LABEL" ? "STICK" : "1234-ABCD";
    if (m.source == "/dev/sdc1" && std::string(tag) == "LABEL") return std::string();  // an empty label
    return std::nullopt;
  };
  MountTable table = MountTable::fromText(
      line("/", "ext4", "/dev/sda1") + line("/media/u/X", "vfat", "/dev/sdb1") + line("/mnt/data", "ext4", "/dev/sdc1"),
      lookup);
  const auto& m = table.mounts();
  // With no label the name is the last component of the mount point, as "data" for "/mnt/data";
  // "/" has none and is shown as it is.
  EXPECT_EQ(table.volumeName(m[0]), "/");
  EXPECT_EQ(table.volumeName(m[1]), "STICK");
  EXPECT_EQ(table.volumeName(m[2]), "data");
  EXPECT_EQ(table.volumeUuid(m[1]), "1234-ABCD");
  EXPECT_EQ(table.volumeUuid(m[2]), std::nullopt);
}

TEST(MountTableTest, SuperblockTagsAreReadFromTheFileSystemFound) {
  // The smallest superblock of a second-extended file system: magic, revision, UUID, label.
  TempDir dir;
  std::string image = dir.at("disk.img"), blank = dir.at("blank.img");
  std::vector<char> bytes(65536, 0);
  // The superblock starts 1024 bytes into the image; the offsets added to it below count from
  // there.
  const int sb = 1024;
  // The magic 0xEF53 is stored low byte first, hence 53 before EF.
  bytes[sb + 56] = '\x53';
  bytes[sb + 57] = '\xEF';
  bytes[sb + 76] = 1;
  const unsigned char uuid[16] = {0x0d, 0x3f, 0x5c, 0x1e, 0x11, 0x11, 0x42, 0x22,
                                  0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66};
  std::copy(std::begin(uuid), std::end(uuid), bytes.begin() + sb + 104);
  std::string label = "PHOTOS";
  // The label is copied without a terminator; the zeros the buffer was filled with end it.
  std::copy(label.begin(), label.end(), bytes.begin() + sb + 120);
  // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
  // before superblockTag opens it.
  std::ofstream(image, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::ofstream(blank, std::ios::binary).write(std::string(65536, '\0').data(), 65536);
  EXPECT_EQ(MountTable::superblockTag(image, "LABEL"), "PHOTOS");
  EXPECT_EQ(MountTable::superblockTag(image, "UUID"), "0d3f5c1e-1111-4222-8333-444455556666");
  EXPECT_EQ(MountTable::superblockTag(blank, "LABEL"), std::nullopt);
  EXPECT_EQ(MountTable::superblockTag(dir.at("missing.img"), "LABEL"), std::nullopt);
  // Without a lookup, a mount whose source is no block device of its number has no label.
  MountTable table = MountTable::fromText(line(dir.at("mnt"), "ext2", image));
  // The image does carry the label PHOTOS, so "mnt" shows that the tags of a plain file are not
  // used for a mount.
  EXPECT_EQ(table.volumeName(table.mounts()[0]), "mnt");
  EXPECT_EQ(table.volumeUuid(table.mounts()[0]), std::nullopt);
}

TEST(MountTableTest, CurrentReadsTheInjectedTextAndLookupUntilRestored) {
  // Text source and tag lookup are shared by the whole process. The setters hand back the previous
  // function, which must be put back before the real table is read below and before other tests
  // run.
  auto previousText =
      MountTable::setTextSource([] { return std::optional<std::string>(line("/media/u/X", "vfat", "/dev/sdb1")); });
  auto previousLookup = MountTable::setTagLookup(
      [](const MountTable::Mount&, const char*) { return std::optional<std::string>("LABELLED"); });
  MountTable injected = MountTable::current();
  ASSERT_EQ(injected.mounts().size(), 1u);
  EXPECT_EQ(injected.volumeName(injected.mounts()[0]), "LABELLED");
  MountTable::setTextSource([] { return std::optional<std::string>(); });
  EXPECT_TRUE(MountTable::current().mounts().empty());  // unreadable: empty
  MountTable::setTextSource(previousText);
  MountTable::setTagLookup(previousLookup);

  // The process's own table holds "/" and the mount of a real folder on its device.
  MountTable own = MountTable::current();
  TempDir dir;
  const MountTable::Mount* m = own.mountForPath(dir.path());
  ASSERT_NE(m, nullptr);
  struct stat st;
  ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
  // The mount point is compared with the resolved path, since the temporary folder may itself be
  // reached through a symlink.
  std::string real = platform::FileManager::defaultManager().resolvingSymlinksInPath(dir.path());
  // "/" needs its own test: with the slash added it would become "//", which no resolved path
  // starts with. The slash keeps "/a" from matching "/ab".
  EXPECT_TRUE(m->mountPoint == "/" || real.starts_with(m->mountPoint + "/")) << m->mountPoint;
}

TEST(MountTableTest, TrashFoldersOfAVolumeFollowTheDesktopTrashRules) {
  TempDir dir;
  auto real = [](const std::string& p) { return platform::FileManager::defaultManager().resolvingSymlinksInPath(p); };
  // Resolved first, so that the mount points in the table and the paths expected back have the
  // same spelling.
  std::string base = real(dir.path()), vol = base + "/vol", other = base + "/other", uid = std::to_string(::getuid());
  std::string homeTrash = base + "/home/.local/share/Trash";
  std::filesystem::create_directories(homeTrash + "/files");
  std::filesystem::create_directories(vol + "/.Trash/" + uid);
  std::filesystem::create_directories(vol + "/.Trash-" + uid);
  std::filesystem::create_directories(other);
  std::filesystem::create_symlink(vol, other + "/.Trash");  // a linked ".Trash" does not count
  std::filesystem::create_directories(other + "/.Trash-" + std::to_string(::getuid() + 1));  // another user's
  ScopedEnv dataHome("XDG_DATA_HOME", (base + "/home/.local/share").c_str());
  // The volumes are plain folders inside one temporary folder; only this table presents them as
  // separate mounts. The home trash lies under base but not under vol or other, so it belongs to
  // the first mount alone.
  MountTable table = MountTable::fromText(line(base, "ext4", "/dev/sda1", "/", "4090:1", 1) +
                                          line(vol, "vfat", "/dev/sdb1", "/", "4090:2", 2) +
                                          line(other, "vfat", "/dev/sdc1", "/", "4090:3", 3));
  EXPECT_EQ(table.trashFolders(table.mounts()[0]), std::vector<std::string>{homeTrash});
  // The order counts: the user's folder inside the shared ".Trash" comes before ".Trash-" with the
  // user id.
  EXPECT_EQ(table.trashFolders(table.mounts()[1]),
            (std::vector<std::string>{vol + "/.Trash/" + uid, vol + "/.Trash-" + uid}));
  EXPECT_TRUE(table.trashFolders(table.mounts()[2]).empty());
  // Without XDG_DATA_HOME the home trash is under the home folder's ".local/share".
  ScopedEnv noDataHome("XDG_DATA_HOME", nullptr);
  // HOME plus ".local/share" leads to the same folder as before, so the expected list does not
  // change.
  ScopedEnv home("HOME", (base + "/home").c_str());
  EXPECT_EQ(table.trashFolders(table.mounts()[0]), std::vector<std::string>{homeTrash});
}

}  // namespace

namespace {

TEST(MountWatchTest, FirstWaitEndsAtOnceAndStopEndsTheNext) {
  platform::MountWatch watch;
  EXPECT_TRUE(watch.waitForChange());  // the table to start with
  std::latch waiting(1);
  // Starts as true, so a false at the end can only come from the waiter's call.
  bool answer = true;
  std::thread waiter([&] {
    waiting.count_down();
    answer = watch.waitForChange();
  });
  // Only ensures that the thread is running: it counts down before it calls waitForChange, so stop
  // may still come first.
  waiting.wait();
  watch.stop();  // before or during the wait: it ends either way
  // The join must come before answer is read, or the two threads would race on it. It also keeps
  // the locals captured by reference alive until the thread is done.
  waiter.join();
  EXPECT_FALSE(answer);
  EXPECT_FALSE(watch.waitForChange());  // stopped for good
}

}  // namespace
