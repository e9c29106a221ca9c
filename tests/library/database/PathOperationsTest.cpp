// Path and volume operations: the string tools as tables, and the volume questions over
// an injected mount table whose volumes are folders of a temp folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "library/database/FileManager+NSFileManager_Search.h"
#include "library/database/MountTableTestSupport.h"
#include "library/database/String+Pathname.h"
#include "library/database/String+Utilities.h"
#include "platform/FileManager.h"
#include "store/StoreTestSupport.h"

namespace {

using librarytest::ScopedMountTable;
using platform::FileManager;
using std::nullopt;
using std::optional;
using std::string;

TEST(PathOperationsTest, PathRelativeToPath) {
  struct Case {
    const char* path;
    const char* base;
    const char* expected;
  };
  // The answer is what follows the base, less one "/": "/a/b//c" leaves "//c" and so "/c". The
  // base need not end on a component, so "/a/bc" against "/a/b" gives "c". An empty answer is
  // ambiguous: it stands for equal paths, for a base that does not occur and for an empty
  // argument.
  const Case cases[] = {
      {"/a/b", "/a/b", ""},   {"/a/b/c", "/a/b", "c"}, {"/x/a/b/c", "/a/b", "c"},  // the base may occur anywhere
      {"/a/bc", "/a/b", "c"}, {"/a/b/", "/a/b", ""},   {"/a/b//c", "/a/b", "/c"},
      {"a/b/c", "a", "b/c"},  {"/a", "/", "a"},        {"/", "/", ""},
      {"/a", "", ""},         {"", "/a", ""},          {"/a/b", "/c", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QZN::pathRelativeToPath(c.path, c.base), c.expected) << c.path << " against " << c.base;
  }
}

TEST(PathOperationsTest, ParentPathComponent) {
  // The answer is the last component of the parent, not the parent's path: "/a/b/c" has the parent
  // "/a/b" and gives "b". A trailing "/" does not count as a component, "/" is its own parent, and
  // a single relative name has none.
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b/c", "b"}, {"/a/b/c/", "b"}, {"/a", "/"}, {"a/b", "a"}, {"a", ""}, {"", ""}, {"/", "/"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(QZN::parentPathComponent(path), expected) << path;
}

TEST(PathOperationsTest, PrefixRemoval) {
  struct Case {
    const char* string;
    const char* prefix;
    const char* plain;  // stringByRemovingPrefix
    const char* path;   // stringByRemovingPathPrefix
  };
  // The plain form compares characters only, so "abcd" less "ab" is "cd". The path form leaves
  // that string unchanged because the prefix ends inside a component; where it does end on one,
  // the separator goes too, so "/a/b" less "/a" is "b" and not "/b".
  const Case cases[] = {
      {"abc", "", "abc", "abc"},       {"abc", "abc", "", ""},
      {"abcd", "ab", "cd", "abcd"},    {"abc", "x", "abc", "abc"},
      {"ab", "abc", "ab", "ab"},       {"", "a", "", ""},
      {"/a/b", "/a", "/b", "b"},       {"/a/b/c", "/a", "/b/c", "b/c"},
      {"/Lx/a", "/L", "x/a", "/Lx/a"},                             // not on a component boundary: unchanged
      {"/a/", "/a", "/", ""},          {"/a/b", "/a/", "b", "b"},  // a prefix that ends in "/" ends on a boundary
      {"a/b", "a", "/b", "b"},         {"/", "/", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(string(c.string) + " less " + c.prefix);
    EXPECT_EQ(QZN::stringByRemovingPrefix(c.string, c.prefix), c.plain);
    EXPECT_EQ(QZN::stringByRemovingPathPrefix(c.string, c.prefix), c.path);
  }
}

TEST(PathOperationsTest, PreciseRectFromString) {
  struct Case {
    const char* text;
    QZN::Rect rect;
  };
  // Brackets and blanks are ignored and the text is split at commas into exactly four parts; three
  // or five give the empty rectangle. Each part counts up to where its number ends, so "3x" is 3.
  // A part that is empty, not a number, infinite or too large becomes 0 without spoiling the
  // others.
  const Case cases[] = {
      {"{{1.5, 2}, {3, 4}}", {1.5, 2, 3, 4}},
      {"(1.5,2,3,4)", {1.5, 2, 3, 4}},
      {"[1,2,3,4]", {1, 2, 3, 4}},
      {" { 1 } , 2 ,\t3 , 4 ", {1, 2, 3, 4}},
      {"-1.5e2, +2, 3x, .5", {-150, 2, 3, 0.5}},
      {"1,,3,4", {1, 0, 3, 4}},
      {"a,b,c,d", {}},
      {"1, 2, inf, nan", {1, 2, 0, 0}},
      {"1, 2, 1e999, 4", {1, 2, 0, 4}},
      {"1,2,3", {}},
      {"1,2,3,4,5", {}},
      {"", {}},
  };
  // Compared exactly, which works because the fractions used, 1.5 and 0.5, have exact binary
  // forms.
  for (const Case& c : cases) EXPECT_EQ(QZN::preciseRectFromString(c.text), c.rect) << c.text;
}

class VolumeOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mount points below are built from this path, so it must be free of links to match the
    // paths the lookups work with.
    base_ = FileManager::defaultManager().resolvingSymlinksInPath(dir_.path());
    // One file for each volume of the table, plus "plain", which has no mount of its own and so
    // falls to "/".
    for (const char* file : {"media/u/X/DCIM/a.jpg", "media/u/disk/a.jpg", "media/u/NONAME/a.jpg", "bind/a.jpg",
                             "ram/a.jpg", "plain/a.jpg"}) {
      std::filesystem::create_directories(std::filesystem::path(base_ + "/" + file).parent_path());
      std::ofstream(base_ + "/" + file) << "x";
    }
    // Only the first two sticks get a label. The "bind" line shares its device with "/" but shows
    // another folder of it, and must still count as a volume of its own.
    table_.emplace(ScopedMountTable::line(1, "/", "ext4", "/dev/sda1") +
                       ScopedMountTable::line(2, base_ + "/media/u/X", "vfat", "/dev/sdb1") +
                       ScopedMountTable::line(3, base_ + "/media/u/disk", "ext4", "/dev/sdc1") +
                       ScopedMountTable::line(4, base_ + "/media/u/NONAME", "vfat", "/dev/sdd1") +
                       ScopedMountTable::line(5, base_ + "/bind", "ext4", "/dev/sda1", "/srv") +
                       ScopedMountTable::line(6, base_ + "/ram", "tmpfs", "tmpfs"),
                   std::map<string, string>{{"/dev/sdb1", "X"}, {"/dev/sdc1", "Photos"}});
  }
  storetest::TempDir dir_;
  string base_;
  // Last member, so it is destroyed first and the real mount table returns while the folders still
  // exist.
  optional<ScopedMountTable> table_;
};

