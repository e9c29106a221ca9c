// Alias records: the byte layout read from records built by hand, writing and reading
// back, damaged records, records of real items, and resolution over injected tables.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/AliasRecord.h"
#include "platform/FileManager.h"
#include "platform/TempDir.h"

namespace {

using platform::AliasRecord;
using platform::Bytes;
using platform::makeHFSUniStr255;
using platform::MountTable;
using platform::stringFromHFSUniStr255;

// A record laid out by hand from the layout's description, independent of the writer.
struct HandRecord {
  Bytes fixed = Bytes(AliasRecord::kFixedSize, 0);
  std::vector<std::pair<uint16_t, Bytes>> items;
  bool end = true;
  std::optional<uint16_t> size;  // the size field, when not the real size

  HandRecord() {
    put16(6, 2);  // version
    setPascal(10, "Backup");
    put32(38, 0xC0000001u);
    put16(42, 0x482B);
    put16(44, 5);
    put32(46, 0x11223344u);
    setPascal(50, "a.jpg");
    put32(114, 0x55667788u);
    put32(118, 0xC0000002u);
    put32(122, 0x4A504547u);  // "JPEG"
    put32(126, 0x41424344u);  // "ABCD"
    put16(130, 0xffff);
    put16(132, 0xffff);
    put16(138, 0x4A48);
  }
  void put16(size_t at, uint16_t v) {
    fixed[at] = static_cast<uint8_t>(v >> 8);
    fixed[at + 1] = static_cast<uint8_t>(v);
  }
  void put32(size_t at, uint32_t v) {
    put16(at, static_cast<uint16_t>(v >> 16));
    put16(at + 2, static_cast<uint16_t>(v));
  }
  void setPascal(size_t at, const std::string& s) {
    fixed[at] = static_cast<uint8_t>(s.size());
    std::copy(s.begin(), s.end(), fixed.begin() + at + 1);
  }
  HandRecord& text(uint16_t tag, const std::string& s) {
    items.emplace_back(tag, Bytes(s.begin(), s.end()));
    return *this;
  }
  HandRecord& unicode(uint16_t tag, const std::u16string& s, std::optional<uint16_t> count = std::nullopt) {
    Bytes b{static_cast<uint8_t>(count.value_or(s.size()) >> 8), static_cast<uint8_t>(count.value_or(s.size()))};
    for (char16_t c : s) {
      b.push_back(static_cast<uint8_t>(c >> 8));
      b.push_back(static_cast<uint8_t>(c));
    }
    items.emplace_back(tag, b);
    return *this;
  }
  Bytes bytes() const {
    Bytes out = fixed;
    auto item = [&out](uint16_t tag, const Bytes& data) {
      out.push_back(static_cast<uint8_t>(tag >> 8));
      out.push_back(static_cast<uint8_t>(tag));
      out.push_back(static_cast<uint8_t>(data.size() >> 8));
      out.push_back(static_cast<uint8_t>(data.size()));
      out.insert(out.end(), data.begin(), data.end());
      if (data.size() % 2) out.push_back(0);
    };
    for (const auto& [tag, data] : items) item(tag, data);
    if (end) item(0xffff, {});
    uint16_t n = size.value_or(static_cast<uint16_t>(out.size()));
    out[4] = static_cast<uint8_t>(n >> 8);
    out[5] = static_cast<uint8_t>(n);
    return out;
  }
};

AliasRecord fullRecord() {
  AliasRecord r;
  r.targetName = makeHFSUniStr255("Été 2009.jpg");
  r.volumeName = makeHFSUniStr255("Disque photo");
  r.volumeMountPoint = "/media/u/Disque photo";
  r.volumeRelativePath = "DCIM/100/Été 2009.jpg";
  r.creatorCode = 0x51554C4Eu;
  r.parentDirID = 77;
  r.nodeID = 0xfffffffeu;
  r.volumeCreateDate = 3000000000u;
  r.targetCreateDate = 0x123456789ABull;  // beyond 32 bits: only the dated item holds it
  r.fileType = 0x4A504547u;
  r.fileCreator = 0x41424344u;
  r.volumeSignature = 0x482B;
  r.volumeType = 5;
  r.volumeAttributes = 0x8000;
  r.filesystemID = 0x4A48;
  r.levelsFrom = 2;
  r.levelsTo = 3;
  return r;
}

TEST(AliasRecordTest, ReadsTheLayoutOfARecordBuiltByHand) {
  // An old record: 8-bit names and the path with ":" only.
  std::optional<AliasRecord> old = AliasRecord::fromBytes(HandRecord().text(2, "Backup:Photos:a.jpg").bytes());
  ASSERT_TRUE(old);
  EXPECT_EQ(stringFromHFSUniStr255(old->volumeName), "Backup");
  EXPECT_EQ(stringFromHFSUniStr255(old->targetName), "a.jpg");
  EXPECT_EQ(old->volumeRelativePath, "Photos/a.jpg");
  EXPECT_EQ(old->volumeMountPoint, "");
  EXPECT_EQ(old->absolutePath(), std::nullopt);
  EXPECT_FALSE(old->isDirectory);
  EXPECT_EQ(old->volumeCreateDate, 0xC0000001u);
  EXPECT_EQ(old->targetCreateDate, 0xC0000002u);
  EXPECT_EQ(old->volumeSignature, 0x482B);
  EXPECT_EQ(old->volumeType, 5);
  EXPECT_EQ(old->parentDirID, 0x11223344u);
  EXPECT_EQ(old->nodeID, 0x55667788u);
  EXPECT_EQ(old->fileType, 0x4A504547u);
  EXPECT_EQ(old->fileCreator, 0x41424344u);
  EXPECT_EQ(old->levelsFrom, -1);
  EXPECT_EQ(old->filesystemID, 0x4A48);

  // A newer one: UTF-16 names and both paths override the 8-bit fields; unknown items skipped.
  HandRecord r;
  r.put16(8, 1);
  r.text(2, "Backup:Other").text(1, "\x01\x02\x03").unicode(14, u"Photos \u00e9t\u00e9");
  r.unicode(15, u"Sauvegarde").text(18, "/Photos été").text(19, "/media/u/Sauvegarde");
  std::optional<AliasRecord> a = AliasRecord::fromBytes(r.bytes());
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->isDirectory);
  EXPECT_EQ(stringFromHFSUniStr255(a->targetName), "Photos été");
  EXPECT_EQ(stringFromHFSUniStr255(a->volumeName), "Sauvegarde");
  EXPECT_EQ(a->volumeRelativePath, "Photos été");
  EXPECT_EQ(a->absolutePath(), "/media/u/Sauvegarde/Photos été");

