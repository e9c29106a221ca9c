// The plug-in's whole load of a generated library (100,000 versions, and 10,000 to show
// whether time grows linearly) against a raw scan of the same columns with the engine's C
// interface and against a Python script doing the same scan.
//
// Per case, before anything is timed: the library is generated once into the data folder
// (kept while its stamp matches the generator version and options); one untimed load, during
// which every connection the load opens records each column it reads (an authorizer installed
// by an auto-extension), gives the (file, table, column) triples the scans read; one warm run
// of each side; the Python script's five runs (it times itself); and a check that the tree's
// media objects are as many as one hand-written count over the same files says: a mismatch
// ends the run, so a broken load cannot look fast.
//
//   build/release/bench/bench_LibraryLoadBench          # both cases, 5 repetitions each
//   build/release/bench/bench_LibraryLoadBench --quillan-one-load LIBRARY   # one load, VmHWM
//
// "load" is JVMediaBrowser::requestData to the root handed over, on a fresh plug-in whose
// library files were warmed as a first loadData warms them and whose host load-data lock
// exists, so the timed load warms nothing.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RatioReporter.h"
#include "host/JVMediaBrowser.h"
#include "host/JVMediaBrowserConstants.h"
#include "host/JVPluginManager.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "plugin/JVQuillanPlugin.h"
#include "tools/fixture/DemoLibrary.h"

extern char** environ;

namespace {

using platform::makeRef;
using platform::Ref;
using platform::Value;

constexpr const char* kIdentifier = "org.quillan.photos.bench";

// --- The columns a load reads ---------------------------------------------------------------

// file -> table -> columns
using Triples = std::map<std::string, std::map<std::string, std::set<std::string>>>;

struct ReadRecorder {
  std::mutex mu;
  Triples reads;  // guarded by mu
  std::atomic<bool> on{false};
};
ReadRecorder gRecorder;

int recordRead(void* db, int action, const char* table, const char* column, const char* schema, const char*) {
  if (action != SQLITE_READ || !gRecorder.on.load() || !table || !column || !*column || !schema) return SQLITE_OK;
  if (std::strcmp(schema, "main") != 0) return SQLITE_OK;
  const char* file = sqlite3_db_filename(static_cast<sqlite3*>(db), "main");
  if (!file || !*file) return SQLITE_OK;
  std::lock_guard hold(gRecorder.mu);
  gRecorder.reads[file][table].insert(column);
  return SQLITE_OK;
}

int installRecorder(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_set_authorizer(db, recordRead, db);
  return SQLITE_OK;
}

std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// One prepare and step loop per table, every recorded column read by its type; no objects.
int64_t rawScan(const Triples& triples) {
  int64_t touched = 0;
  for (const auto& [file, tables] : triples) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      continue;
    }
    for (const auto& [table, columns] : tables) {
      std::string sql = "select ";
      for (const std::string& c : columns) sql += (sql.size() > 7 ? "," : "") + quoted(c);
      sql += " from " + quoted(table);
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) continue;
      const int n = sqlite3_column_count(st);
      while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i) {
          switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER:
              touched += sqlite3_column_int64(st, i) & 1;
              break;
            case SQLITE_FLOAT:
              touched += sqlite3_column_double(st, i) > 0;
              break;
            case SQLITE_TEXT: {
              const unsigned char* p = sqlite3_column_text(st, i);
              touched += sqlite3_column_bytes(st, i) + (p && *p ? 1 : 0);
              break;
            }
            case SQLITE_BLOB: {
              const void* p = sqlite3_column_blob(st, i);
              touched += sqlite3_column_bytes(st, i) + (p ? 1 : 0);
              break;
            }
            default:
              break;
          }
        }
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
  }
  return touched;
}

// --- The load -----------------------------------------------------------------------------

// The host's preferences name this library's album XML (read by a plug-in's init).
void pointHostAt(const std::string& library) {
  Value domain = Value::dictionary(
      {{JVKivappsPrefsQuillaKey, Value::array({Value(platform::Path::fileURLWithPath(library + "/AlbumData.xml"))})}});
  std::filesystem::create_directories(std::filesystem::path(JVKivappsPrefsPath()).parent_path());
  quillanbench::require(
      platform::PropertyList::writeFile(domain, JVKivappsPrefsPath(), platform::PropertyList::Format::Xml),
      "write the host's preferences");
  platform::UserDefaults::standardUserDefaults().synchronize();
}

