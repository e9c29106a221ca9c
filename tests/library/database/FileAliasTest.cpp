// File aliases: creating, the keyed archive form, resolution when volumes move, damaged
// records, the trash rule and the description.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "library/LibraryTestSupport.h"
#include "library/database/FileAlias.h"
#include "library/database/MountTableTestSupport.h"
#include "platform/AliasRecord.h"
#include "platform/Class.h"
#include "platform/FileManager.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/Log.h"
#include "platform/ScopedEnv.h"
#include "store/StoreTestSupport.h"

namespace QZN {
// An alias archived under another class name, which readers of aliases must refuse.
class OtherAlias : public FileAlias {
  // Gives the subclass a staticClass() of its own, so the archive test can register an encoder for
  // it under a class name other than FileAlias.
  QUILLAN_CLASS
 public:
  using FileAlias::FileAlias;
};
QUILLAN_DEFINE_CLASS(OtherAlias, FileAlias, nullptr, nullptr)
}  // namespace QZN

namespace {

using librarytest::ScopedMountTable;
using platform::Bytes;
using platform::Ref;
using platform::Value;
using QZN::FileAlias;
using std::nullopt;
using std::optional;
using std::string;

// Resolved paths come back without symbolic links, so the temp folder is resolved once up front; a
// linked temp folder would otherwise make every comparison with an expected path fail.
string realPath(const string& p) { return platform::FileManager::defaultManager().resolvingSymlinksInPath(p); }

// Makes the missing parent folders first, because an ofstream creates the file but not the folders
// above it.
void writeFile(const string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "x";
}

using librarytest::LogCapture;

class FileAliasTest : public ::testing::Test {
 protected:
  // The target has to exist and the stick has to be mounted before a test makes an alias, since
  // the record takes up both the file and the name of its volume.
  void SetUp() override {
    base_ = realPath(dir_.path());
    file_ = base_ + "/vol/DCIM/a.jpg";
    writeFile(file_);
    mount(base_ + "/vol", "STICK");
  }
  // The temp folder's volume is "/", with one stick mounted at `stick`.
  void mount(const string& stick, const string& label) {
    // The old table must go before the new one is installed. Its destructor puts back the sources
    // it found, so if it ran later it would take the new table out again.
    table_.reset();
    // Labels are looked up by device, so `label` names the stick through /dev/sdb1, while "/" has
    // none. A path below `stick` belongs to the stick because the longest mount point that holds
    // it wins.
    table_.emplace(
        ScopedMountTable::line(1, "/", "ext4", "/dev/sda1") + ScopedMountTable::line(2, stick, "vfat", "/dev/sdb1"),
        std::map<string, string>{{"/dev/sdb1", label}});
  }
  // A refused archive is recorded as a test failure and answered with empty bytes, so the caller
  // can go on without an optional to check.
  static Bytes archive(const Ref<FileAlias>& alias) {
    std::optional<Bytes> data = platform::KeyedArchiver::archivedDataWithRootObject(Value(alias));
    EXPECT_TRUE(data);
    return data.value_or(Bytes());
  }
  // Registers the alias decoder before each read, so no test depends on another having run first.
  // The answer is null when the root does not decode to a FileAlias.
  static Ref<FileAlias> unarchive(const Bytes& data) {
    FileAlias::registerArchiving();
    return platform::KeyedUnarchiver::unarchiveTopLevelObject(data).root.objectAs<FileAlias>();
  }

