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
#include "tools/fixture/LibraryFixture.h"

extern char** environ;

namespace {

using platform::Value;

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
  if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
    ADD_FAILURE() << "pipe";
    return r;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> all{QUILLAN_CLI};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, QUILLAN_CLI, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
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
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ADD_FAILURE() << "the run outlasted a minute: " << r.out << r.err;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, size_t(n));
        if (progress) progress(pid, r);
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  return r;
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Every file below a folder and its bytes.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class QuillanCli : public ::testing::Test {
 protected:
  // A small library written by the fixture builder (two versions in one folder).
  std::string library(const std::string& name, libraryfixture::Options options = {}) {
    libraryfixture::LibraryBuilder b(std::move(options));
    int64_t folder = b.addRow("WZFolder", {{"name", "Trip"}, {"folderType", 2}});
    b.addRow("WZVersion", {{"name", "IMG_1"}, {"projectUuid", b.value("WZFolder", folder, "uuid")}});
    b.addRow("WZVersion", {{"name", "IMG_2"}, {"mainRating", 3}});
    std::string path = dir_.at(name);
    EXPECT_TRUE(b.write(path)) << b.error();
    return path;
  }
  std::string at(const std::string& relative) const { return dir_.at(relative); }

  const std::vector<std::string> tree_{"--plugin", QUILLAN_TREE_BUNDLE};

 private:
  TempDir dir_;
};

TEST(QuillanCliText, EscapesEveryByteThatCouldBreakALine) {
  struct Case {
    std::string text, escaped;
  };
  const Case cases[] = {{"plain é", "plain é"},
                        {"a\\b", "a\\\\b"},
                        {"tab\there\nnext", "tab\\there\\nnext"},
                        {std::string("\x01\x1f\x7f\r", 4), "\\x01\\x1F\\x7F\\x0D"},
                        {std::string("nul\0end", 7), "nul\\x00end"}};
  for (const Case& c : cases) EXPECT_EQ(TreeOutput::escapeText(c.text), c.escaped) << c.escaped;
}

TEST_F(QuillanCli, FailuresExitWithTheirCodeAndOneLine) {
  libraryfixture::Options oldApp;
  oldApp.applicationVersion = "8.0.1";
  libraryfixture::Options oldModel;
  oldModel.majorVersion = 83;
  std::string damaged = library("damaged");
  std::ofstream(damaged + "/Database/Library.tsdb", std::ios::binary | std::ios::trunc) << "not a database";
  std::filesystem::create_directories(at("empty.bundle"));
  libraryfixture::Options noXml;
  noXml.writeAlbumXml = false;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
  };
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
    EXPECT_EQ(r.err.rfind("quillan: ", 0), 0u) << r.err;
    EXPECT_EQ(occurrences(r.err, "\n"), 1u) << r.err;
  }
}

TEST_F(QuillanCli, ASignalDuringALoadCancelsItAndShutsDown) {
  std::string lib = library("lib");
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    bool sent = false;
    Result r = run({"--verbose", "--plugin", QUILLAN_GATED_BUNDLE, lib}, [&](pid_t pid, const Result& so) {
      if (!sent && so.err.find("gated load started") != std::string::npos) {
        sent = true;
        kill(pid, sig);
      }
    });
    EXPECT_TRUE(sent) << r.err;
    EXPECT_EQ(r.code, 128 + sig) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(QuillanCli, TheServedTreeInBothForms) {
  std::string lib = library("lib");
  std::vector<std::string> args = tree_;
  args.insert(args.end(), {"--objects", lib});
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
  args.insert(args.end(), {"--json", "-o", at("tree.json"), lib});
  Result json = run(args);
  EXPECT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(json.out, "");
  std::string written = slurp(at("tree.json"));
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
  EXPECT_EQ(doc.dump(), want.dump());
}

TEST_F(QuillanCli, MenusAndTheirActions) {
  std::string lib = library("lib");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
  };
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
    EXPECT_EQ(r.err.empty(), c.code == 0) << r.err;
  }
}

TEST_F(QuillanCli, PasteboardsRoundTrip) {
  std::string lib = library("lib");
  std::vector<std::string> args = tree_;
  args.insert(args.end(), {"--copy", "a1", "v2", lib});
  Result copied = run(args);
  ASSERT_EQ(copied.code, 0) << copied.err;
  const std::string readBack =
      "Album\\x01\torg.quillan.mediabrowser.quilla.album\ta1\t2\n"
      "- -\timage\t/photos/clip.mov\t-\n";
  size_t end = copied.out.find("</plist>\n");
  ASSERT_NE(end, std::string::npos) << copied.out;
  std::string xml = copied.out.substr(0, end + 9);
  EXPECT_EQ(copied.out.substr(end + 9), readBack);
  Value saved = platform::PropertyList::read({reinterpret_cast<const uint8_t*>(xml.data()), xml.size()});
  EXPECT_EQ(saved[Value("org.quillan.mediabrowser.pasteboard.groupIDs")], Value::array({"a1"}));

  std::ofstream(at("saved.xml"), std::ios::binary) << xml;
  std::ofstream(at("damaged.xml"), std::ios::binary) << xml.substr(0, xml.size() / 2);
  struct Case {
    std::string file;
    int code;
    std::string out;
  };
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
  for (const auto& o : doc["objects"]) objects[o["id"].is_string() ? o["id"].get<std::string>() : ""] = o;
  auto field = [](const nlohmann::ordered_json& v) {
    return v.is_string() ? TreeOutput::escapeText(v.get<std::string>()) : std::string("-");
  };
  std::string rebuilt;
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

TEST_F(QuillanCli, WatchPrintsEveryNewTreeUntilASignal) {
  std::string lib = library("lib");
  std::string xml = lib + "/VeloraShared/AlbumData2.xml";
  Value list = platform::PropertyList::readFile(xml);
  ASSERT_TRUE(list.isDictionary());
  const std::string rootLine = "\torg.quillan.mediabrowser.quilla.root\t";
  bool rewritten = false, sent = false;
  Result r = run({"--watch", lib}, [&](pid_t pid, const Result& so) {
    size_t trees = occurrences(so.out, rootLine);
    if (trees >= 1 && !rewritten) {
      rewritten = true;
      Value changed = list;
      changed.mutableDictionary()[Value("List of Albums")] =
          Value::array({Value::dictionary({{"AlbumId", 77}, {"AlbumName", "New"}, {"KeyList", Value::array()}})});
      ASSERT_TRUE(platform::PropertyList::writeFile(changed, xml, platform::PropertyList::Format::Xml));
    }
    if (trees >= 2 && !sent) {
      sent = true;
      kill(pid, SIGTERM);
    }
  });
  EXPECT_TRUE(sent) << r.out << r.err;
  EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