// A fresh plug-in, enabled, with both library files warmed as a first loadData warms them, and the
// host's load-data lock made, so a load through it warms nothing.
Ref<JVQuillanPlugin> preparedPlugin(const std::string& library) {
  auto plugin = makeRef<JVQuillanPlugin>(nullptr, kIdentifier);
  JVPluginManager::sharedPluginManager().registerPlugin(plugin);
  JVQuillanPlugin::warmDatabaseFile(library + "/Database/ImageProxies.tsdb");
  JVQuillanPlugin::warmDatabaseFile(library + "/Database/Library.tsdb");
  plugin->waitForThreads(60);
  plugin->loadDataLock(true);
  return plugin;
}

// The root a load handed over (nil when none came).
Ref<JVMediaGroup> load(JVQuillanPlugin& plugin) {
  if (JVMediaBrowser::requestData(plugin, 3600) != JVMediaManager::LoadWait::kNewRoot) return nullptr;
  return plugin.rootMediaGroup();
}

void dispose(Ref<JVQuillanPlugin>& plugin) {
  JVMediaBrowser::shutDown(*plugin, 60);
  plugin.reset();
}

// The distinct media objects of a tree (by ID), depth first.
size_t mediaObjectCount(const Ref<JVMediaGroup>& root) {
  std::set<std::string> ids;
  std::set<const JVMediaGroup*> seen;
  std::vector<Ref<JVMediaGroup>> stack{root};
  while (!stack.empty()) {
    Ref<JVMediaGroup> g = stack.back();
    stack.pop_back();
    if (!g || !seen.insert(g.get()).second) continue;
    for (const Ref<JVMediaObject>& o : g->mediaObjects())
      if (o && o->ID()) ids.insert(*o->ID());
    for (const Ref<JVMediaGroup>& child : g->childGroups()) stack.push_back(child);
  }
  return ids.size();
}

