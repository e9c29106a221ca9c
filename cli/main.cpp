// quillan [OPTIONS] LIBRARY: browses a photo library through the plug-in module, as a media
// browser would, and prints the tree it serves (or one group's menu, an action's outcome, a
// pasteboard's contents). The library is only read; the host's own configuration lives in a
// temporary folder removed at exit, so the user's preferences are never touched.
//
// Threads: SIGINT, SIGTERM and SIGUSR1 are blocked in every thread before the first one
// starts; the main thread takes them with sigtimedwait, which is also the status line's
// clock. The load is asked for on a thread of its own, which tells the main thread with
// SIGUSR1 when the host's wait has ended.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bundle/PluginModule.h"
#include "cli/TreeOutput.h"
#include "host/JVBundle.h"
#include "host/JVMediaBrowser.h"
#include "host/JVMediaBrowserConstants.h"
#include "host/JVMediaBrowserUtilities.h"
#include "host/JVMediaManager.h"
#include "host/JVPasteboard.h"
#include "host/JVPluginManager.h"
#include "platform/Log.h"
#include "platform/Menu.h"
#include "platform/Path.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#ifndef QUILLAN_VERSION
// A definition given by the build takes precedence; --version prints the value.
#define QUILLAN_VERSION "0.1"
#endif

