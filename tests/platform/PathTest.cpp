/*
 * Pins down path handling as tables of input and expected output, each row passed through one
 * function and printed when it fails. The first tests treat a path purely as text: taking it
 * apart, joining it and changing its extension, with extra slashes and empty strings among the
 * inputs. Later ones depend on the surroundings: tilde expansion uses HOME and the user database,
 * and a relative path turned into a file URL is resolved against the working directory. Functions
 * that can refuse an input return an optional, and the tables write refusal as nullopt.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "platform/Path.h"

using platform::Path;

namespace {

// Serves the tables that map one text to another. Tables that need more columns declare their own
// struct inside the test.
struct Row {
  const char* in;
  const char* out;
};

TEST(Path, LastComponentAndDeletingIt) {
  // Trailing slashes do not count as a component, so "scratch///" gives "scratch", while a path
  // made of nothing but slashes gives a single "/".
  const Row last[] = {{"/tmp/scratch.tiff", "scratch.tiff"},
                      {"/tmp/scratch", "scratch"},
                      {"/tmp/", "tmp"},
                      {"scratch///", "scratch"},
                      {"/", "/"},
                      {"", ""},
                      {"//", "/"},
                      {"a//b", "b"},
                      {"scratch", "scratch"},
                      {"~", "~"}};
  for (const Row& r : last) EXPECT_EQ(Path::lastPathComponent(r.in), r.out) << r.in;
  // A lone name has no parent and leaves an empty string, whereas an entry right under the root
  // leaves "/". Repeated slashes before the last component go with it: "a//b" becomes "a".
  const Row deleting[] = {{"/tmp/scratch.tiff", "/tmp"},
                          {"/tmp/lock/", "/tmp"},
                          {"/tmp/", "/"},
                          {"/tmp", "/"},
                          {"/", "/"},
                          {"scratch.tiff", ""},
                          {"", ""},
                          {"a//b", "a"},
                          {"a/b/", "a"},
                          {"//tmp", "/"},
                          {"~/x", "~"}};
  for (const Row& r : deleting) EXPECT_EQ(Path::deletingLastPathComponent(r.in), r.out) << r.in;
}

TEST(Path, AppendingComponents) {
  struct Case {
    const char* path;
    const char* component;
    const char* out;
  };
  // The parts are joined by exactly one slash, whatever slashes they bring along: "/tmp" and "/a/"
  // give "/tmp/a". An empty component still drops a trailing slash, and an empty path does not
  // turn a relative component into an absolute one.
  const Case cases[] = {{"/tmp", "scratch.tiff", "/tmp/scratch.tiff"},
                        {"/tmp/", "scratch.tiff", "/tmp/scratch.tiff"},
                        {"/", "scratch.tiff", "/scratch.tiff"},
                        {"", "scratch.tiff", "scratch.tiff"},
                        {"/tmp", "", "/tmp"},
                        {"/tmp/", "", "/tmp"},
                        {"", "", ""},
                        {"/", "", "/"},
                        {"/tmp", "/a/", "/tmp/a"},
                        {"a", "b/c", "a/b/c"},
                        {"~", "Pictures", "~/Pictures"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Path::appendingPathComponent(c.path, c.component), c.out) << c.path << " + " << c.component;
  }
}

TEST(Path, Extensions) {
  // The text after the last dot of the last component counts. A dot that opens the name starts no
  // extension, so ".tiff" has none but ".scratch.tiff" does, and the dot of a folder, as in
  // "/a.b/c", is ignored.
  const Row get[] = {{"/tmp/scratch.tiff", "tiff"},
                     {".scratch.tiff", "tiff"},
                     {"/tmp/scratch", ""},
                     {"/tmp/", ""},
                     {"/tmp/scratch..tiff", "tiff"},
                     {".tiff", ""},
                     {"/", ""},
                     {"", ""},
                     {"scratch.", ""},
                     {"/a.b/c", ""},
                     {"scratch.bundle/", "bundle"},
                     {"a.tar.gz", "gz"}};
  for (const Row& r : get) EXPECT_EQ(Path::pathExtension(r.in), r.out) << r.in;
  // One dot goes together with the extension, so "scratch..tiff" keeps its other dot. A trailing
  // slash is dropped as well, even where there is no extension to delete.
  const Row deleting[] = {{"/tmp/scratch.tiff", "/tmp/scratch"},
                          {"/tmp/", "/tmp"},
                          {"scratch.bundle/", "scratch"},
                          {"scratch..tiff", "scratch."},
                          {".tiff", ".tiff"},
                          {"/", "/"},
                          {"", ""},
                          {"/a.b/c", "/a.b/c"},
                          {"/tmp/.hidden", "/tmp/.hidden"},
                          {"scratch.", "scratch"}};
  for (const Row& r : deleting) EXPECT_EQ(Path::deletingPathExtension(r.in), r.out) << r.in;

  struct Replace {
    const char* path;
    const char* ext;
    std::optional<std::string> appended, replaced;
  };
  // Replacing first deletes the old extension and then appends: "/tmp/scratch.old" becomes
  // "/tmp/scratch.tiff", where appending alone gives "/tmp/scratch.old.tiff". Both refuse a path
  // without a name to extend, and an extension that contains a slash. An empty extension adds
  // nothing, so replacing with it just deletes.
  const Replace replace[] = {
      {"/tmp/scratch.old", "tiff", "/tmp/scratch.old.tiff", "/tmp/scratch.tiff"},
      {"/tmp/scratch.", "tiff", "/tmp/scratch..tiff", "/tmp/scratch.tiff"},
      {"/tmp/", "tiff", "/tmp.tiff", "/tmp.tiff"},
      {"scratch", "tiff", "scratch.tiff", "scratch.tiff"},
      {"/", "tiff", std::nullopt, std::nullopt},
      {"", "tiff", std::nullopt, std::nullopt},
      {"a.jpg", "x/y", std::nullopt, std::nullopt},
      {"a.jpg", "", "a.jpg", "a"},
  };
  for (const Replace& r : replace) {
    EXPECT_EQ(Path::appendingPathExtension(r.path, r.ext), r.appended) << r.path;
    EXPECT_EQ(Path::replacingPathExtension(r.path, r.ext), r.replaced) << r.path;
  }
}

TEST(Path, ComponentsBothWays) {
  using V = std::vector<std::string>;
  // The root is a component of its own, and a trailing slash shows up as a final "/", so "/tmp/"
  // gives three parts. Runs of slashes count once.
  const std::pair<const char*, V> cases[] = {
      {"/tmp/scratch", {"/", "tmp", "scratch"}},
      {"tmp/scratch", {"tmp", "scratch"}},
      {"/tmp/", {"/", "tmp", "/"}},
      {"tmp//scratch///", {"tmp", "scratch", "/"}},
      {"/", {"/"}},
      {"//", {"/"}},
      {"", {}},
      {"~/a", {"~", "a"}},
  };
  for (const auto& [path, components] : cases) {
    EXPECT_EQ(Path::pathComponents(path), components) << path;
  }
  // Joining reverses the split: a leading "/" is not doubled, and a final "/" puts the trailing
  // slash back.
  EXPECT_EQ(Path::pathWithComponents({"/", "tmp", "scratch"}), "/tmp/scratch");
  EXPECT_EQ(Path::pathWithComponents({"/", "tmp", "/"}), "/tmp/");
  EXPECT_EQ(Path::pathWithComponents({"a", "b"}), "a/b");
  EXPECT_EQ(Path::pathWithComponents({"/"}), "/");
  EXPECT_EQ(Path::pathWithComponents({}), "");
  EXPECT_TRUE(Path::isAbsolutePath("/a"));
  // A leading tilde counts as absolute although it has not been expanded.
  EXPECT_TRUE(Path::isAbsolutePath("~/a"));
  EXPECT_FALSE(Path::isAbsolutePath("a"));
  EXPECT_FALSE(Path::isAbsolutePath(""));
}

TEST(Path, TildeAndStandardForms) {
  // The expected texts below contain this folder, so HOME is set before any tilde is expanded.
  ScopedEnv home("HOME", "/home/tester");
  // Only a tilde at the start of the path is expanded. A name that is no known user leaves the
  // whole text as it was.
  const Row tilde[] = {{"~", "/home/tester"},
                       {"~/", "/home/tester"},
                       {"~/Pictures/a.jpg", "/home/tester/Pictures/a.jpg"},
                       {"/tmp/~", "/tmp/~"},
                       {"a~", "a~"},
                       {"", ""},
                       {"~no_such_user_here/x", "~no_such_user_here/x"}};
  for (const Row& r : tilde) EXPECT_EQ(Path::expandingTildeInPath(r.in), r.out) << r.in;
  // Where the home of root lies depends on the machine, so the test asks only that the text
  // changed.
  EXPECT_NE(Path::expandingTildeInPath("~root/x"), "~root/x");  // a known user

  // In an absolute path ".." cancels the component before it and stops at the root:
  // "/tmp/../usr/./lib//" loses "tmp", the dot and the extra slashes and becomes "/usr/lib". A
  // relative path keeps its "..", and a leading "./" stays.
  const Row standard[] = {{"~/a//b/./c/", "/home/tester/a/b/c"},
                          {"/tmp/../usr/./lib//", "/usr/lib"},
                          {"/..", "/"},
                          {"/a/b/../../..", "/"},
                          {"a/../b", "a/../b"},
                          {"./a/./b", "./a/b"},
                          {".", "."},
                          {"a/.", "a"},
                          {"/", "/"},
                          {"", ""}};
  for (const Row& r : standard) EXPECT_EQ(Path::standardizingPath(r.in), r.out) << r.in;

  ScopedEnv noHome("HOME", nullptr);
  EXPECT_FALSE(Path::homeDirectory().empty());  // from the user database
}

TEST(Path, FileUrlsBothWays) {
  struct Case {
    // A string_view rather than a plain pointer, so that one row can hold a NUL byte in the middle
    // of its 11 bytes.
    std::string_view url;
    std::optional<std::string> path;
  };
  // The scheme and the host compare without regard to case, and an empty host means the same as
  // localhost. The query and the fragment are cut off, and percent escapes are decoded, so %2F
  // becomes a real slash. A broken escape or a NUL, raw or escaped, makes the whole URL fail.
  const Case toPath[] = {
      {"file:///Users/me/Pictures/AlbumData.xml", "/Users/me/Pictures/AlbumData.xml"},
      {"file://localhost/Users/me/Pictures/", "/Users/me/Pictures"},
      {"FILE://LocalHost/a%20b/%C3%A9t%C3%A9.xml", "/a b/\xC3\xA9t\xC3\xA9.xml"},
      {"file:///a%2Fb?query#frag", "/a/b"},
      {"file:///", "/"},
      {"file:///100%25", "/100%"},
      {"http://host/a", std::nullopt},
      {"file://otherhost/a", std::nullopt},
      {"file:/a", std::nullopt},
      {"file://", std::nullopt},
      {"/plain/path", std::nullopt},
      {"file:///a%2", std::nullopt},
      {"file:///a%zz", std::nullopt},
      {"file:///a%00b", std::nullopt},
      {std::string_view("file:///a\0b", 11), std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : toPath) EXPECT_EQ(Path::pathFromFileURL(c.url), c.path) << c.url;

  // The space, the bytes of the accented letter, "#", "?" and "%" are escaped, since unescaped
  // they would change how the URL is read. Slashes stay as separators.
  EXPECT_EQ(Path::fileURLWithPath("/a b/\xC3\xA9#1?x%.xml"), "file:///a%20b/%C3%A9%231%3Fx%25.xml");
  // The second argument marks a folder, which adds the closing slash.
  EXPECT_EQ(Path::fileURLWithPath("/Users/me/Lib", true), "file:///Users/me/Lib/");
  EXPECT_EQ(Path::fileURLWithPath("/"), "file:///");
  // A NUL is escaped here, although the way back refuses such a URL.
  EXPECT_EQ(Path::fileURLWithPath(std::string_view("/a\0b", 4)), "file:///a%00b");
  std::string odd = "/tmp/[odd] name;v=1~+&.jpg";
  EXPECT_EQ(Path::pathFromFileURL(Path::fileURLWithPath(odd)), odd);
  char cwd[4096];
  // Ends the test if the working directory cannot be read, because the buffer would then hold
  // nothing to compare with.
  ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
  EXPECT_EQ(Path::pathFromFileURL(Path::fileURLWithPath("rel/x")), Path::appendingPathComponent(cwd, "rel/x"));
}

}  // namespace