  // Names with "/" in the old path: read as the path from the root is, without a "/" at
  // either end.
  std::optional<AliasRecord> slashes = AliasRecord::fromBytes(HandRecord().text(2, "Backup:/DCIM:a.jpg/").bytes());
  ASSERT_TRUE(slashes);
  EXPECT_EQ(slashes->volumeRelativePath, "DCIM/a.jpg");

  // The root of a volume.
  std::optional<AliasRecord> root = AliasRecord::fromBytes(HandRecord().text(18, "/").text(19, "/").bytes());
  ASSERT_TRUE(root);
  EXPECT_EQ(root->volumeRelativePath, "");
  EXPECT_EQ(root->absolutePath(), "/");
}

TEST(AliasRecordTest, WritingThenReadingKeepsEveryFieldAndTheBytes) {
  AliasRecord plain;
  plain.targetName = makeHFSUniStr255("a");
  AliasRecord folderAtRoot = fullRecord();
  folderAtRoot.isDirectory = true;
  folderAtRoot.volumeMountPoint = "/";
  folderAtRoot.volumeRelativePath = "";
  AliasRecord longPath = fullRecord();
  longPath.volumeRelativePath = std::string(3000, 'p') + "/" + std::string(200, 'q');
  longPath.targetName = makeHFSUniStr255(std::string(200, 'q'));
  for (const AliasRecord& r : {fullRecord(), plain, folderAtRoot, longPath}) {
    std::optional<Bytes> bytes = r.toBytes();
    ASSERT_TRUE(bytes);
    std::optional<AliasRecord> back = AliasRecord::fromBytes(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, r);
    EXPECT_EQ(back->toBytes(), bytes);
  }
  // Dates within 32 bits also sit in the fixed part, as readers of that part alone see them.
  Bytes bytes = *fullRecord().toBytes();
  EXPECT_EQ((uint32_t{bytes[38]} << 24) | (uint32_t{bytes[39]} << 16) | (uint32_t{bytes[40]} << 8) | bytes[41],
            3000000000u);
  AliasRecord tooLong;
  tooLong.volumeRelativePath = std::string(70000, 'x');
  EXPECT_FALSE(tooLong.toBytes());
}

