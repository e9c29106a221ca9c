/*
 * Takes path strings apart, joins them again and converts between paths and file URLs. Many of the
 * methods trim trailing slashes on a view, search for the last "/" or ".", and copy into a string
 * only for the answer. Standardizing builds on tilde expansion, which in turn asks the environment
 * or the user database for a home folder. Failures show as an empty string, an unchanged path or
 * nullopt, depending on the method.
 */
#include "platform/Path.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Removes trailing "/" but keeps a lone root.
std::string_view stripTrailingSlashes(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p;
}

// Keeps the first slash of each run, so "//a///b/" becomes "/a/b/". A final slash survives;
// callers that don't want it strip it afterwards.
std::string collapseSlashes(std::string_view p) {
  std::string out;
  out.reserve(p.size());
  for (char c : p) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  return out;
}

// The non-empty parts between "/".
std::vector<std::string_view> splitComponents(std::string_view p) {
  // The parts are views into p, so the string behind p must outlive them.
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    // Skips the empty parts that leading, doubled or trailing slashes would give.
    if (j > i) parts.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// A null user means the owner of this process. The entry's strings live in buf, so the folder is
// copied into the result before buf goes. An entry too large for buf counts as not found.
std::string homeOf(const char* user) {
  std::vector<char> buf(16384);
  struct passwd pw, *found = nullptr;
  int rc = user ? ::getpwnam_r(user, &pw, buf.data(), buf.size(), &found)
                : ::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found);
  if (rc != 0 || !found || !found->pw_dir) return "";
  return found->pw_dir;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because the views need not end in a NUL; strncasecmp then stays
  // within both.
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The characters a URL path keeps as they are (unreserved, sub-delims, ":", "@", "/").
bool isUrlPathChar(unsigned char c) {
  // strchr finds the terminating NUL too: NUL is tested first, so it is encoded.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != 0 && std::strchr("-._~!$&'()*+,;=:@/", c) != nullptr);
}

}  // namespace