namespace {

using platform::Ref;
using platform::Value;

// Exit codes.
constexpr int kDone = 0;
constexpr int kRuntimeError = 1;
constexpr int kUsageError = 2;
// load() picks between this code and the next by asking the plug-in whether it can load at all.
constexpr int kNotLoadable = 3;
constexpr int kNoTree = 4;
constexpr int kTimedOut = 5;

constexpr const char* kUsage =
    "usage: quillan [OPTIONS] LIBRARY\n"
    "\n"
    "Opens the photo library folder LIBRARY read-only through the plug-in module and prints the\n"
    "tree of groups it serves: one line per group (two spaces per level; name, type, id and\n"
    "object count separated by tabs). Texts from the library are escaped (\\\\, \\t, \\n, \\xHH).\n"
    "\n"
    "Output:\n"
    "  --objects            list each group's media objects below it (\"- \" id, media type,\n"
    "                       path, thumbnail path)\n"
    "  --json               print the tree as JSON: {\"library\", \"root\", \"objects\"}\n"
    "  -o FILE              write the output to FILE instead of the standard output\n"
    "\n"
    "Modes (each prints only its own output):\n"
    "  --menu ID            the context menu of a group or media object: its title, then\n"
    "                       one line per item (title, tab, action)\n"
    "  --open ID            choose the menu's open item; prints the script it sent\n"
    "  --reveal ID          choose the menu's reveal item; prints the path it showed\n"
    "  --in GROUP           the group of a media object ID (default: the first holding it)\n"
    "  --copy ID...         write groups and objects to a pasteboard, print its XML, read\n"
    "                       it back and print what was read\n"
    "  --paste FILE         read a saved pasteboard XML file back and print what was read\n"
    "  --watch              print the tree again on every new tree, until SIGINT or SIGTERM\n"
    "\n"
    "Loading:\n"
    "  --album-xml PATH     the library's album XML file (default: LIBRARY/AlbumData.xml)\n"
    "  --plugin DIR         the plug-in bundle (default: <program folder>/plugins/quillan.bundle)\n"
    "  --show-invisible     show the groups a browser normally hides\n"
    "  --backup-path PATH   browse the backup library at PATH\n"
    "  --timeout SECONDS    how long to wait for the tree (default 120)\n"
    "  --quiet              no status line while loading\n"
    "  --verbose            show the plug-in's log lines\n"
    "  --help, --version\n"
    "\n"
    "Exit codes:\n"
    "  0  done (also when --watch ends by a signal)\n"
    "  1  runtime error: module missing or without factory, unknown ID, no such menu item,\n"
    "     damaged pasteboard file, output not writable\n"
    "  2  usage error\n"
    "  3  the library cannot be loaded (no album XML file, application version 8 or lower)\n"
    "  4  no tree (data-model version too old, the open or the load failed)\n"
    "  5  timed out\n"
    "  130, 143  interrupted by SIGINT or SIGTERM (the load is cancelled first)\n";

// kTree applies when no mode option is given. run() sends kWatch to watch() and the other modes to
// output().
enum class Mode { kTree, kMenu, kOpen, kReveal, kCopy, kPaste, kWatch };

// Filled by parseOptions alone; the host keeps it unchanged for the whole run.
struct Options {
  std::string library;
  std::optional<std::string> albumXml;
  std::optional<std::string> pluginDir;
  bool showInvisible = false;
  std::optional<std::string> backupPath;
  double timeoutSeconds = 120;
  bool quiet = false;
  bool verbose = false;
  bool objects = false;
  bool json = false;
  std::optional<std::string> outputFile;
  Mode mode = Mode::kTree;
  std::vector<std::string> ids;  // of --menu, --open, --reveal (one) and --copy
  std::optional<std::string> inGroup;
  std::string pasteFile;
};

// Thrown by the option parser: the message of a usage error.
struct UsageError {
  std::string message;
};

std::string gTempDir;  // the host's configuration root; removed at exit

// Clearing the name makes a second call do nothing, so finish(), the time-out path and main can
// all call it. A failed removal is ignored, since it should not change the exit code.
void removeTempDir() {
  if (gTempDir.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(gTempDir, ignored);
  gTempDir.clear();
}

void printError(const std::string& message) { std::fprintf(stderr, "quillan: %s\n", message.c_str()); }

// Options and arguments, in any order; the last argument that is no option's value is the
// library, the others after --copy are its IDs.
Options parseOptions(int argc, char** argv) {
  Options o;
  std::vector<std::string> positional;
  bool modeSet = false;
  // Refuses a second mode option even when it repeats the first, as in "--menu A --menu B".
  auto setMode = [&](Mode mode, const std::string& name) {
    if (modeSet) throw UsageError{name + " cannot be combined with another mode"};
    modeSet = true;
    o.mode = mode;
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument whatever it looks like and moves `i` past it, so "-o --json" writes
    // to a file named "--json".
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError{arg + " needs a value"};
      return argv[++i];
    };
    if (arg == "--objects") {
      o.objects = true;
    } else if (arg == "--json") {
      o.json = true;
    } else if (arg == "-o") {
      o.outputFile = value();
    } else if (arg == "--menu" || arg == "--open" || arg == "--reveal") {
      setMode(arg == "--menu" ? Mode::kMenu : arg == "--open" ? Mode::kOpen : Mode::kReveal, arg);
      o.ids = {value()};
    } else if (arg == "--in") {
      o.inGroup = value();
    } else if (arg == "--copy") {
      // The IDs run up to the next argument that begins with "-", which the main loop then reads
      // as an option.
      setMode(Mode::kCopy, arg);
      while (i + 1 < argc && argv[i + 1][0] != '-') o.ids.emplace_back(argv[++i]);
    } else if (arg == "--paste") {
      setMode(Mode::kPaste, arg);
      o.pasteFile = value();
    } else if (arg == "--watch") {
      setMode(Mode::kWatch, arg);
    } else if (arg == "--album-xml") {
      o.albumXml = value();
    } else if (arg == "--plugin") {
      o.pluginDir = value();
    } else if (arg == "--show-invisible") {
      o.showInvisible = true;
    } else if (arg == "--backup-path") {
      o.backupPath = value();
    } else if (arg == "--timeout") {
      std::string text = value();
      char* end = nullptr;
      errno = 0;
      double seconds = std::strtod(text.c_str(), &end);
      // `end == text` means no number was found and a non-zero `*end` means text follows it, as in
      // "5s". The finite test is needed for "nan", which would slip through both comparisons.
      if (errno || end == text.c_str() || *end || !std::isfinite(seconds) || seconds <= 0 || seconds > 1e6)
        throw UsageError{"--timeout takes a number of seconds above 0"};
      o.timeoutSeconds = seconds;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--verbose") {
      o.verbose = true;
    } else if (arg == "--") {
      while (++i < argc) positional.emplace_back(argv[i]);
    } else if (!arg.empty() && arg[0] == '-') {
      // A lone "-" ends up here too; a library whose name begins with "-" has to come after "--".
      throw UsageError{"unknown option " + arg};
    } else {
      positional.push_back(arg);
    }
  }
  // --copy's IDs run on to the library when it comes last.
  if (positional.empty() && o.mode == Mode::kCopy && o.ids.size() > 1) {
    // "--copy A B LIB" has collected A, B and LIB as IDs, and the last one becomes the library. In
    // "--copy A --json LIB" the option ended the list, so LIB is already positional and the IDs
    // stay as they are.
    positional.push_back(o.ids.back());
    o.ids.pop_back();
  }
  if (positional.empty()) throw UsageError{"no LIBRARY given"};
  if (positional.size() > 1) throw UsageError{"one LIBRARY only"};
  if (o.mode == Mode::kCopy && o.ids.empty()) throw UsageError{"--copy needs at least one ID"};
  // The modes that take IDs always have one by now, so an empty list means a mode in which a group
  // has no use.
  if (o.inGroup && o.ids.empty()) throw UsageError{"--in goes with --menu, --open, --reveal or --copy"};
  o.library = positional.front();
  return o;
}

// The folder of the running program.
std::string programFolder() {
  std::error_code error;
  // The link leads to the program file itself, so the default plug-in folder is found even when
  // the program was started through the search path. If the link cannot be read, the current
  // folder stands in.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : exe.parent_path().string();
}

// What a media object ID stands for: a group, or an object and the group it is shown in.
struct Target {
  // When the ID named a group, this is that group and `object` is null; otherwise it is the group
  // whose menu context the object gets.
  Ref<JVMediaGroup> group;
  Ref<JVMediaObject> object;
};

// The first media object with that ID, depth first, and the first group holding it.
bool findObject(const Ref<JVMediaGroup>& group, const std::string& id, std::vector<const JVMediaGroup*>& path,
                Target& found) {
  // `path` holds the groups above this one; a group met again below itself is not searched twice,
  // which would never end.
  if (!group || std::find(path.begin(), path.end(), group.get()) != path.end()) return false;
  for (const Ref<JVMediaObject>& object : group->mediaObjects()) {
    // ID() is optional, and an absent ID never equals a text, so objects without one are passed
    // over.
    if (object && object->ID() == id) {
      found = {group, object};
      return true;
    }
  }
  // Popped again only when nothing was found. After a hit the path keeps its entries, which does
  // no harm because the search is over and the caller drops the vector.
  path.push_back(group.get());
  for (const Ref<JVMediaGroup>& child : group->childGroups())
    if (findObject(child, id, path, found)) return true;
  path.pop_back();
  return false;
}

// The host's side of one run: the module, the plug-in, the load and the output.
class Host {
 public:
  explicit Host(Options options) : o_(std::move(options)) {}