TEST(AliasRecordTest, DamagedRecordsReadAsNothing) {
  Bytes good = *fullRecord().toBytes();
  ASSERT_TRUE(AliasRecord::fromBytes(good));
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(AliasRecord::fromBytes(std::span(good).first(n))) << "truncated at " << n;
  }
  // Bytes after the record's size belong to no record and are ignored.
  Bytes longer = good;
  longer.push_back(0xAB);
  EXPECT_TRUE(AliasRecord::fromBytes(longer));

  struct Case {
    const char* name;
    std::function<void(HandRecord&)> damage;
  };
  const Case cases[] = {
      {"size past the bytes", [](HandRecord& r) { r.size = static_cast<uint16_t>(r.bytes().size() + 2); }},
      {"size below the fixed part", [](HandRecord& r) { r.size = 149; }},
      {"size cutting an item",
       [](HandRecord& r) {
         r.text(18, "/abcdef");
         r.size = static_cast<uint16_t>(r.bytes().size() - 6);
       }},
      {"version 3", [](HandRecord& r) { r.put16(6, 3); }},
      {"unknown kind", [](HandRecord& r) { r.put16(8, 2); }},
      {"volume name longer than its field", [](HandRecord& r) { r.fixed[10] = 28; }},
      {"target name longer than its field", [](HandRecord& r) { r.fixed[50] = 64; }},
      {"no end item", [](HandRecord& r) { r.end = false; }},
      {"end item with a length",
       [](HandRecord& r) {
         r.items.emplace_back(0xffff, Bytes{0, 0});
       }},
      {"item length past the end",
       [](HandRecord& r) {
         r.end = false;
         r.items.emplace_back(18, Bytes{'/', 'a'});
         r.fixed.insert(r.fixed.end(), {0, 19, 0xff, 0xf0, '/', 'b'});  // raw: tag 19, length 65520
       }},
      {"name count above 255", [](HandRecord& r) { r.unicode(14, std::u16string(256, u'a')); }},
      {"name count past its item", [](HandRecord& r) { r.unicode(15, u"abc", 4); }},
      {"name item without a count", [](HandRecord& r) { r.items.emplace_back(14, Bytes{0}); }},
      {"short date item",
       [](HandRecord& r) {
         r.items.emplace_back(16, Bytes{0, 0, 1, 2});
       }},
      {"NUL in the path", [](HandRecord& r) { r.text(18, std::string("/a\0b", 4)); }},
      {"parent step in the path", [](HandRecord& r) { r.text(18, "/DCIM/../../etc/passwd"); }},
      {"parent step in the mount point", [](HandRecord& r) { r.text(18, "/a").text(19, "/media/../etc"); }},
      {"relative mount point", [](HandRecord& r) { r.text(18, "/a").text(19, "media/u/X"); }},
      {"parent step in the old path", [](HandRecord& r) { r.text(2, "Backup:..:..:etc"); }},
      {"parent step as an empty component of the old path", [](HandRecord& r) { r.text(2, "Backup::DCIM:a.jpg"); }},
      {"empty component inside the old path", [](HandRecord& r) { r.text(2, "Backup:DCIM::a.jpg"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandRecord r;
    c.damage(r);
    EXPECT_FALSE(AliasRecord::fromBytes(r.bytes()));
  }
  // The fixed part alone, no items: no end item.
  EXPECT_FALSE(AliasRecord::fromBytes(HandRecord().fixed));
}

TEST(AliasRecordTest, NameRecordsHoldAtMost255Units) {
  struct Case {
    std::string text;
    uint16_t units;
  };
  std::string face = "\xf0\x9f\x98\x80";  // one character, two units
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {std::string(300, 'a'), 255},
      {std::string(254, 'a') + face + "b", 254},  // the pair would be cut: it goes whole
      {std::string(253, 'a') + face + "b", 255},
  };
  for (const Case& c : cases) {
    platform::HFSUniStr255 name = makeHFSUniStr255(c.text);
    EXPECT_EQ(name.length, c.units);
    EXPECT_EQ(stringFromHFSUniStr255(name), c.text.substr(0, stringFromHFSUniStr255(name).size()));
  }
  platform::HFSUniStr255 overlong = makeHFSUniStr255(std::string(255, 'z'));
  overlong.length = 0xffff;  // the length field says more than the record holds
  EXPECT_EQ(stringFromHFSUniStr255(overlong), std::string(255, 'z'));
}

class AliasResolutionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = platform::FileManager::defaultManager().resolvingSymlinksInPath(dir_.path());
    std::filesystem::create_directories(base_ + "/mnt/B/DCIM");
    std::filesystem::create_directories(base_ + "/mnt/C/DCIM");
    std::ofstream(base_ + "/mnt/C/DCIM/a.jpg") << "x";
  }
  // A table of mounts, each "mount-point fs-type source root"; labels by source.
  MountTable table(const std::vector<std::array<std::string, 4>>& mounts) const {
    std::string text;
    int id = 10;
    for (const auto& m : mounts) {
      text += std::to_string(id) + " 1 4090:" + std::to_string(id) + " " + m[3] + " " + m[0] + " rw - " + m[1] + " " +
              m[2] + " rw\n";
      ++id;
    }
    return MountTable::fromText(text, [](const MountTable::Mount& m, const char* tag) -> std::optional<std::string> {
      if (std::string(tag) != "LABEL") return std::nullopt;
      if (m.source.starts_with("/dev/stick")) return "STICK";
      return std::nullopt;
    });
  }
  AliasRecord moved() const {
    AliasRecord r;
    r.volumeName = makeHFSUniStr255("STICK");
    r.volumeMountPoint = "/media/gone/STICK";
    r.volumeRelativePath = "DCIM/a.jpg";
    return r;
  }
  TempDir dir_;
  std::string base_;
};

