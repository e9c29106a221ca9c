// The command-line host, run as a program: its exit codes and single error lines, its
// handling of signals during a load, both output forms of a served tree, the menu actions,
// the pasteboard round trip and the watch mode; the library it reads stays as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/TreeOutput.h"
#include "platform/PropertyList.h"
#include "platform/TempDir.h"
#include "tools/fixture/DemoLibrary.h"
#include "tools/fixture/LibraryFixture.h"

// POSIX leaves the declaration of this variable to the program. It goes to posix_spawn below, so
// the child runs with the environment of the test process.
extern char** environ;

namespace {

using platform::Value;

// What one run left behind. A run that could not be started keeps the code -1, which no
// expectation in this file accepts, so the caller's check of the code fails too.
struct Result {
  int code = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// Runs the program with `args`, reading its standard output and error as they come.
// `progress` sees what came so far after every read (it may signal the child); a run that
// outlasts a minute is killed and fails the test.
Result run(const std::vector<std::string>& args, const std::function<void(pid_t, const Result&)>& progress = {}) {
  Result r;
  int out[2], err[2];
  // Close-on-exec keeps the four pipe ends out of the started program. The duplicates that the
  // spawn actions make as descriptors 1 and 2 do not inherit the flag, so they survive the exec.
  if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
    ADD_FAILURE() << "pipe";
    return r;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // Standard input is empty, so a program that reads it gets end of file at once instead of
  // waiting on the terminal of whoever runs the tests.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The argument pointers refer into the strings of this vector, so it must stay unchanged once
  // they are taken and must live until posix_spawn returns. The first string becomes argv[0], and
  // the null pointer marks the end of the list.
  std::vector<std::string> all{QUILLAN_CLI};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, QUILLAN_CLI, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write ends. While it held one, the pipe would never report end of
  // file and the loop below would run into its deadline.
  close(out[1]);
  close(err[1]);
  // There is no child to wait for here, so the function leaves before the loop and before waitpid.
  if (spawned != 0) {
    ADD_FAILURE() << "spawn " << QUILLAN_CLI;
    close(out[0]);
    close(err[0]);
    return r;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open = 2;
  // Both pipes are drained in one loop. Reading one to its end first could block for good, because
  // the program stalls as soon as the other pipe is full. The counter holds the number of streams
  // that have not ended yet.
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ADD_FAILURE() << "the run outlasted a minute: " << r.out << r.err;
      kill(pid, SIGKILL);
      break;
    }
    // The wait is limited to the time left, so even a silent program wakes the loop at the
    // deadline, and the next round kills it.
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // poll skips a negative descriptor, which is how a finished stream drops out. A hang-up
      // counts as readable because a closed pipe may report it without POLLIN, and the read that
      // returns 0 is what ends the stream.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, size_t(n));
        // The callback gets all the text so far, so a marker that arrives split over two reads is
        // still found. It runs again after later reads while that marker is still in the text, so
        // a callback that acts once must keep its own flag.
        if (progress) progress(pid, r);
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Descriptors are still open here after the timeout or a failed poll; the normal way out has
  // closed both already.
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // A program that a signal kills and one that exits with 128 plus its number look alike here:
  // death by SIGTERM (15) and exit status 143 both give 143.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  return r;
}

// Counts without overlap, since the search goes on behind each hit: "aa" is found twice in "aaaa".
// The part must not be empty, because an empty one would be found at the same place forever.
size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Every file below a folder and its bytes.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  // The keys are full paths, so comparing two snapshots of one folder shows added, removed and
  // changed files. Times, permissions and empty folders are not recorded.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// A file that cannot be opened gives an empty string, which the JSON parse in the caller then
// rejects.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test gets a fresh object and with it its own temporary folder, where its libraries and
// output files go. Tests that put tree_ in front of their arguments get a fixed tree from a test
// bundle; the others read the library through the plug-in module.
class QuillanCli : public ::testing::Test {
 protected:
  // A small library written by the fixture builder (two versions in one folder).
  std::string library(const std::string& name, libraryfixture::Options options = {}) {
    // The name becomes the folder name, so two libraries of one test need different names. The
    // version refers to its folder by uuid, while addRow answers a row number, hence the lookup
    // through value. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    libraryfixture::LibraryBuilder b(std::move(options));
    int64_t folder = b.addRow("WZFolder", {{"name", "Trip"}, {"folderType", 2}});
    b.addRow("WZVersion", {{"name", "IMG_1"}, {"projectUuid", b.value("WZFolder", folder, "uuid")}});
    b.addRow("WZVersion", {{"name", "IMG_2"}, {"mainRating", 3}});
    std::string path = dir_.at(name);
    EXPECT_TRUE(b.write(path)) << b.error();
    return path;
  }
  // A small demo library (eight versions, seed 1): built-in albums, events, folders with albums,
  // smart albums, faces, places and a published album. Its uuids follow from the seed.
  std::string demoLibrary() {
    // The folder name is fixed, so a test calls this once. The tests below spell out uuids and
    // file paths of this very library, so another seed would need new literals there.
    std::string path = dir_.at("demo"), error;
    EXPECT_TRUE(libraryfixture::makeDemoLibrary({.versions = 8, .seed = 1}, path, &error)) << error;
    return path;
  }
  std::string at(const std::string& relative) const { return dir_.at(relative); }