std::string Path::lastPathComponent(std::string_view path) {
  std::string_view p = stripTrailingSlashes(path);
  if (p == "/") return "/";
  size_t slash = p.rfind('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

std::string Path::deletingLastPathComponent(std::string_view path) {
  std::string_view p = stripTrailingSlashes(path);
  if (p == "/") return "/";
  size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return "/";
  // The cut may leave slashes at the end: "/tmp//a" is cut to "/tmp/", then trimmed to "/tmp".
  return std::string(stripTrailingSlashes(p.substr(0, slash)));
}

std::string Path::appendingPathComponent(std::string_view path, std::string_view component) {
  // An empty path adds no separator, so joining "" and "a" gives the relative "a", not "/a".
  std::string joined = path.empty() ? std::string(component) : std::string(path) + "/" + std::string(component);
  return std::string(stripTrailingSlashes(collapseSlashes(joined)));
}

std::vector<std::string> Path::pathComponents(std::string_view path) {
  std::vector<std::string> out;
  if (path.empty()) return out;
  std::vector<std::string_view> parts = splitComponents(path);
  if (path.front() == '/') out.emplace_back("/");
  for (std::string_view part : parts) out.emplace_back(part);
  // The root alone has no parts and yields a single "/", while "/tmp/" yields "/", "tmp", "/".
  if (path.back() == '/' && !parts.empty()) out.emplace_back("/");
  return out;
}

std::string Path::pathWithComponents(const std::vector<std::string>& components) {
  std::string joined;
  for (size_t i = 0; i < components.size(); ++i) {
    if (i > 0) joined += '/';
    joined += components[i];
  }
  // Joining "/", "tmp", "scratch" first gives "//tmp/scratch"; collapsing turns it into
  // "/tmp/scratch".
  return collapseSlashes(joined);
}

bool Path::isAbsolutePath(std::string_view path) {
  return !path.empty() && (path.front() == '/' || path.front() == '~');
}

std::string Path::pathExtension(std::string_view path) {
  std::string last = lastPathComponent(path);
  size_t dot = last.rfind('.');
  // A dot at index 0 marks a hidden name, not an extension. For "a." the substr starts at the end
  // and gives "".
  if (last == "/" || dot == std::string::npos || dot == 0) return "";
  return last.substr(dot + 1);
}

std::string Path::deletingPathExtension(std::string_view path) {
  std::string_view p = stripTrailingSlashes(path);
  size_t slash = p.rfind('/');
  size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  size_t dot = p.rfind('.');
  // The dot must come after the first character of the last component. In "/a.d/b" the component
  // starts at 5 and the dot is at 2, so the path is returned whole.
  if (p == "/" || dot == std::string_view::npos || dot <= start) return std::string(p);
  return std::string(p.substr(0, dot));
}

std::optional<std::string> Path::appendingPathExtension(std::string_view path, std::string_view extension) {
  std::string_view p = stripTrailingSlashes(path);
  if (p.empty() || p == "/" || extension.find('/') != std::string_view::npos) return std::nullopt;
  if (extension.empty()) return std::string(p);
  return std::string(p) + "." + std::string(extension);
}

std::optional<std::string> Path::replacingPathExtension(std::string_view path, std::string_view extension) {
  // An empty extension just removes the old one: "a.tiff" becomes "a".
  return appendingPathExtension(deletingPathExtension(path), extension);
}

std::string Path::homeDirectory() {
  const char* home = std::getenv("HOME");
  // A HOME that is set but empty counts as missing.
  if (home && *home) return home;
  std::string fromDatabase = homeOf(nullptr);
  return fromDatabase.empty() ? "/" : fromDatabase;
}

std::string Path::expandingTildeInPath(std::string_view path) {
  if (path.empty() || path.front() != '~') return std::string(path);
  size_t slash = path.find('/');
  // For "~user/x" the slash is at 5, so the name is the 4 characters after the tilde. An empty
  // name means the current user.
  std::string_view user = path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
  std::string home = user.empty() ? homeDirectory() : homeOf(std::string(user).c_str());
  if (home.empty()) return std::string(path);
  std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  return std::string(stripTrailingSlashes(collapseSlashes(home + std::string(rest))));
}

// Works on the text alone and does not look at symbolic links: "/a/../b" gives "/b" whatever "/a"
// is. The views in kept point into expanded, which has to stay unchanged until the result is
// built.
std::string Path::standardizingPath(std::string_view path) {
  std::string expanded = expandingTildeInPath(path);
  bool absolute = !expanded.empty() && expanded.front() == '/';
  std::vector<std::string_view> kept;
  std::vector<std::string_view> parts = splitComponents(expanded);
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    // "./a/./b" becomes "./a/b": only the leading dot of a relative path is kept.
    if (part == "." && (absolute || i > 0)) continue;
    if (part == ".." && absolute) {
      // With nothing left to remove, ".." stays at the root: "/../a" gives "/a".
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  return out;
}

std::string Path::fileURLWithPath(std::string_view path, bool isDirectory) {
  std::string absolute(path);
  if (absolute.empty() || absolute.front() != '/') {
    std::vector<char> cwd(4096);
    if (::getcwd(cwd.data(), cwd.size())) absolute = appendingPathComponent(cwd.data(), absolute);
  }
  if (isDirectory && (absolute.empty() || absolute.back() != '/')) absolute += '/';
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  // Encodes byte by byte, so a space becomes "%20" and a two-byte UTF-8 character becomes two
  // escapes, such as "%C3%A9".
  for (unsigned char c : absolute) {
    if (isUrlPathChar(c)) {
      url.push_back(static_cast<char>(c));
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0xF];
    }
  }
  return url;
}

std::optional<std::string> Path::pathFromFileURL(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || !equalsIgnoringCase(url.substr(0, colon), "file")) return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !equalsIgnoringCase(host, "localhost")) return std::nullopt;
  std::string_view encoded = rest.substr(slash);
  // The query and fragment are cut before decoding, so an escaped "%3F" remains a "?" in the path.
  // Without either, find_first_of() answers npos and the whole text is kept.
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  std::string path;
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '\0') return std::nullopt;  // no path holds a NUL, raw or escaped
    if (encoded[i] != '%') {
      path.push_back(encoded[i]);
      continue;
    }
    // Both digits must lie inside the text: a final "%4" gives hi = -1, and lo is then not read at
    // all.
    int hi = i + 2 < encoded.size() ? hexValue(encoded[i + 1]) : -1;
    int lo = hi >= 0 ? hexValue(encoded[i + 2]) : -1;
    if (lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    path.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return std::string(stripTrailingSlashes(path));
}

}  // namespace platform