  storetest::TempDir dir_;
  string base_, file_;
  // Declared after dir_ and therefore destroyed before it: the process's own mount table is back
  // before the temp folder goes.
  optional<ScopedMountTable> table_;
};

TEST_F(FileAliasTest, CreatingNeedsAnExistingTargetOfMoreThanOneCharacter) {
  // "/" does exist and is refused for its length alone; the last two paths are long enough but
  // name nothing, one absolute and one relative.
  for (const string& path : {string("/"), string(""), string("x"), base_ + "/vol/missing.jpg", string("no/such")}) {
    EXPECT_FALSE(FileAlias::createWithPath(path)) << path;
  }
  std::filesystem::create_symlink(base_ + "/vol/DCIM", base_ + "/link");
  // The plain path, one through a linked folder and one with "//" and "." all name the same file,
  // and each alias resolves to the one clean spelling.
  for (const string& path : {file_, base_ + "/link/a.jpg", base_ + "//vol/./DCIM/a.jpg"}) {
    Ref<FileAlias> alias = FileAlias::createWithPath(path);
    ASSERT_TRUE(alias) << path;
    EXPECT_EQ(alias->resolvePath(), file_);
  }

  // The start with the path appended as a component; the record is made without the start.
  Ref<FileAlias> relative = FileAlias::createWithPathRelativeTo("a.jpg", base_ + "/vol/DCIM");
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->resolvePath(), file_);
  EXPECT_EQ(platform::AliasRecord::fromBytes(*relative->aliasRecord())->levelsFrom, -1);
  EXPECT_FALSE(FileAlias::createWithPathRelativeTo("b.jpg", base_ + "/vol/DCIM"));
  // Refused although the start folder itself exists.
  EXPECT_FALSE(FileAlias::createWithPathRelativeTo("/", base_));

  // Made from references, with a start: reached from the start after both moved.
  auto target = platform::FileReference::fromPath(file_);
  auto start = platform::FileReference::fromPath(base_ + "/vol/DCIM");
  ASSERT_TRUE(target && start);
  // The start is passed as an optional pointer; with it the record also holds the way from the
  // start to the target, which pathRelativeTo uses below.
  Ref<FileAlias> fromStart = FileAlias::createWithFSRefRelativeTo(*target, &*start);
  ASSERT_TRUE(fromStart);
  // Takes the folder off the stick as well as renaming it: "elsewhere" lies directly under base_,
  // on the "/" volume. Neither the old path nor the stick leads to the file any more, only a.jpg
  // below the new start does.
  std::filesystem::rename(base_ + "/vol/DCIM", base_ + "/elsewhere");
  EXPECT_EQ(fromStart->resolvePath(), nullopt);
  EXPECT_EQ(fromStart->pathRelativeTo(base_ + "/elsewhere"), base_ + "/elsewhere/a.jpg");
  // A start that does not exist gives no path.
  EXPECT_EQ(fromStart->pathRelativeTo(base_ + "/no-such-start"), nullopt);
}

TEST_F(FileAliasTest, ArchiveKeepsTheRecordBytesUnderItsClassAndKey) {
  Ref<FileAlias> alias = FileAlias::createWithPath(file_);
  ASSERT_TRUE(alias);
  Bytes data = archive(alias);

  // Read with a decoder of our own: the class name and the key are the stored form's.
  std::optional<Bytes> stored;
  auto reader = platform::KeyedUnarchiver::createForReadingWithData(data);
  ASSERT_TRUE(reader);
  // The decoder runs only when the object is decoded, so `stored` is empty until
  // decodeObjectForKey returns. Answering "seen" shows that this decoder was the one called, and
  // so that the archive carries this class name.
  reader->setDecoderForClassName("FileAlias", [&stored](platform::KeyedUnarchiver& coder) {
    stored = coder.decodeBytesForKey("FileAlias");
    return Value("seen");
  });
  EXPECT_EQ(reader->decodeObjectForKey("root"), Value("seen"));
  EXPECT_EQ(stored, alias->aliasRecord());

  Ref<FileAlias> back = unarchive(data);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->aliasRecord(), alias->aliasRecord());
  EXPECT_EQ(back->resolvePath(), file_);
  // Archiving the alias read back gives the same bytes, so reading and writing an archive again
  // does not change it.
  EXPECT_EQ(archive(back), data);

  // An archive without bytes gives an alias that resolves to nothing, and stays so.
  Ref<FileAlias> empty = unarchive(archive(platform::makeRef<FileAlias>(nullopt)));
  ASSERT_TRUE(empty);
  // The missing record stays missing; it does not turn into a record of zero bytes.
  EXPECT_FALSE(empty->aliasRecord());
  EXPECT_EQ(empty->resolvePath(), nullopt);

  // Another class name does not decode.
  platform::KeyedArchiver::registerEncoder(QZN::OtherAlias::staticClass(), "OtherAlias",
                                           [](platform::KeyedArchiver& coder, const platform::Object& o) {
                                             // Writes exactly what a FileAlias writes, so that the
                                             // class name is the only thing left for the reader to
                                             // refuse. The cast holds because this encoder is
                                             // registered for a subclass of FileAlias.
                                             static_cast<const FileAlias&>(o).encodeWithCoder(coder);
                                           });
  auto other = platform::makeRef<QZN::OtherAlias>(alias->aliasRecord());
  // Calls the unarchiver directly because the helper drops the status. The FileAlias decoder is
  // already registered by the earlier calls of unarchive().
  platform::KeyedUnarchiver::Result r = platform::KeyedUnarchiver::unarchiveTopLevelObject(archive(other));
  EXPECT_EQ(r.status, platform::KeyedUnarchiver::Status::Damaged);
  EXPECT_FALSE(r.root.objectAs<FileAlias>());
}

