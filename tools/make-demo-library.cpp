// make-demo-library --versions N --seed S [--minor M] [--referenced F] [--keywords N] [--events N]
//                   [--smart-albums N] DIR
//
// Writes a realistic photo library into DIR (missing or empty) from the fixture builder: the same
// arguments give byte-identical files. Exits 0 when written, 1 when the library cannot be written
// (the message names why), 2 for bad arguments.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/fixture/DemoLibrary.h"

namespace {

int usage(const char* why) {
  std::fprintf(stderr,
               "make-demo-library: %s\nusage: make-demo-library --versions N --seed S [--minor M] [--referenced F] "
               "[--keywords N] "
               "[--events N] [--smart-albums N] DIR\n",
               why);
  return 2;
}

// A whole decimal number in [low, high].
bool number(const char* text, long long low, long long high, long long* out) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (errno || end == text || *end || v < low || v > high) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  libraryfixture::DemoSpec spec;
  std::string dir;
  bool haveVersions = false, haveSeed = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    long long v = 0;
    if (arg == "--versions" || arg == "--seed" || arg == "--minor") {
      if (i + 1 >= argc) return usage((arg + " needs a value").c_str());
      const char* value = argv[++i];
      if (arg == "--versions") {
        if (!number(value, 1, 10000000, &v)) return usage("--versions takes a number from 1 to 10000000");
        spec.versions = v;
        haveVersions = true;
      } else if (arg == "--seed") {
        if (!number(value, 0, 0x7fffffffffffffffLL, &v)) return usage("--seed takes a number of 0 or more");
        spec.seed = uint64_t(v);
        haveSeed = true;
      } else {
        if (!number(value, 0, 999, &v)) return usage("--minor takes a number from 0 to 999");
        spec.minorVersion = v;
      }
    } else if (arg == "--keywords" || arg == "--events" || arg == "--smart-albums") {
      if (i + 1 >= argc) return usage((arg + " needs a value").c_str());
      if (!number(argv[++i], 0, 10000000, &v)) return usage((arg + " takes a number from 0 to 10000000").c_str());
      (arg == "--keywords" ? spec.keywords : arg == "--events" ? spec.events : spec.smartAlbums) = v;
    } else if (arg == "--referenced") {
      if (i + 1 >= argc) return usage("--referenced needs a value");
      const char* value = argv[++i];
      char* end = nullptr;
      errno = 0;
      double share = std::strtod(value, &end);
      if (errno || end == value || *end || !(share >= 0 && share <= 1))
        return usage("--referenced takes a share from 0 to 1");
      spec.referencedShare = share;
    } else if (!arg.empty() && arg[0] == '-') {
      return usage(("unknown option " + arg).c_str());
    } else if (dir.empty()) {
      dir = arg;
    } else {
      return usage("one folder only");
    }
  }
  if (!haveVersions || !haveSeed || dir.empty()) return usage("--versions, --seed and DIR are needed");
  std::string error;
  if (!libraryfixture::makeDemoLibrary(spec, dir, &error)) {
    std::fprintf(stderr, "make-demo-library: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