  // This bundle serves the same small tree whatever the library holds: the rows IMG_1 and IMG_2 do
  // not show up in its expected output. That is why the tests using it can compare against
  // literals.
  const std::vector<std::string> tree_{"--plugin", QUILLAN_TREE_BUNDLE};

 private:
  TempDir dir_;
};

// Calls the escaping directly, without starting the program. Tabs separate fields and newlines end
// lines in the text form, so neither may come through raw from a name or path, and the backslash
// is doubled to keep escaped text unambiguous.
TEST(QuillanCliText, EscapesEveryByteThatCouldBreakALine) {
  struct Case {
    std::string text, escaped;
  };
  // Bytes of UTF-8 characters pass unchanged. Tab and newline have short forms, while other
  // control bytes, carriage return and 0x7F among them, become \x with two uppercase digits. The
  // explicit length of 7 keeps the NUL inside the last text, where a plain literal would end.
  const Case cases[] = {{"plain é", "plain é"},
                        {"a\\b", "a\\\\b"},
                        {"tab\there\nnext", "tab\\there\\nnext"},
                        {std::string("\x01\x1f\x7f\r", 4), "\\x01\\x1F\\x7F\\x0D"},
                        {std::string("nul\0end", 7), "nul\\x00end"}};
  for (const Case& c : cases) EXPECT_EQ(TreeOutput::escapeText(c.text), c.escaped) << c.escaped;
}

// In this table, code 2 stands for a bad command line, 3 for a missing album XML or an old
// application version, 4 for a library database that cannot be used, 5 for a timeout and 1 for a
// missing module or an unknown ID.
TEST_F(QuillanCli, FailuresExitWithTheirCodeAndOneLine) {
  libraryfixture::Options oldApp;
  oldApp.applicationVersion = "8.0.1";
  libraryfixture::Options oldModel;
  oldModel.majorVersion = 83;
  std::string damaged = library("damaged");
  // Replaces just the database of a complete library, so the failure comes from its content and
  // not from some other missing file.
  std::ofstream(damaged + "/Database/Library.tsdb", std::ios::binary | std::ios::trunc) << "not a database";
  // The bundle folder exists but is empty, which makes the missing module the cause of the failure
  // and not a missing folder.
  std::filesystem::create_directories(at("empty.bundle"));
  libraryfixture::Options noXml;
  noXml.writeAlbumXml = false;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
  };
  // The libraries are all written while this table is built, before the first run, so a shared
  // name would let one case overwrite another.
  const Case cases[] = {
      {"no album XML", {library("noxml", noXml)}, 3},
      {"application version 8", {library("oldapp", oldApp)}, 3},
      {"data-model version 83", {library("oldmodel", oldModel)}, 4},
      {"damaged library database", {damaged}, 4},
      {"a load that outlasts the timeout", {"--plugin", QUILLAN_GATED_BUNDLE, "--timeout", "0.2", library("gated")}, 5},
      {"no module in the bundle", {"--plugin", at("empty.bundle"), library("nomodule")}, 1},
      {"an unknown ID", {"--menu", "no-such-id", library("unknown")}, 1},
      {"a bad option", {"--no-such-option", library("badoption")}, 2},
      {"no library", {"--json"}, 2},
      {"a bad timeout", {"--timeout", "-1", library("badtimeout")}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, "");
    // Searching backwards from position 0 can match at the very start alone, so this checks the
    // prefix. Together with the count of one newline it holds the whole error output to a single
    // message line.
    EXPECT_EQ(r.err.rfind("quillan: ", 0), 0u) << r.err;
    EXPECT_EQ(occurrences(r.err, "\n"), 1u) << r.err;
  }
}

TEST_F(QuillanCli, ASignalDuringALoadCancelsItAndShutsDown) {
  std::string lib = library("lib");
  // The expected codes are 143 for SIGTERM (15) and 130 for SIGINT (2).
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    bool sent = false;
    Result r = run({"--verbose", "--plugin", QUILLAN_GATED_BUNDLE, lib}, [&](pid_t pid, const Result& so) {
      // The signal waits for the module's own message, so it arrives while the load is running and
      // not during start-up. The message stays in the collected text, so without the flag each
      // later read would send the signal again.
      if (!sent && so.err.find("gated load started") != std::string::npos) {
        sent = true;
        kill(pid, sig);
      }
    });
    // Tells a run that never reached the load apart from one that handled the signal wrongly.
    EXPECT_TRUE(sent) << r.err;
    EXPECT_EQ(r.code, 128 + sig) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(QuillanCli, TheServedTreeInBothForms) {
  std::string lib = library("lib");
  std::vector<std::string> args = tree_;
  args.insert(args.end(), {"--objects", lib});
  // A group line holds name, type, ID and object count, indented by two spaces per level. An
  // object line sits one level deeper, starts with a dash and holds ID, media type, path and
  // thumbnail path, with "-" for a missing value.
  Result text = run(args);
  EXPECT_EQ(text.code, 0) << text.err;
  EXPECT_EQ(text.err, "");
  // The album holds itself: it is listed once, not walked again below itself.
  EXPECT_EQ(text.out,
            "Library\torg.quillan.mediabrowser.quilla.root\troot\t0\n"
            "  Events\torg.quillan.mediabrowser.quilla.eventsFolder\tevents\t0\n"
            "    Trip \\\\ to\\tthe sea\torg.quillan.mediabrowser.quilla.event\te1\t2\n"
            "      - v1\timage\t/photos/beach\\tday.jpg\t-\n"
            "      - v2\tmovie\t/photos/clip.mov\t/thumbs/clip.jpg\n"
            "  Album\\x01\torg.quillan.mediabrowser.quilla.album\ta1\t2\n"
            "    - v2\tmovie\t/photos/clip.mov\t/thumbs/clip.jpg\n"
            "    - v3\taudio\t-\t-\n");

  args = tree_;
  // With -o the document goes to the file, so standard output must stay empty. The object v2
  // belongs to two groups: the text form prints it under both, while the JSON form lists its ID
  // twice and its details once.
  args.insert(args.end(), {"--json", "-o", at("tree.json"), lib});
  Result json = run(args);
  EXPECT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(json.out, "");
  std::string written = slurp(at("tree.json"));
  // With these arguments a syntax error gives a discarded value instead of an exception, so the
  // check below can show the text that failed.
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(written, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << written;
  // Keys in their fixed order; attribute keys in byte order; each object once, in tree order.
  const char* expected = R"({"library":"LIB","root":{"id":"root","name":"Library",
    "type":"org.quillan.mediabrowser.quilla.root","parentId":null,"objectCount":0,"attributes":null,"objectIds":[],
    "children":[{"id":"events","name":"Events","type":"org.quillan.mediabrowser.quilla.eventsFolder",
      "parentId":"root","objectCount":0,"attributes":null,"objectIds":[],"children":[{"id":"e1",
      "name":"Trip \\ to\tthe sea","type":"org.quillan.mediabrowser.quilla.event","parentId":"events",
      "objectCount":2,"attributes":null,"objectIds":["v1","v2"],"children":[]}]},
     {"id":"a1","name":"Album\u0001","type":"org.quillan.mediabrowser.quilla.album","parentId":"root",
      "objectCount":2,"attributes":{"B":"/wAQIA==","a":[1.5,null],"b":1,"nil":null},"objectIds":["v2","v3"],
      "children":[]}]},
    "objects":[{"id":"v1","name":"Beach","mediaType":"image","path":"/photos/beach\tday.jpg","thumbnailPath":null,
      "sourceProperties":{"Bad":"\ufffd(ok","Caption":"line one\nline two","Date":"2001-01-02T00:00:00.500Z",
        "Keywords":["beach","sea"],"Rating":3}},
     {"id":"v2","name":"Clip","mediaType":"movie","path":"/photos/clip.mov","thumbnailPath":"/thumbs/clip.jpg",
      "sourceProperties":null},
     {"id":"v3","name":null,"mediaType":"audio","path":null,"thumbnailPath":null,"sourceProperties":null}]})";
  nlohmann::ordered_json want = nlohmann::ordered_json::parse(expected);
  want["library"] = lib;
  // Comparing the serialized text covers the order of the keys as well, since ordered_json keeps
  // them as they were read.
  EXPECT_EQ(doc.dump(), want.dump());
}