  // A non-zero code from a step ends the run. Such a step has either called finish() itself or
  // stopped before there was a plug-in to shut down.
  int run() {
    if (int code = setUp()) return code;
    if (int code = load()) return code;
    int code = o_.mode == Mode::kWatch ? watch() : output();
    return finish(code);
  }

  // Ends the host's use of the plug-in: its watches and threads, then the plug-in itself.
  int finish(int code) {
    // Reset after the first call, so calling finish() again from main's exception handler does not
    // shut the plug-in down twice. The folder goes last, because it is the host's configuration
    // root while the plug-in lives.
    if (plugin_) {
      JVMediaBrowser::shutDown(*plugin_, 30);
      plugin_.reset();
    }
    removeTempDir();
    return code;
  }

 private:
  // The host's set-up, the bundle, the module and the plug-in, the options.
  int setUp() {
    std::error_code error;
    std::filesystem::path library = std::filesystem::absolute(o_.library, error);
    if (error) {
      printError("cannot read the path " + o_.library);
      return kRuntimeError;
    }
    library_ = library.lexically_normal().string();
    // Normalising keeps a trailing slash: "/photos/" loses it here, so that adding
    // "/AlbumData.xml" gives a single separator. The root folder "/" is left as it is.
    if (library_.size() > 1 && library_.back() == '/') library_.pop_back();
    std::string albumXml = o_.albumXml ? std::filesystem::absolute(*o_.albumXml, error).lexically_normal().string()
                                       : library_ + "/" + std::string("AlbumData.xml");

    std::string tmpl = (std::filesystem::temp_directory_path(error) / "quillan-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer, and `tmpl` then holds the real name.
    if (error || !mkdtemp(tmpl.data())) {
      printError("cannot make a temporary folder");
      return kRuntimeError;
    }
    // Recorded straight away, so that the failures below still get the folder removed.
    gTempDir = tmpl;
    JVMediaBrowser::setUpHost(gTempDir);
    std::string prefs = JVKivappsPrefsPath();
    std::filesystem::create_directories(std::filesystem::path(prefs).parent_path(), error);
    // The plug-in is pointed at the library through the host's preferences: an array with one file
    // URL, that of the album XML file.
    Value domain = Value::dictionary(
        {{JVKivappsPrefsQuillaKey, Value::array({Value(platform::Path::fileURLWithPath(albumXml))})}});
    if (!platform::PropertyList::writeFile(domain, prefs, platform::PropertyList::Format::Xml)) {
      printError("cannot write the host's preferences in " + gTempDir);
      return kRuntimeError;
    }
    // The preferences file was written directly, not through the defaults object, so the two are
    // brought together before the plug-in is made.
    platform::UserDefaults::standardUserDefaults().synchronize();
    // An empty sink drops the log lines, which would otherwise mix with the status line and the
    // messages.
    if (!o_.verbose) platform::setConsoleLogSink([](std::string_view) {});

    std::string bundlePath = o_.pluginDir ? *o_.pluginDir : programFolder() + "/plugins/quillan.bundle";
    Ref<JVBundle> bundle = JVBundle::createWithPath(bundlePath);
    std::optional<std::string> module = bundle ? bundle->modulePath() : std::nullopt;
    // A bundle that could not be opened and a bundle without a module end in the same message.
    if (!module) {
      printError("no plug-in module in " + bundlePath);
      return kRuntimeError;
    }
    JVMediaBrowser::setStringTableRoots(bundle);
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a later call, and
    // RTLD_LOCAL keeps the module's symbols out of other lookups. RTLD_NODELETE keeps its code
    // mapped, so objects and threads of the plug-in never outlive the code they run.
    void* handle = dlopen(module->c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
      const char* why = dlerror();
      printError("cannot load the plug-in module " + *module + (why ? std::string(": ") + why : std::string()));
      return kRuntimeError;
    }
    std::string factoryName = bundle->factoryName().value_or(kQuillanPluginFactoryName);
    // dlsym knows no types, so this cast is unchecked. The static_assert beside the factory in the
    // module holds its signature to QuillanPluginFactory; a factory of another name needs the same
    // check.
    auto factory = reinterpret_cast<QuillanPluginFactory>(dlsym(handle, factoryName.c_str()));
    if (!factory) {
      printError("the plug-in module " + *module + " has no factory " + factoryName);
      return kRuntimeError;
    }
    std::string identifier = bundle->bundleIdentifier().value_or("org.quillan.photos");
    // The factory hands over one retain, which the adopting call turns into this Ref. Null means
    // that making the plug-in threw inside the module, where the exception was caught.
    plugin_ = QuillanAdoptPlugin(factory(bundle.get(), identifier.c_str()));
    if (!plugin_) {
      printError("the plug-in module " + *module + " made no plug-in");
      return kRuntimeError;
    }
    JVPluginManager::sharedPluginManager().registerPlugin(plugin_);
    if (JVPluginManager::sharedPluginManager().enabledPlugins().empty()) {
      printError("the plug-in could not be enabled");
      // From here on there is a plug-in, so a failure has to go through finish() and not just
      // return.
      return finish(kRuntimeError);
    }

    platform::ValueDictionary attributes{{Value(JVQuillaShowInvisibleItemsAttributeKey), Value(o_.showInvisible)}};
    if (o_.backupPath) {
      // The switch and the path go together: the path is given only with the switch on, and
      // without --backup-path neither is set.
      attributes[Value(JVQuillaUseChronexDBasePathAttributeKey)] = Value(true);
      attributes[Value(JVQuillaChronexDBasePathAttributeKey)] = Value(*o_.backupPath);
    }
    // Set before load() asks for the tree, as they determine what is loaded.
    plugin_->setExtendedAttributes(Value::dictionary(std::move(attributes)));
    return kDone;
  }

  // Asks for the tree and waits for it, the status line and the signals.
  int load() {
    // Taken here because pthread_self() inside the new thread would name that thread instead.
    pthread_t mainThread = pthread_self();
    std::atomic<bool> ended{false};
    // Written by the asking thread and read only after join(), which makes the plain variable
    // sufficient.
    JVMediaManager::LoadWait wait = JVMediaManager::LoadWait::kTimedOut;
    Ref<JVMediaManager> plugin = plugin_;
    double timeout = o_.timeoutSeconds;
    // The thread holds its own Ref and its own copy of the time-out; `wait` and `ended` are shared
    // by reference, so this function must join the thread before it returns.
    std::thread asker([&, plugin, timeout] {
      wait = JVMediaBrowser::requestData(*plugin, timeout);
      ended.store(true);
      // Sent after `ended` is set. The signal is blocked and stays pending, so one that arrives
      // between the loop's test and its wait is not lost and wakes the next sigtimedwait at once.
      pthread_kill(mainThread, SIGUSR1);
    });
    // Control sequences make sense only on a terminal, so a redirected error output gets no status
    // line.
    bool status = !o_.quiet && isatty(STDERR_FILENO);
    auto start = std::chrono::steady_clock::now();
    int sig = 0;
    while (!ended.load()) {
      if (status) {
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
        // "\r" goes back to the start of the line and "\033[K" clears what a longer text left
        // behind.
        std::fprintf(stderr, "\rquillan: loading %s ... %lld s\033[K", TreeOutput::escapeText(library_).c_str(),
                     static_cast<long long>(seconds.count()));
        std::fflush(stderr);
      }
      // Half a second is the longest pause between two status updates; the asker's SIGUSR1 cuts it
      // short.
      sig = nextSignal(0.5);
      if (sig == SIGINT || sig == SIGTERM) break;
    }
    if (status) {
      std::fprintf(stderr, "\r\033[K");
      std::fflush(stderr);
    }
    if (sig == SIGINT || sig == SIGTERM) {
      // Cancelled, the load ends at its next check; then the host's wait ends too.
      plugin_->cancelLoadData();
      asker.join();
      // The shell's convention for a run ended by a signal: SIGINT is 2 and gives 130, SIGTERM is
      // 15 and gives 143.
      return finish(128 + sig);
    }
    asker.join();
    if (wait == JVMediaManager::LoadWait::kTimedOut) {
      // The load thread still runs: no destructor may run under it.
      plugin_->cancelLoadData();
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", o_.timeoutSeconds);
      printError(std::string("no tree within ") + seconds + " s");
      // _exit flushes no stdio buffers and runs no exit handlers, so the output and the temporary
      // folder are dealt with by hand before it.
      std::fflush(stdout);
      std::fflush(stderr);
      removeTempDir();
      _exit(kTimedOut);
    }
    root_ = plugin_->rootMediaGroup();
    if (!root_) {
      // Asked only once there is no tree, to tell a library that cannot be loaded from a load that
      // was tried and failed.
      if (!plugin_->canLoadData()) {
        printError("the library at " + TreeOutput::escapeText(library_) +
                   " cannot be loaded (no album XML file, or an application version of 8 or lower)");
        return finish(kNotLoadable);
      }
      printError("the library at " + TreeOutput::escapeText(library_) +
                 " gave no tree (a data-model version too old, or the open or the load failed)");
      return finish(kNoTree);
    }
    // The host tells the plug-in that it has taken the new groups, just as watch() does for later
    // trees.
    plugin_->_finishedLoading(root_->childGroups());
    // The mark watch() compares against, so that the tree about to be printed does not count as a
    // new one.
    rootsSeen_ = plugin_->loadMarks().newRoots;
    return kDone;
  }

  // The blocked signal that came within `seconds`, or 0.
  static int nextSignal(double seconds) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    // The nanosecond field must stay below one second, so the value is split: 0.5 becomes 0 s and
    // 500000000 ns.
    timespec ts{static_cast<time_t>(seconds), static_cast<long>((seconds - std::floor(seconds)) * 1e9)};
    // A negative answer covers both the elapsed time and an interrupted wait; callers loop, so
    // they simply ask again. The three signals must be blocked in all threads, as main arranges,
    // or their default action would end the process.
    int got = sigtimedwait(&set, nullptr, &ts);
    return got < 0 ? 0 : got;
  }