TEST_F(AliasResolutionTest, AbsolutePathThenSameNamedLocalVolumesElseNothing) {
  std::string b = base_ + "/mnt/B", c = base_ + "/mnt/C";
  AliasRecord there = moved();
  there.volumeMountPoint = c;
  AliasRecord noPath = moved();
  noPath.volumeRelativePath.reset();
  AliasRecord volumeRoot = moved();
  volumeRoot.volumeRelativePath = "";
  AliasRecord otherName = moved();
  otherName.volumeName = makeHFSUniStr255("OTHER");
  struct Case {
    const char* name;
    AliasRecord record;
    std::vector<std::array<std::string, 4>> mounts;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"at its absolute path", there, {}, c + "/DCIM/a.jpg"},
      {"moved to a volume of its name", moved(), {{c, "vfat", "/dev/stick1", "/"}}, c + "/DCIM/a.jpg"},
      {"the first same-named volume without it is passed",
       moved(),
       {{b, "vfat", "/dev/stick1", "/"}, {c, "vfat", "/dev/stick2", "/"}},
       c + "/DCIM/a.jpg"},
      {"the volume's root", volumeRoot, {{c, "vfat", "/dev/stick1", "/"}}, c},
      {"a volume of another name", moved(), {{c, "vfat", "/dev/sdz1", "/"}}, std::nullopt},
      {"a record of another name", otherName, {{c, "vfat", "/dev/stick1", "/"}}, std::nullopt},
      {"no local volume: memory", moved(), {{c, "tmpfs", "/dev/stick1", "/"}}, std::nullopt},
      {"no local volume: a bind", moved(), {{c, "vfat", "/dev/stick1", "/sub"}}, std::nullopt},
      {"only where it is missing", moved(), {{b, "vfat", "/dev/stick1", "/"}}, std::nullopt},
      {"a record without a path", noPath, {{c, "vfat", "/dev/stick1", "/"}}, std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.record.resolve(table(k.mounts)), k.expected);
  }
}