TEST_F(QuillanCli, MenusAndTheirActions) {
  std::string lib = library("lib");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
  };
  // A menu prints a title line and then one line per item with its label and action. Without --in,
  // v2 is titled with Trip, the first group in the tree that lists it. A group without a menu is a
  // success with no output, whereas revealing a group or naming an unknown one fails. The open
  // script keeps its raw line breaks; the revealed path is escaped.
  const Case cases[] = {
      {{"--menu", "a1"}, 0, "Album\\x01\nOpen in Library\tcontextMenuOpen\n"},
      {{"--menu", "v2", "--in", "a1"},
       0,
       "Clip in Album\\x01\nOpen\tcontextMenuOpen\nReveal\\tin Files\tcontextMenuReveal\n"},
      {{"--menu", "v2"},
       0,
       "Clip in Trip \\\\ to\\tthe sea\nOpen\tcontextMenuOpen\nReveal\\tin Files\tcontextMenuReveal\n"},
      {{"--menu", "events"}, 0, ""},
      {{"--open", "a1"}, 0, "tell the library\n  show \"a1\"\nend tell\n"},
      {{"--reveal", "v1"}, 0, "/photos/beach\\tday.jpg\n"},
      {{"--reveal", "a1"}, 1, ""},
      {{"--menu", "v2", "--in", "no-such-group"}, 1, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = tree_;
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(lib);
    SCOPED_TRACE(testing::PrintToString(c.args));
    Result r = run(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
    // Checks both directions: a failed run must say something on standard error, and a successful
    // one must say nothing.
    EXPECT_EQ(r.err.empty(), c.code == 0) << r.err;
  }
}

TEST_F(QuillanCli, PasteboardsRoundTrip) {
  std::string lib = library("lib");
  std::vector<std::string> args = tree_;
  args.insert(args.end(), {"--copy", "a1", "v2", lib});
  Result copied = run(args);
  ASSERT_EQ(copied.code, 0) << copied.err;
  // The copied object comes back as a bare path: its ID and thumbnail are gone, and its type reads
  // as image although the tree calls v2 a movie. The group keeps its name, type, ID and count.
  const std::string readBack =
      "Album\\x01\torg.quillan.mediabrowser.quilla.album\ta1\t2\n"
      "- -\timage\t/photos/clip.mov\t-\n";
  size_t end = copied.out.find("</plist>\n");
  ASSERT_NE(end, std::string::npos) << copied.out;
  // The output is a property list followed by the text read back from it. The closing tag and its
  // newline are 9 characters, so end + 9 is where the text begins.
  std::string xml = copied.out.substr(0, end + 9);
  EXPECT_EQ(copied.out.substr(end + 9), readBack);
  Value saved = platform::PropertyList::read({reinterpret_cast<const uint8_t*>(xml.data()), xml.size()});
  EXPECT_EQ(saved[Value("org.quillan.mediabrowser.pasteboard.groupIDs")], Value::array({"a1"}));

  std::ofstream(at("saved.xml"), std::ios::binary) << xml;
  // Half of the document has lost its closing tags, so it cannot be parsed as a property list.
  std::ofstream(at("damaged.xml"), std::ios::binary) << xml.substr(0, xml.size() / 2);
  struct Case {
    std::string file;
    int code;
    std::string out;
  };
  // Pasting the saved file must give the very text that the copy printed. An unreadable or absent
  // file ends with code 1 and no output.
  for (const Case& c :
       {Case{at("saved.xml"), 0, readBack}, Case{at("damaged.xml"), 1, ""}, Case{at("missing.xml"), 1, ""}}) {
    SCOPED_TRACE(c.file);
    args = tree_;
    args.insert(args.end(), {"--paste", c.file, lib});
    Result pasted = run(args);
    EXPECT_EQ(pasted.code, c.code) << pasted.err;
    EXPECT_EQ(pasted.out, c.out);
  }
}

// The plug-in module on a library: whatever tree it serves, the text and the JSON forms say
// the same, and the library's files stay byte for byte as they were.
TEST_F(QuillanCli, TheModuleBrowsesALibraryWithoutWritingIt) {
  std::string lib = library("lib");
  // Taken before the first run and compared after both, so a file that either run creates, deletes
  // or changes fails the test.
  auto before = snapshot(lib);
  Result text = run({"--objects", lib});
  ASSERT_EQ(text.code, 0) << text.err;
  Result json = run({"--json", lib});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(snapshot(lib), before);

  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(json.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << json.out;
  ASSERT_TRUE(doc["objects"].is_array());
  EXPECT_EQ(doc["root"]["type"], "org.quillan.mediabrowser.quilla.root");
  // The text form rebuilt from the JSON document.
  std::map<std::string, nlohmann::ordered_json> objects;
  // Objects are indexed by ID so that the walk can look them up in the order of each group's list.
  // An ID that is not a string goes under the empty key, and the lookup in the walk does the same.
  for (const auto& o : doc["objects"]) objects[o["id"].is_string() ? o["id"].get<std::string>() : ""] = o;
  auto field = [](const nlohmann::ordered_json& v) {
    return v.is_string() ? TreeOutput::escapeText(v.get<std::string>()) : std::string("-");
  };
  std::string rebuilt;
  // A named std::function lets the lambda call itself. It follows the order of the text form: the
  // group's line, its objects, then its child groups. A group at level 1 is indented by 2 spaces
  // and its objects by 4.
  std::function<void(const nlohmann::ordered_json&, int)> walk = [&](const nlohmann::ordered_json& g, int level) {
    rebuilt += std::string(size_t(2 * level), ' ') + field(g["name"]) + "\t" + field(g["type"]) + "\t" +
               field(g["id"]) + "\t" + std::to_string(g["objectCount"].get<int64_t>()) + "\n";
    for (const auto& id : g["objectIds"]) {
      const nlohmann::ordered_json& o = objects[id.is_string() ? id.get<std::string>() : ""];
      rebuilt += std::string(size_t(2 * level + 2), ' ') + "- " + field(o["id"]) + "\t" +
                 o["mediaType"].get<std::string>() + "\t" + field(o["path"]) + "\t" + field(o["thumbnailPath"]) + "\n";
    }
    for (const auto& child : g["children"]) walk(child, level + 1);
  };
  walk(doc["root"], 0);
  EXPECT_EQ(text.out, rebuilt);
}

// The lines of the top-level group named `name` in the text form: its own and those below it.
std::string topLevelBlock(const std::string& text, const std::string& name) {
  std::string block;
  bool in = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    at = end == std::string::npos ? text.size() : end + 1;
    // A line indented by exactly two spaces starts a top-level group and switches the copying on
    // or off. Deeper lines have a third space and leave it as it is, so they follow their group.
    // The tab after the name stops "Photos" from matching a longer name that begins the same way.
    if (line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ') in = line.rfind("  " + name + "\t", 0) == 0;
    if (in) block += line;
  }
  return block;
}

// The real module on a demo library: the top-level groups in their fixed order under their
// names, the faces and places trees, a folder with its album and a smart album's content.
TEST_F(QuillanCli, TheTreeOfARealLibrary) {
  std::string lib = demoLibrary();
  auto before = snapshot(lib);
  Result text = run({"--quiet", "--objects", lib});
  ASSERT_EQ(text.code, 0) << text.err;
  EXPECT_EQ(text.err, "");
  EXPECT_EQ(text.out.substr(0, text.out.find('\n') + 1), "Quilla\torg.quillan.mediabrowser.quilla.root\tQuilla\t6\n");
  std::vector<std::string> top;
  // Finds the lines indented by two spaces or more. A third space means a deeper level and a dash
  // means an object, so what remains are top-level groups, whose names run up to the first tab.
  for (size_t at = text.out.find("\n  "); at != std::string::npos; at = text.out.find("\n  ", at + 1))
    if (text.out[at + 3] != ' ' && text.out[at + 3] != '-')
      top.push_back(text.out.substr(at + 3, text.out.find('\t', at + 3) - at - 3));
  EXPECT_EQ(top, (std::vector<std::string>{"Events", "Photos", "Faces", "Places", "Last 12 Months", "Flagged", "Travel",
                                           "Family", "Last Import", "demo.account", "Four stars and up", "At the beach",
                                           "Flagged this year"}));

  const std::string v2 = "gyxsP8hyaQtADlHNqNe5kQ\timage\t" + lib +
                         "/Previews/2009/01/01/20090101-090000/IMG_0002 - Version 2.jpg\t" + lib +
                         "/Thumbnails/2009/01/01/20090101-090000/IMG_0002 - Version 2.jpg\n";
  // Builds an object's line without indent or dash, because the same object appears at different
  // depths. Preview and thumbnail have the same relative path below two different folders.
  auto object = [&](const char* id, const char* file) {
    return std::string(id) + "\timage\t" + lib + "/Previews/" + file + "\t" + lib + "/Thumbnails/" + file + "\n";
  };
  const std::string v1 = object("GUGgT219zio+xEoJw4IqIw", "2009/01/01/20090101-090000/IMG_0001.jpg");
  const std::string v7 = object("H6TvXIjJR%3lF7KuWG1F9A", "2009/01/10/20090110-000000/IMG_0007.jpg");
  const std::string v3 = object("fkLVLStE3ndaW+Gwe2wSXA", "2009/01/01/20090101-090000/IMG_0003.jpg");
  const std::string v5 = object("4M4NFNx4FyYSO72xO74sHA", "2009/01/10/20090110-000000/IMG_0005.jpg");
  const std::string v6 = object("96lNo2oCeVKIPF+8aPiJAQ", "2009/01/10/20090110-000000/IMG_0006.jpg");
  // Photos: every version the library shows, as Events.
  EXPECT_EQ(topLevelBlock(text.out, "Photos"),
            "  Photos\torg.quillan.mediabrowser.quilla.library\tallPhotosAlbum\t6\n    - " + v1 + "    - " + v2 +
                "    - " + v3 + "    - " + v5 + "    - " + v6 + "    - " + v7);
  EXPECT_EQ(topLevelBlock(text.out, "Four stars and up"),
            "  Four stars and up\torg.quillan.mediabrowser.quilla.smartAlbum\tNDMQTjc6j9horA2zF6mrOw\t2\n"
            "    - " +
                v1 + "    - " + v7);
  // Without --objects the output has group lines alone, which keeps the expected blocks short. The
  // counts are still printed.
  Result groups = run({"--quiet", lib});
  ASSERT_EQ(groups.code, 0) << groups.err;
  struct Case {
    const char* name;
    std::string lines;
  };
  // A count need not be the sum of the groups below: Places has 3 from Japan's 2 and Switzerland's
  // 1, but demo.account has 0 although its album has 6. The ü in Zürich is written as its two
  // UTF-8 bytes and is printed unescaped.
  const Case cases[] = {
      {"Faces",
       "  Faces\torg.quillan.mediabrowser.quilla.faces\tpeopleAlbum\t2\n"
       "    Ana\torg.quillan.mediabrowser.quilla.faces\tv1qRwHO%BcSYNoPPBg7aJQ\t0\n"
       "    Jonas\torg.quillan.mediabrowser.quilla.faces\t4n6Xj5S26go9SfjwBq20kg\t0\n"
       "    Mei\torg.quillan.mediabrowser.quilla.faces\tqBSQISJqgklBeFrq4kdIaw\t1\n"
       "    Sam\torg.quillan.mediabrowser.quilla.faces\tCwR29SS2NyHHDBN6FoulHg\t1\n"},
      {"Places",
       "  Places\torg.quillan.mediabrowser.quilla.Places\tallPlacedPhotosAlbum\t3\n"
       "    Japan\torg.quillan.mediabrowser.quilla.Places.country\tui9DbDz1botN%qbBKrVPGQ\t2\n"
       "      Kyoto\torg.quillan.mediabrowser.quilla.Places.province\tTdxdk1gDkRqDo66hTcQsrg\t2\n"
       "        Kyoto\torg.quillan.mediabrowser.quilla.Places.city\tbCSFTh5spW7Fs1TcolJhkQ\t2\n"
       "    Switzerland\torg.quillan.mediabrowser.quilla.Places.country\tLr8RAQZn6a%mKkqptw2lIg\t1\n"
       "      Z\xC3\xBCrich\torg.quillan.mediabrowser.quilla.Places.province\tNDLiHK5d+e9lMEmI3hIUEg\t1\n"
       "        Z\xC3\xBCrich\torg.quillan.mediabrowser.quilla.Places.city\tEcuVt5T4osw3%HaWON7Vbg\t1\n"},
      {"Travel",
       "  Travel\torg.quillan.mediabrowser.quilla.folder\tUvJlUXRvhXWvVVlzwrt0hg\t6\n"
       "    Archive\torg.quillan.mediabrowser.quilla.folder\tUXAzOAHddqoT%NSl86ozlw\t0\n"
       "    Best of the year\torg.quillan.mediabrowser.quilla.album\tEGjZn+gVlkka+NDdzL6PuQ\t6\n"},
      {"demo.account",
       "  demo.account\torg.quillan.mediabrowser.quilla.webGalleryAccount\tQZHPublishServiceNimbo_demo.account\t0\n"
       "    Shared with friends\torg.quillan.mediabrowser.quilla.published\t8%bznV0SI%w3hsenu+8+aQ\t6\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(topLevelBlock(groups.out, c.name), c.lines) << c.name;
  // A face's objects, in both forms.
  EXPECT_NE(text.out.find("    Mei\torg.quillan.mediabrowser.quilla.faces\tqBSQISJqgklBeFrq4kdIaw\t1\n      - " + v2),
            std::string::npos);
  Result json = run({"--quiet", "--json", lib});
  ASSERT_EQ(json.code, 0) << json.err;
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(json.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << json.out;
  EXPECT_EQ(doc["library"], lib);
  // Stays null when no top-level group has this ID; the lookups below then give null and both
  // comparisons fail.
  nlohmann::ordered_json smart;
  for (const auto& g : doc["root"]["children"])
    if (g["id"] == "NDMQTjc6j9horA2zF6mrOw") smart = g;
  EXPECT_EQ(smart["name"], "Four stars and up");
  EXPECT_EQ(smart["objectIds"],
            nlohmann::ordered_json::parse(R"(["GUGgT219zio+xEoJw4IqIw","H6TvXIjJR%3lF7KuWG1F9A"])"));
  EXPECT_EQ(snapshot(lib), before);
}

// A real album's menu and its open script; the pasteboard of a real smart album and object.
TEST_F(QuillanCli, MenusAndPasteboardsOfARealLibrary) {
  std::string lib = demoLibrary();
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
  };
  // Here the titles are fixed texts and not the names of the group or object. The album number in
  // the script is above 4294967295, the largest 32-bit value, so it has to pass through in 64
  // bits; cut to 32 it would read 10.
  const Case cases[] = {
      {{"--menu", "EGjZn+gVlkka+NDdzL6PuQ"}, 0, "Group Context Menu\nOpen in Quilla\tcontextMenuOpen\n"},
      {{"--menu", "GUGgT219zio+xEoJw4IqIw", "--in", "NDMQTjc6j9horA2zF6mrOw"},
       0,
       "Object Context Menu\nOpen in Quilla\tcontextMenuOpen\n"},
      {{"--open", "EGjZn+gVlkka+NDdzL6PuQ"},
       0,
       "tell application \"Quilla\"\n"
       "repeat with thisWindow in windows\n"
       " if (miniaturized of thisWindow) then\n"
       " set miniaturized of thisWindow to false\n"
       " end if\n"
       " end repeat\n"
       " activate \n"
       " select album id 4294967306\n"
       "end tell\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(lib);
    SCOPED_TRACE(testing::PrintToString(c.args));
    Result r = run(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
  }

  Result copied = run({"--quiet", "--copy", "NDMQTjc6j9horA2zF6mrOw", "GUGgT219zio+xEoJw4IqIw", lib});
  ASSERT_EQ(copied.code, 0) << copied.err;
  const std::string file = "2009/01/01/20090101-090000/IMG_0001.jpg";
  // With the real module the object keeps its ID and thumbnail on the way through the pasteboard,
  // unlike the object from the test bundle.
  const std::string readBack =
      "Four stars and up\torg.quillan.mediabrowser.quilla.smartAlbum\tNDMQTjc6j9horA2zF6mrOw\t2\n"
      "- GUGgT219zio+xEoJw4IqIw\timage\t" +
      lib + "/Previews/" + file + "\t" + lib + "/Thumbnails/" + file + "\n";
  size_t end = copied.out.find("</plist>\n");
  ASSERT_NE(end, std::string::npos) << copied.out;
  EXPECT_EQ(copied.out.substr(end + 9), readBack);
  std::string xml = copied.out.substr(0, end + 9);
  Value saved = platform::PropertyList::read({reinterpret_cast<const uint8_t*>(xml.data()), xml.size()});
  Value albums = saved[Value("AlbumDataListPboardType")][Value("ListOfAlbums")];
  // Must stop the test here, because taking the front of an empty array is undefined.
  ASSERT_TRUE(albums.isArray() && !albums.arrayValue().empty()) << xml;
  Value album = albums.arrayValue().front();
  EXPECT_EQ(album[Value("AlbumId")], Value("NDMQTjc6j9horA2zF6mrOw"));
  // The album's entry lists both of its objects, although just one of them was named on the
  // command line.
  EXPECT_EQ(album[Value("KeyList")], Value::array({"GUGgT219zio+xEoJw4IqIw", "H6TvXIjJR%3lF7KuWG1F9A"}));
  Value master = saved[Value("AlbumDataListPboardType")][Value("MasterImageList")][Value("GUGgT219zio+xEoJw4IqIw")];
  EXPECT_EQ(master[Value("ImagePath")], Value(lib + "/Previews/" + file));
  std::ofstream(at("saved.xml"), std::ios::binary) << xml;
  Result pasted = run({"--quiet", "--paste", at("saved.xml"), lib});
  EXPECT_EQ(pasted.code, 0) << pasted.err;
  EXPECT_EQ(pasted.out, readBack);
}

TEST_F(QuillanCli, WatchPrintsEveryNewTreeUntilASignal) {
  std::string lib = library("lib");
  std::string xml = lib + "/VeloraShared/AlbumData2.xml";
  // Read before the program starts, so the rewrite below can replace one key and keep the rest of
  // the file as the builder wrote it.
  Value list = platform::PropertyList::readFile(xml);
  ASSERT_TRUE(list.isDictionary());
  const std::string rootLine = "\torg.quillan.mediabrowser.quilla.root\t";
  bool rewritten = false, sent = false;
  Result r = run({"--watch", lib}, [&](pid_t pid, const Result& so) {
    // The type of the root appears once in each printed tree, so counting it counts the trees.
    size_t trees = occurrences(so.out, rootLine);
    // The first tree shows that the program has loaded the library, so the change of the file
    // comes afterwards and must lead to a second tree. The flag is set before the write, so later
    // output does not repeat it.
    if (trees >= 1 && !rewritten) {
      rewritten = true;
      Value changed = list;
      changed.mutableDictionary()[Value("List of Albums")] =
          Value::array({Value::dictionary({{"AlbumId", 77}, {"AlbumName", "New"}, {"KeyList", Value::array()}})});
      ASSERT_TRUE(platform::PropertyList::writeFile(changed, xml, platform::PropertyList::Format::Xml));
    }
    // The second tree proves that the change was noticed, and the signal then ends the run. If it
    // never comes, run kills the program after a minute and sent stays false.
    if (trees >= 2 && !sent) {
      sent = true;
      kill(pid, SIGTERM);
    }
  });
  EXPECT_TRUE(sent) << r.out << r.err;
  // A signal is the normal end of watching, so the code is 0 and not 143 as for a signal during a
  // load.
  EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