  // Writes `text` where the output goes.
  bool emit(const std::string& text) {
    if (!o_.outputFile) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
      return !std::ferror(stdout);
    }
    // The first write of a run replaces the file and later ones append, so both parts of --copy
    // and the successive trees of --watch end up in it.
    std::ofstream file(*o_.outputFile, std::ios::binary | (outputStarted_ ? std::ios::app : std::ios::trunc));
    outputStarted_ = true;
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (file) return true;
    printError("cannot write " + TreeOutput::escapeText(*o_.outputFile));
    return false;
  }

  std::string treeText(const Ref<JVMediaGroup>& root) const {
    // The JSON form always contains the media objects, so --objects matters only for the text
    // form.
    if (o_.json) return TreeOutput::jsonText(TreeOutput::jsonDocument(library_, root));
    std::string out;
    TreeOutput::appendTextTree(root, o_.objects, out);
    return out;
  }

  int output() {
    switch (o_.mode) {
      case Mode::kTree:
      case Mode::kWatch:
        return emit(treeText(root_)) ? kDone : kRuntimeError;
      case Mode::kMenu:
      case Mode::kOpen:
      case Mode::kReveal:
        return menu();
      case Mode::kCopy:
        return copy();
      case Mode::kPaste: {
        std::ifstream file(o_.pasteFile, std::ios::binary);
        // The extra parentheses around the first iterator make this a variable; without them it
        // would be read as the declaration of a function.
        platform::Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // A file that could not be opened has its fail bit set without the end-of-file bit, which
        // is the case caught here.
        if (!file.good() && !file.eof()) {
          printError("cannot read " + TreeOutput::escapeText(o_.pasteFile));
          return kRuntimeError;
        }
        return readBack(bytes, o_.pasteFile);
      }
    }
    return kRuntimeError;
  }