TEST_F(VolumeOperationsTest, VolumeNameRootAndRelativePath) {
  string x = base_ + "/media/u/X";
  struct Case {
    string path;
    optional<string> name;
    string root;  // "" for none
    optional<string> relative;
  };
  // The label names a volume before its folder does: "disk" is called "Photos", while NONAME,
  // without a label, takes its folder's name. The relative path has no leading "/", hence
  // substr(1) for a file on "/". A mounted volume's own root gives "", but one under "/Volumes"
  // gives ".". With no volume, an absolute path gives "" and an empty or relative one gives
  // nothing.
  const Case cases[] = {
      {x + "/DCIM/a.jpg", "X", x, "DCIM/a.jpg"},
      {x, "X", x, ""},
      {x + "/", "X", x, ""},
      {base_ + "/media/u/disk/a.jpg", "Photos", base_ + "/media/u/disk", "a.jpg"},
      {base_ + "/media/u/NONAME/a.jpg", "NONAME", base_ + "/media/u/NONAME", "a.jpg"},
      {base_ + "/bind/a.jpg", "bind", base_ + "/bind", "a.jpg"},
      {base_ + "/ram/a.jpg", "ram", base_ + "/ram", "a.jpg"},
      {base_ + "/plain/a.jpg", "/", "/", base_.substr(1) + "/plain/a.jpg"},
      {"/", "/", "/", ""},
      // Paths that do not exist have a volume only under "/Volumes".
      {"/Volumes/X/Photos/a.jpg", "X", "/Volumes/X", "Photos/a.jpg"},
      {"/Volumes/X", "X", "/Volumes/X", "."},
      {"/Volumes/X/", "X", "/Volumes/X", "."},
      {"/Volumes", nullopt, "", ""},
      {"/Volumes/", nullopt, "", ""},
      {base_ + "/missing/a.jpg", nullopt, "", ""},
      {"", nullopt, "", nullopt},
      {"relative/a.jpg", nullopt, "", nullopt},
  };
  const FileManager& fm = FileManager::defaultManager();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Filled beforehand, so the cases without a volume show that the call clears the root and does
    // not leave it untouched.
    string root = "left over";
    EXPECT_EQ(QZN::volumeNameForPathRootDirectory(fm, c.path, &root), c.name);
    EXPECT_EQ(root, c.root);
    EXPECT_EQ(QZN::volumeNameForPath(fm, c.path), c.name);
    EXPECT_EQ(QZN::volumeName(c.path), c.name);
    // Here a missing volume is nullopt, whereas the root argument above reports it as an empty
    // string.
    EXPECT_EQ(QZN::volumePath(c.path), c.root.empty() ? nullopt : optional<string>(c.root));
    EXPECT_EQ(QZN::volumeRelativePath(c.path), c.relative);
    // The number is 0 for all paths, with or without a volume, so it cannot be used to tell
    // volumes apart.
    EXPECT_EQ(QZN::volumeRefNumForPath(fm, c.path), 0);
  }
}

TEST_F(VolumeOperationsTest, ResolvingLinksThroughAMiddleFolderKeepsTheMissingTail) {
  std::filesystem::create_directories(base_ + "/real/sub");
  std::ofstream(base_ + "/real/sub/file") << "x";
  std::filesystem::create_directory_symlink(base_ + "/real", base_ + "/link");
  // A relative link target counts from the folder that holds the link, here base_, so it means
  // base_/real/sub.
  std::filesystem::create_directory_symlink("real/sub", base_ + "/relativeLink");
  // Its target is never created, so there is nothing to resolve it to.
  std::filesystem::create_symlink(base_ + "/nowhere", base_ + "/dangling");
  // The part that exists is resolved and the missing rest is put back behind it: in link/missing/x
  // only "link" exists, it becomes "real", and "missing/x" follows. A dangling link counts as
  // missing, so it keeps its own name and is not replaced by "nowhere".
  const std::pair<string, string> cases[] = {
      {base_ + "/link/sub/file", base_ + "/real/sub/file"},
      {base_ + "/link/missing/x", base_ + "/real/missing/x"},
      {base_ + "/link/sub/missing", base_ + "/real/sub/missing"},
      {base_ + "/relativeLink/missing", base_ + "/real/sub/missing"},
      {base_ + "/missing/a", base_ + "/missing/a"},
      {base_ + "/dangling/x", base_ + "/dangling/x"},
      {"/", "/"},
      {"", ""},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(QZN::stringByResolvingSymlinksAndAliasesInPath(path), expected) << path;
  }
}

}  // namespace