TEST_F(AliasResolutionTest, RecordsOfRealItemsAndTheirStart) {
  std::string c = base_ + "/mnt/C";
  std::filesystem::create_directory_symlink(c + "/DCIM", base_ + "/link");
  std::filesystem::create_directories(c + "/DCIM/sub");
  MountTable t = table({{base_, "ext4", "/dev/sda1", "/"}, {c, "vfat", "/dev/stick1", "/"}});

  std::optional<AliasRecord> file = AliasRecord::forItemAtPath(base_ + "/link/a.jpg", t);
  ASSERT_TRUE(file);
  EXPECT_EQ(stringFromHFSUniStr255(file->targetName), "a.jpg");
  EXPECT_EQ(stringFromHFSUniStr255(file->volumeName), "STICK");
  EXPECT_EQ(file->volumeMountPoint, c);
  EXPECT_EQ(file->volumeRelativePath, "DCIM/a.jpg");
  EXPECT_FALSE(file->isDirectory);
  struct stat st;
  ASSERT_EQ(::stat((c + "/DCIM/a.jpg").c_str(), &st), 0);
  EXPECT_EQ(file->nodeID, static_cast<uint32_t>(st.st_ino));
  EXPECT_EQ(file->levelsFrom, -1);
  EXPECT_EQ(AliasRecord::fromBytes(*file->toBytes()), file);

  std::optional<AliasRecord> root = AliasRecord::forItemAtPath(c, t);
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->isDirectory);
  EXPECT_EQ(stringFromHFSUniStr255(root->targetName), "STICK");  // a volume's root is named by its volume
  EXPECT_EQ(root->volumeRelativePath, "");

  std::string start = c + "/DCIM/sub";
  std::optional<AliasRecord> relative = AliasRecord::forItemAtPath(c + "/DCIM/a.jpg", t, &start);
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->levelsFrom, 1);
  EXPECT_EQ(relative->levelsTo, 1);
  // Moved with its start: found from the start though its volume and path are gone.
  std::filesystem::rename(c + "/DCIM", base_ + "/moved");
  std::string newStart = base_ + "/moved/sub";
  EXPECT_EQ(relative->resolve(t, &newStart), base_ + "/moved/a.jpg");
  EXPECT_EQ(relative->resolve(t), std::nullopt);

  std::string missingStart = base_ + "/none";
  EXPECT_FALSE(AliasRecord::forItemAtPath(base_ + "/moved/a.jpg", t, &missingStart));
  EXPECT_FALSE(AliasRecord::forItemAtPath(base_ + "/missing", t));
  EXPECT_FALSE(AliasRecord::forItemAtPath("", t));
  EXPECT_FALSE(AliasRecord::forItemAtPath("relative", t));
  EXPECT_FALSE(AliasRecord::forItemAtPath(base_ + "/moved/a.jpg", MountTable()));  // on no volume
}

}  // namespace