  // The group or media object of an ID; nullopt (with the message printed) when none.
  std::optional<Target> target(const std::string& id) {
    // Groups are tried first, so an ID used by both a group and an object means the group, and
    // --in then has no effect.
    if (Ref<JVMediaGroup> group = plugin_->mediaGroupForID(id)) return Target{group, nullptr};
    Target found;
    std::vector<const JVMediaGroup*> path;
    if (!findObject(root_, id, path, found)) {
      printError("no group or media object has the ID " + TreeOutput::escapeText(id));
      return std::nullopt;
    }
    // The group given with --in replaces the first holder that the search met, so the menu is the
    // one for that place.
    if (o_.inGroup) {
      found.group = plugin_->mediaGroupForID(*o_.inGroup);
      if (!found.group) {
        printError("no group has the ID " + TreeOutput::escapeText(*o_.inGroup));
        return std::nullopt;
      }
    }
    return found;
  }

  int menu() {
    std::optional<Target> t = target(o_.ids.front());
    if (!t) return kRuntimeError;
    Ref<platform::Menu> menu = t->object ? plugin_->contextMenuForMediaObjectInMediaGroup(t->object, t->group)
                                         : plugin_->contextMenuForMediaGroup(t->group);
    if (o_.mode == Mode::kMenu) {
      // No menu is a normal outcome here and prints nothing; for --open and --reveal it is an
      // error, because there is no item to choose.
      if (!menu) return kDone;
      std::string out = TreeOutput::escapeText(menu->title()) + "\n";
      for (const Ref<platform::MenuItem>& item : menu->items())
        if (item) out += TreeOutput::escapeText(item->title()) + "\t" + TreeOutput::escapeText(item->action()) + "\n";
      return emit(out) ? kDone : kRuntimeError;
    }
    const char* action = o_.mode == Mode::kOpen ? "contextMenuOpen" : "contextMenuReveal";
    Ref<platform::MenuItem> item = menu ? menu->itemWithAction(action) : nullptr;
    if (!item) {
      printError(std::string("the menu of ") + TreeOutput::escapeText(o_.ids.front()) + " has no item " + action);
      return kRuntimeError;
    }
    // Scripts and selections are recorded in shared lists; emptying both first means that what is
    // printed below came from this one action.
    JVMediaBrowserUtilities::clearExecutedScripts();
    platform::Workspace::clearSelections();
    item->sendAction();
    std::string out;
    if (o_.mode == Mode::kOpen) {
      // Scripts are printed unescaped, since they span lines by nature; a line feed is added only
      // when the last one is missing.
      for (const std::string& script : JVMediaBrowserUtilities::executedScripts())
        out += script + (script.empty() || script.back() != '\n' ? "\n" : "");
    } else {
      for (const platform::Workspace::Selection& selection : platform::Workspace::selections())
        out += TreeOutput::escapeText(selection.path) + "\n";
    }
    return emit(out) ? kDone : kRuntimeError;
  }