TEST_F(FileAliasTest, ResolvesWhereItsVolumeIsMountedNowOrNowhere) {
  Ref<FileAlias> alias = FileAlias::createWithPath(file_);
  ASSERT_TRUE(alias);
  EXPECT_EQ(alias->path(), file_);  // at its absolute path

  // Done after the alias is made, so its recorded absolute path is dead in all the cases below and
  // only the volume can lead to the file.
  std::filesystem::rename(base_ + "/vol", base_ + "/vol2");
  struct Case {
    const char* name;
    string stick, label;
    optional<string> expected;
  };
  // In the first two cases the file is there at vol2/DCIM/a.jpg, and only the label decides:
  // "STICK" matches the record, "OTHER" does not. In the third the label matches, but the folder
  // at the mount point has been renamed away.
  const Case cases[] = {
      {"a volume of its name mounted elsewhere", base_ + "/vol2", "STICK", base_ + "/vol2/DCIM/a.jpg"},
      {"a volume of another name", base_ + "/vol2", "OTHER", nullopt},
      {"no volume where it is", base_ + "/vol", "STICK", nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mount(c.stick, c.label);
    EXPECT_EQ(alias->resolvePath(), c.expected);
    EXPECT_EQ(alias->resolvedPath(), c.expected);
    // Starts out as a reference to another existing folder, so a path equal to the expected one
    // shows that getFSRef really filled it in.
    platform::FileReference ref = *platform::FileReference::fromPath(base_);
    EXPECT_EQ(alias->getFSRef(&ref), c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(ref.path(), *c.expected);
    }
    // Copying needs a target that resolves: it gives null otherwise, and the copy answers with the
    // place where the target is now, not where it was when the original was made.
    Ref<FileAlias> copy = alias->copy();
    EXPECT_EQ(copy != nullptr, c.expected.has_value());
    if (copy) {
      EXPECT_EQ(copy->path(), c.expected);
    }
  }
}

TEST_F(FileAliasTest, DamagedRecordsAnswerNilWithoutReadingPastThem) {
  Bytes good = *FileAlias::createWithPath(file_)->aliasRecord();
  // Opened after the good record is made, so the first line collected comes from the loop and not
  // from creating the alias.
  LogCapture log;
  // Runs from no bytes up to and including the full length. In the last round `cut` is the intact
  // record and must resolve, which shows that the refusals before it come from the damage.
  for (size_t n = 0; n <= good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    // Lengths past the end: the size field says more than the bytes hold.
    Bytes longer = cut;
    // Byte 4 belongs to the size field. Cuts of fewer than six bytes are left alone, so there
    // `longer` is simply `cut` again.
    if (longer.size() >= 6) longer[4] = 0xff;
    for (const Bytes& bytes : {cut, longer}) {
      auto alias = platform::makeRef<FileAlias>(bytes);
      // Decided by content rather than by length: in the last round `longer` has the full length
      // too, but its changed size field must still get it refused.
      bool whole = bytes == good;
      SCOPED_TRACE(bytes.size());
      EXPECT_EQ(alias->resolvePath().has_value(), whole);
      EXPECT_EQ(alias->resolvedPath().has_value(), whole);
      // A null reference asks only whether the alias resolves.
      EXPECT_EQ(alias->getFSRef(nullptr), whole);
      EXPECT_EQ(alias->descriptionDictionary().isNil(), !whole);
      // Archived and read back, still the same bytes.
      Ref<FileAlias> back = unarchive(archive(alias));
      ASSERT_TRUE(back);
      // Damaged bytes are kept as they are, not dropped or repaired. For n = 0 this means a record
      // that is present but empty, which differs from nullopt.
      EXPECT_EQ(back->aliasRecord(), bytes);
    }
  }
  std::vector<string> lines = log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Error -1 in FSCopyAlias()");
  // Without a record the heading is followed by "(null)" where the dictionary would stand.
  EXPECT_EQ(platform::makeRef<FileAlias>(nullopt)->description().find("> (null)") != string::npos, true);
}

TEST(FileAliasTrashTest, ATargetInsideItsVolumesTrashResolvesButIsNoResolvedPath) {
  storetest::TempDir dir;
  string base = realPath(dir.path());
  // The trash of the home volume is the "Trash" folder of the XDG data folder. Pointing the
  // variable into the temp folder keeps the test away from the user's real trash.
  ScopedEnv dataHome("XDG_DATA_HOME", (base + "/data").c_str());
  std::filesystem::create_directories(base + "/data/Trash/files");
  struct Case {
    string path;
    bool inTrash;
  };
  // Trash/info is written as a plain file directly in the trash folder: being anywhere inside it
  // counts, not just being below "files".
  const Case cases[] = {
      {base + "/data/Trash/files/a.jpg", true},      {base + "/data/Trash/info", true},
      {base + "/data/TRASH/files/b.jpg", true},  // compared without regard to case
      {base + "/data/Trashy/a.jpg", false},      // only on a component boundary
      {base + "/data/Trash.old/files/a.jpg", false}, {base + "/data/a.jpg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    writeFile(c.path);
    Ref<FileAlias> alias = FileAlias::createWithPath(c.path);
    ASSERT_TRUE(alias);
    // Both calls find the file; only resolvedPath applies the trash rule and answers nothing for
    // it.
    EXPECT_EQ(alias->resolvePath(), c.path);
    EXPECT_EQ(alias->resolvedPath(), c.inTrash ? nullopt : optional<string>(c.path));
  }
}

TEST_F(FileAliasTest, DescriptionDictionaryOfTheRecord) {
  Ref<FileAlias> alias = FileAlias::createWithPath(file_);
  ASSERT_TRUE(alias);
  Value d = alias->descriptionDictionary();
  struct stat st, parent;
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  ASSERT_EQ(::stat((base_ + "/vol/DCIM").c_str(), &parent), 0);
  EXPECT_EQ(d["targetName"], Value("a.jpg"));
  EXPECT_EQ(d["volumeName"], Value("STICK"));
  EXPECT_EQ(d["pathString"], Value(file_));
  EXPECT_EQ(d["isDirectory"], Value("NO"));
  // A file's type is shown in quotes and its creator without them, so an empty type still leaves
  // the two quote characters.
  EXPECT_EQ(d["fileType"], Value("''"));
  EXPECT_EQ(d["fileCreator"], Value(""));
  // The record keeps 32 bits of a file number, so the inode is cut the same way before comparing:
  // 4294967298 would be compared as 2.
  EXPECT_EQ(d["nodeID"], Value(static_cast<uint32_t>(st.st_ino)));
  EXPECT_EQ(d["parentDirID"], Value(static_cast<uint32_t>(parent.st_ino)));
  EXPECT_EQ(d["signature"], Value(0));
  for (const char* key :
       {"volumeIsBootVolume", "volumeIsAutomounted", "volumeIsEjectable", "volumeHasPersistentFileIDs"}) {
    // These entries are present with the text "Invalid" instead of being left out.
    EXPECT_EQ(d[key], Value("Invalid")) << key;
  }
  string created = d["targetCreateDate"].stringValue();
  // Not every file system reports when a file was created, so either answer is accepted; a date
  // that is given must be in UTC.
  EXPECT_TRUE(created == "Invalid" || created.ends_with(" +0000")) << created;
  string description = alias->description();
  // The object's address differs from run to run, so only the text around it is checked.
  EXPECT_TRUE(description.starts_with("<FileAlias: 0x")) << description;
  EXPECT_NE(description.find("targetName = a.jpg"), string::npos) << description;

  Ref<FileAlias> folder = FileAlias::createWithPath(base_ + "/vol/DCIM");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->descriptionDictionary()["isDirectory"], Value("YES"));
  // A folder has no file type at all, which shows as "Invalid" and not as the empty quotes of a
  // file.
  EXPECT_EQ(folder->descriptionDictionary()["fileType"], Value("Invalid"));

  // A record of another machine: dates from 1904, codes as characters, no paths.
  platform::AliasRecord r;
  r.targetName = platform::makeHFSUniStr255("b.tif");
  r.volumeName = platform::makeHFSUniStr255("Archive");
  // 3061152000 seconds lead from the start of 1904 to the start of 2001, and 86400 more make one
  // day, hence the 2001-01-02 expected below.
  r.volumeCreateDate = 3061152000u + 86400;
  // Four characters in one number, first character in the highest byte: 54 49 46 46 is "TIFF". The
  // creator on the next line reads 38 42 4D 31, "8BM1", in the same way.
  r.fileType = 0x54494646u;
  r.fileCreator = 0x38424D31u;
  r.volumeSignature = 0x482B;
  r.filesystemID = 7;
  Value other = platform::makeRef<FileAlias>(r.toBytes())->descriptionDictionary();
  EXPECT_EQ(other["volumeCreateDate"], Value("2001-01-02 00:00:00 +0000"));
  // Not set in the record above, like the node and parent numbers, and an unset value reads
  // "Invalid".
  EXPECT_EQ(other["targetCreateDate"], Value("Invalid"));
  EXPECT_EQ(other["fileType"], Value("'TIFF'"));
  EXPECT_EQ(other["fileCreator"], Value("8BM1"));
  EXPECT_EQ(other["nodeID"], Value("Invalid"));
  EXPECT_EQ(other["parentDirID"], Value("Invalid"));
  // Unlike the type and creator codes, the signature is given as a number.
  EXPECT_EQ(other["signature"], Value(0x482B));
  EXPECT_EQ(other["filesystemID"], Value(7));
  EXPECT_TRUE(other["pathString"].isNil());  // left out alone: the entries after it stay
  EXPECT_EQ(other["isDirectory"], Value("NO"));
}

TEST_F(FileAliasTest, AliasFilesDoNotExistHere) {
  std::filesystem::create_symlink(file_, base_ + "/link.jpg");
  const std::pair<string, optional<string>> cases[] = {
      {file_, file_}, {base_ + "/link.jpg", file_}, {base_ + "/vol", base_ + "/vol"}, {base_ + "/missing", nullopt},
      {"", nullopt},
  };
  // Since no path counts as an alias file, the real path only follows symbolic links: the link
  // leads to its target, a file or folder is its own answer, and a missing or empty path has none.
  for (const auto& [path, real] : cases) {
    EXPECT_FALSE(FileAlias::isFileAlias(path)) << path;
    EXPECT_EQ(FileAlias::realPathFromFileAlias(path), real) << path;
  }
}

}  // namespace
