/*
 * Exercises the file manager on real items in a temporary folder: questions about items,
 * whole-file reads and writes, folder creation and link resolving. Each test gets a fresh fixture,
 * builds the items it needs with the standard library and then asks the shared manager about them.
 * Failures show as false or an empty optional. Out parameters are preset to the opposite of the
 * expected answer before they are checked, so a call that leaves them untouched fails the test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "platform/FileManager.h"

using platform::Bytes;
using platform::Date;
using platform::FileAttributes;
using platform::FileManager;

namespace fs = std::filesystem;

namespace {

class FileManagerTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so nothing is written below an
  // empty root.
  void SetUp() override { ASSERT_FALSE(root_.empty()); }
  std::string at(const std::string& rel) const { return dir_.at(rel); }
  // The unnamed stream closes at the end of the statement, so the text is in the file before the
  // next line looks at it.
  void write(const std::string& rel, const std::string& text) const { std::ofstream(at(rel)) << text; }

  FileManager& fm_ = FileManager::defaultManager();
  TempDir dir_;
  // Set from `dir_`, so it must stay declared after it: members are initialised in declaration
  // order.
  const std::string& root_ = dir_.path();
};

TEST_F(FileManagerTest, QuestionsAndAttributes) {
  write("a.txt", "hello");
  fs::create_directory(at("dir"));
  fs::create_symlink("a.txt", at("link"));
  fs::create_symlink("missing", at("dangling"));
  bool isDir = true;
  EXPECT_TRUE(fm_.fileExistsAtPath(at("a.txt"), &isDir));
  EXPECT_FALSE(isDir);
  EXPECT_TRUE(fm_.fileExistsAtPath(at("dir"), &isDir));
  EXPECT_TRUE(isDir);
  EXPECT_TRUE(fm_.fileExistsAtPath(at("link"), &isDir));  // followed
  EXPECT_FALSE(fm_.fileExistsAtPath(at("dangling")));
  EXPECT_FALSE(fm_.fileExistsAtPath(at("nothing")));
  EXPECT_FALSE(fm_.fileExistsAtPath(""));
  EXPECT_TRUE(fm_.isReadableFileAtPath(at("a.txt")));

  std::optional<FileAttributes> a = fm_.attributesOfItemAtPath(at("a.txt"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->type, FileAttributes::Type::Regular);
  EXPECT_EQ(a->size, 5u);
  EXPECT_LT(std::abs(a->modificationDate.timeIntervalSinceDate(Date::now())), 600);
  EXPECT_EQ(fm_.attributesOfItemAtPath(at("dir"))->type, FileAttributes::Type::Directory);
  // Attributes describe the link itself, while the existence check above follows it to its target.
  EXPECT_EQ(fm_.attributesOfItemAtPath(at("link"))->type, FileAttributes::Type::SymbolicLink);
  EXPECT_FALSE(fm_.attributesOfItemAtPath(at("nothing")));
  EXPECT_EQ(fm_.destinationOfSymbolicLinkAtPath(at("link")), "a.txt");
  EXPECT_FALSE(fm_.destinationOfSymbolicLinkAtPath(at("a.txt")));
  EXPECT_FALSE(fm_.currentDirectoryPath().empty());
}

TEST_F(FileManagerTest, ReadsAndWritesWholeFiles) {
  Bytes bytes = {0, 1, 2, 255};
  ASSERT_TRUE(fm_.createFileAtPath(at("f.bin"), bytes));
  EXPECT_EQ(fm_.contentsAtPath(at("f.bin")), bytes);
  ASSERT_TRUE(fm_.createFileAtPath(at("f.bin"), Bytes{7}));  // replaced whole
  EXPECT_EQ(fm_.contentsAtPath(at("f.bin")), Bytes{7});
  EXPECT_FALSE(fm_.createFileAtPath(at("no/such/f.bin"), bytes));
  EXPECT_FALSE(fm_.contentsAtPath(at("nothing")));
  EXPECT_FALSE(fm_.contentsAtPath(root_));  // a folder
  // Opening a pipe for reading normally blocks until a writer appears, and none does here, so a
  // plain open would hang the test.
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(fm_.contentsAtPath(at("fifo")));  // refused, without waiting for a writer
  // The two items are f.bin and the pipe; a temporary file left by a write would make it three.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2);  // no leftovers
}

TEST_F(FileManagerTest, CreatesANewFileWithoutReplacingAnything) {
  Bytes bytes = {1, 2, 3};
  bool exists = true;
  ASSERT_TRUE(fm_.createNewFileAtPath(at("new.bin"), bytes, &exists));
  EXPECT_FALSE(exists);
  EXPECT_EQ(fm_.contentsAtPath(at("new.bin")), bytes);
  write("taken.txt", "kept");
  fs::create_symlink("missing", at("dangling"));
  for (const char* name : {"new.bin", "taken.txt", "dangling"}) {
    SCOPED_TRACE(name);
    exists = false;
    EXPECT_FALSE(fm_.createNewFileAtPath(at(name), Bytes{9}, &exists));
    EXPECT_TRUE(exists);
  }
  EXPECT_EQ(fm_.contentsAtPath(at("new.bin")), bytes);
  EXPECT_EQ(fm_.contentsAtPath(at("taken.txt")), (Bytes{'k', 'e', 'p', 't'}));
  EXPECT_FALSE(fs::exists(at("missing")));  // the link was not followed
  // A missing parent folder is a failure of another kind, and `exists` must tell it apart from a
  // name already taken.
  exists = true;
  EXPECT_FALSE(fm_.createNewFileAtPath(at("no/such/f.bin"), bytes, &exists));
  EXPECT_FALSE(exists);
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 3);  // no leftovers
}

TEST_F(FileManagerTest, CreatesDirectories) {
  EXPECT_FALSE(fm_.createDirectoryAtPath(at("x/y/z"), false));
  EXPECT_TRUE(fm_.createDirectoryAtPath(at("x/y/z/"), true));
  EXPECT_TRUE(fs::is_directory(at("x/y/z")));
  EXPECT_TRUE(fm_.createDirectoryAtPath(at("x/y/z"), true));    // already there
  EXPECT_FALSE(fm_.createDirectoryAtPath(at("x/y/z"), false));  // must be new
  EXPECT_TRUE(fm_.createDirectoryAtPath(at("x/w"), false));
  write("file", "");
  EXPECT_FALSE(fm_.createDirectoryAtPath(at("file"), true));  // a file stands there
  EXPECT_FALSE(fm_.createDirectoryAtPath(at("file/sub"), true));
  EXPECT_FALSE(fm_.createDirectoryAtPath("", true));
}

TEST_F(FileManagerTest, ResolvesSymbolicLinks) {
  fs::create_directories(at("real/a/b"));
  fs::create_symlink("real/a", at("rel"));    // relative target
  fs::create_symlink(at("real"), at("abs"));  // absolute target
  fs::create_symlink("rel", at("chain"));     // a link to a link
  fs::create_symlink("loop2", at("loop1"));
  fs::create_symlink("loop1", at("loop2"));
  // The temporary root may itself lie behind links.
  std::string real = fs::canonical(root_).string();
  struct Case {
    std::string in, out;
  };
  // `chain` leads to `rel` and on to real/a, so chain/b gives real/a/b. For rel/.. the link is
  // followed before the step up; cutting the text instead would give the root. Parts that don't
  // exist are kept as written.
  const Case cases[] = {
      {at("rel/b"), real + "/real/a/b"},
      {at("abs/a/b/"), real + "/real/a/b"},
      {at("chain/b"), real + "/real/a/b"},
      {at("rel/.."), real + "/real"},  // ".." of what the link leads to
      {at("rel/missing/x"), real + "/real/a/missing/x"},
      {at("./real//a/./b"), real + "/real/a/b"},
      {"/", "/"},
      {"a/../b", "a/../b"},
  };
  for (const Case& c : cases) EXPECT_EQ(fm_.resolvingSymlinksInPath(c.in), c.out) << c.in;
  std::string looped = fm_.resolvingSymlinksInPath(at("loop1"));  // ends, whatever it answers
  EXPECT_FALSE(looped.empty());
  // `~` is expanded from HOME, so HOME is pointed at the `real` folder for this check.
  ScopedEnv home("HOME", at("real").c_str());
  EXPECT_EQ(fm_.resolvingSymlinksInPath("~/a"), real + "/real/a");
}

}  // namespace