// The versions a load shows, counted by hand over the library's two database files: not an
// original, rated 0 or more, not in the trash, not hidden, shown in the library, not on the
// placeholder master, on a master of an image, audio or movie type, and with a file path: an
// up-to-date preview, or a master inside the library. A referenced master's file is reached only
// through its alias, which the generator's stand-in alias records never resolve.
int64_t expectedMediaObjects(const std::string& library) {
  sqlite3* db = nullptr;
  int64_t n = -1;
  const std::string file = library + "/Database/Library.tsdb";
  const std::string proxies = library + "/Database/ImageProxies.tsdb";
  // An attached file opens with the main file's flags, so both are read-only.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* attach = nullptr;
    bool attached = sqlite3_prepare_v2(db, "attach ? as proxies", -1, &attach, nullptr) == SQLITE_OK &&
                    sqlite3_bind_text(attach, 1, proxies.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
                    sqlite3_step(attach) == SQLITE_DONE;
    sqlite3_finalize(attach);
    sqlite3_stmt* st = nullptr;
    const char* sql =
        "select count(*) from WZVersion where isOriginal = 0 and mainRating >= 0 and isInTrash = 0 and "
        "isHidden = 0 and showInLibrary = 1 and masterUuid <> 'blankMaster' and "
        "masterId in (select modelId from WZMaster where type in ('IMGT','AUDT','VIDT')) and "
        "(modelId in (select versionId from proxies.WZImageProxyState where fullSizePreviewUpToDate = 1 and "
        "fullSizePreviewPath is not null) or "
        "masterId in (select modelId from WZMaster where fileIsReference = 0 and imagePath is not null))";
    if (attached && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return n;
}

// --- Children -----------------------------------------------------------------------------

// Runs a program (found on PATH) and answers its standard output; nullopt when it failed.
std::optional<std::string> runProgram(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out)) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  close(out[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

// The peak resident size of this process, in kB (VmHWM).
int64_t peakResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
  return -1;
}

// --- The cases ----------------------------------------------------------------------------

struct Case {
  const char* name;
  int64_t versions;
  int64_t events;
  std::string library;
  Triples triples;
  std::string triplesFile;
  double pythonSeconds = -1;
  int64_t peakKilobytes = -1;
};

std::string dataDir() { return QUILLAN_BENCH_DATA_DIR; }

// The generated library of a case, made when missing or made by other options.
void makeFixture(Case& c) {
  libraryfixture::DemoSpec spec{.versions = c.versions,
                                .seed = 1,
                                .minorVersion = 92,
                                .referencedShare = 0.1,
                                .keywords = 300,
                                .events = c.events,
                                .smartAlbums = 12};
  std::ostringstream stamp;
  stamp << "generator " << libraryfixture::kGeneratorVersion << " versions " << spec.versions << " seed " << spec.seed
        << " minor " << spec.minorVersion << " referenced " << *spec.referencedShare << " keywords " << *spec.keywords
        << " events " << *spec.events << " smart " << *spec.smartAlbums << " files " << spec.files << "\n";
  c.library = dataDir() + "/library-" + c.name;
  std::string stampFile = c.library + ".stamp";
  std::ifstream old(stampFile);
  std::string kept((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  if (kept == stamp.str() && std::filesystem::exists(c.library + "/AlbumData.xml")) return;
  std::filesystem::remove_all(c.library);
  std::filesystem::remove(stampFile);
  std::filesystem::create_directories(dataDir());
  std::fprintf(stderr, "Writing the %s-version library into %s ...\n", c.name, c.library.c_str());
  std::string error;
  if (!libraryfixture::makeDemoLibrary(spec, c.library, &error)) {
    std::fprintf(stderr, "bench fixture: %s\n", error.c_str());
    std::exit(1);
  }
  std::ofstream(stampFile) << stamp.str();
}

void prepare(Case& c, const std::string& self) {
  makeFixture(c);
  pointHostAt(c.library);

  // The columns the load reads, from an untimed load.
  {
    std::lock_guard hold(gRecorder.mu);
    gRecorder.reads.clear();
  }
  gRecorder.on.store(true);
  Ref<JVQuillanPlugin> plugin = preparedPlugin(c.library);
  Ref<JVMediaGroup> root = load(*plugin);
  gRecorder.on.store(false);
  dispose(plugin);
  {
    std::lock_guard hold(gRecorder.mu);
    c.triples = gRecorder.reads;
  }
  nlohmann::json files = nlohmann::json::array();
  for (const auto& [file, tables] : c.triples) {
    nlohmann::json t = nlohmann::json::object();
    for (const auto& [table, columns] : tables) t[table] = std::vector<std::string>(columns.begin(), columns.end());
    files.push_back({{"path", file}, {"tables", t}});
  }
  c.triplesFile = dataDir() + "/triples-" + c.name + ".json";
  std::ofstream(c.triplesFile) << nlohmann::json{{"files", files}}.dump(1) << "\n";

  // One warm run of each side (so all read from the page cache), then Python's five runs.
  benchmark::DoNotOptimize(rawScan(c.triples));
  std::vector<double> python;
  const std::string script = std::string(QUILLAN_BENCH_SOURCE_DIR) + "/raw_scan.py";
  for (int run = 0; run < 6; ++run) {
    std::optional<std::string> out = runProgram({"python3", script, c.triplesFile});
    if (!out) {
      std::fprintf(stderr, "bench: python3 %s failed\n", script.c_str());
      std::exit(1);
    }
    if (run > 0) python.push_back(std::atof(out->c_str()));  // the first run warms
  }
  std::sort(python.begin(), python.end());
  c.pythonSeconds = python[python.size() / 2];

  // The peak memory of one load, in a child of its own.
  if (std::optional<std::string> out = runProgram({self, "--quillan-one-load", c.library}))
    c.peakKilobytes = std::atoll(out->c_str());

  // The load's answer against the hand-written count.
  size_t got = mediaObjectCount(root);
  int64_t want = expectedMediaObjects(c.library);
  if (!root || int64_t(got) != want) {
    std::fprintf(stderr, "bench: the load of %s gave %s with %zu media objects, the count over its files %lld\n",
                 c.library.c_str(), root ? "a tree" : "no tree", got, static_cast<long long>(want));
    std::exit(1);
  }
}

void timedLoad(benchmark::State& state, Case* c) {
  pointHostAt(c->library);
  for (auto _ : state) {
    Ref<JVQuillanPlugin> plugin = preparedPlugin(c->library);
    auto start = std::chrono::steady_clock::now();
    Ref<JVMediaGroup> root = load(*plugin);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (!root) state.SkipWithError("the load gave no tree");
    root.reset();
    dispose(plugin);
  }
}

void timedRawScan(benchmark::State& state, Case* c) {
  for (auto _ : state) benchmark::DoNotOptimize(rawScan(c->triples));
}

// One load of LIBRARY in this process; prints its peak resident size in kB.
int oneLoad(const std::string& library) {
  std::string root = (std::filesystem::temp_directory_path() / "quillan-bench-XXXXXX").string();
  if (!mkdtemp(root.data())) return 1;
  JVMediaBrowser::setUpHost(root);
  platform::setConsoleLogSink([](std::string_view) {});
  pointHostAt(library);
  Ref<JVQuillanPlugin> plugin = preparedPlugin(library);
  Ref<JVMediaGroup> tree = load(*plugin);
  std::printf("%lld\n", static_cast<long long>(peakResidentKilobytes()));
  tree.reset();
  dispose(plugin);
  std::filesystem::remove_all(root);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--quillan-one-load") == 0) return argc == 3 ? oneLoad(argv[2]) : 2;

  std::string root = (std::filesystem::temp_directory_path() / "quillan-bench-XXXXXX").string();
  quillanbench::require(mkdtemp(root.data()) != nullptr, "make the host's folder");
  JVMediaBrowser::setUpHost(root);
  platform::setConsoleLogSink([](std::string_view) {});
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(installRecorder));

  static Case cases[] = {{"100k", 100000, 500, {}, {}, {}}, {"10k", 10000, 50, {}, {}, {}}};
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (Case& c : cases) {
    prepare(c, self);
    benchmark::RegisterBenchmark((std::string("load/") + c.name).c_str(), timedLoad, &c)
        ->Iterations(1)
        ->Repetitions(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("raw scan/") + c.name).c_str(), timedRawScan, &c)
        ->Iterations(1)
        ->Repetitions(5)
        ->Unit(benchmark::kMillisecond);
  }
  sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(installRecorder));

  std::string pythonSqlite =
      runProgram({"python3", std::string(QUILLAN_BENCH_SOURCE_DIR) + "/raw_scan.py", "--sqlite-version"})
          .value_or("?\n");
  int code = quillanbench::runWithRatios(argc, argv, [&](const quillanbench::RatioReporter& r) {
    std::printf("\nThe load against a raw scan of the same columns and a Python script (medians, seconds)\n");
    std::printf("SQLite: %s (ours), %s (Python's); %u cores\n", sqlite3_libversion(),
                pythonSqlite.substr(0, pythonSqlite.find('\n')).c_str(), std::thread::hardware_concurrency());
    std::printf("%-6s %10s %10s %10s %14s %14s %12s\n", "case", "load", "raw scan", "python", "load/raw scan",
                "python/load", "peak kB");
    for (const Case& c : cases) {
      // The names the library gives runs of one iteration, repeated five times.
      double loadSeconds = r.seconds(std::string("load/") + c.name + "/iterations:1/repeats:5/manual_time");
      double scanSeconds = r.seconds(std::string("raw scan/") + c.name + "/iterations:1/repeats:5");
      std::printf("%-6s %10.3f %10.3f %10.3f %14.2f %14.2f %12lld\n", c.name, loadSeconds, scanSeconds, c.pythonSeconds,
                  scanSeconds > 0 ? loadSeconds / scanSeconds : -1.0,
                  loadSeconds > 0 ? c.pythonSeconds / loadSeconds : -1.0, static_cast<long long>(c.peakKilobytes));
    }
    std::printf("Goals: load/raw scan at most 1.5, python/load at least 2.\n");
  });
  std::filesystem::remove_all(root);
  return code;
}