  int copy() {
    JVMediaManager::Groups groups;
    JVMediaManager::Objects objects;
    // The IDs are resolved before anything is written, so one unknown ID ends the run without any
    // output.
    for (const std::string& id : o_.ids) {
      std::optional<Target> t = target(id);
      if (!t) return kRuntimeError;
      if (t->object)
        objects.push_back(t->object);
      else
        groups.push_back(t->group);
    }
    JVPasteboard pasteboard;
    if (!groups.empty()) plugin_->writeMediaGroupsToPasteboard(groups, pasteboard);
    if (!objects.empty()) plugin_->writeMediaObjectsToPasteboard(objects, pasteboard);
    std::optional<platform::Bytes> xml = pasteboard.xmlData();
    if (!xml) {
      printError("the pasteboard could not be saved");
      return kRuntimeError;
    }
    // The XML is printed first, then the same bytes are read back, so the second part shows what a
    // receiver would get from the first.
    if (!emit(std::string(xml->begin(), xml->end()))) return kRuntimeError;
    return readBack(*xml, "the pasteboard");
  }

  // Reads a pasteboard's XML form back through the plug-in and prints what it read.
  int readBack(const platform::Bytes& xml, const std::string& what) {
    Ref<JVPasteboard> pasteboard = JVPasteboard::createWithXmlData(xml);
    if (!pasteboard) {
      printError(TreeOutput::escapeText(what) + " holds no pasteboard");
      return kRuntimeError;
    }
    std::string out;
    // The answer is optional: a pasteboard without groups is no error and adds no lines, and the
    // same holds for objects below. If both are absent the output is empty and the run still
    // succeeds.
    if (std::optional<JVMediaManager::Groups> groups = plugin_->mediaGroupsFromPasteboard(*pasteboard))
      for (const Ref<JVMediaGroup>& group : *groups)
        if (group) TreeOutput::appendGroupLine(*group, 0, out);
    if (std::optional<JVMediaManager::Objects> objects = plugin_->mediaObjectsFromPasteboard(*pasteboard))
      for (const Ref<JVMediaObject>& object : *objects)
        if (object) TreeOutput::appendObjectLine(*object, 0, out);
    return emit(out) ? kDone : kRuntimeError;
  }

  // The tree now and on every new root, until SIGINT or SIGTERM.
  int watch() {
    if (!emit(treeText(root_))) return kRuntimeError;
    for (;;) {
      // New trees do not signal this thread, so it looks for them twice a second; SIGINT and
      // SIGTERM end the wait at once.
      int sig = nextSignal(0.5);
      if (sig == SIGINT || sig == SIGTERM) return kDone;
      uint64_t roots = plugin_->loadMarks().newRoots;
      if (roots == rootsSeen_) continue;
      // Stored before the root is fetched: a tree that arrives in between raises the count again
      // and is printed on the next round, not missed. Several trees within one wait give a single
      // print of the latest.
      rootsSeen_ = roots;
      Ref<JVMediaGroup> root = plugin_->rootMediaGroup();
      // A new root may be absent, for example after a failed reload; the last good tree is then
      // kept and nothing is printed.
      if (!root) continue;
      plugin_->_finishedLoading(root->childGroups());
      root_ = root;
      if (!emit(treeText(root_))) return kRuntimeError;
    }
  }

  const Options o_;
  std::string library_;
  Ref<JVMediaManager> plugin_;
  Ref<JVMediaGroup> root_;
  uint64_t rootsSeen_ = 0;
  // Set by the first write to the -o file; it makes later writes append.
  bool outputStarted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  // Looked for before the options are parsed, so "quillan --bogus --help" prints the help and not
  // a usage error. Arguments after "--" are not examined.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return kDone;
    }
    if (arg == "--version") {
      std::printf("quillan %s\n", QUILLAN_VERSION);
      return kDone;
    }
  }
  Options options;
  try {
    // UsageError does not derive from std::exception, so it has to be caught here by its own type.
    options = parseOptions(argc, argv);
  } catch (const UsageError& error) {
    printError(error.message + " (see quillan --help)");
    return kUsageError;
  }
  // Before any thread: the signals are taken by the main thread alone.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGUSR1);
  // Threads started later inherit this mask, those of the plug-in included, so the three signals
  // wait for nextSignal().
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  int code = kRuntimeError;
  {
    // The inner block destroys the host, with its groups and plug-in, before the last removal of
    // the temporary folder.
    Host host(std::move(options));
    try {
      code = host.run();
    } catch (const std::exception& error) {
      printError(error.what());
      // The plug-in's threads may still be running when an exception gets here, so it is shut down
      // in the usual order before the host is destroyed.
      code = host.finish(kRuntimeError);
    }
  }
  // Needed for the early returns of setUp() that skip finish(); after finish() it does nothing.
  removeTempDir();
  return code;
}
