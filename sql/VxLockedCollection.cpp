#include "sql/VxLockedCollection.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/PropertyList.h"

namespace JVMB_QUILLA {

namespace {

std::string indent(size_t level) { return std::string(4 * level, ' '); }

// Texts are bare when they are made only of these characters, else quoted.
bool isBareText(const std::string& s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
  });
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

std::string textForm(const platform::Value& v, bool alwaysQuote) {
  if (v.isText()) return (!alwaysQuote && isBareText(v.text())) ? v.text() : quoted(v.text());
  return alwaysQuote ? quoted(v.description()) : v.description();
}

// The entries of a dictionary, in key order when every key is a text.
std::vector<std::pair<platform::Value, platform::Value>> orderedEntries(const platform::Value& dictionary) {
  const platform::ValueDictionary& d = dictionary.dictionaryValue();
  std::vector<std::pair<platform::Value, platform::Value>> entries(d.begin(), d.end());
  bool allTexts = std::all_of(entries.begin(), entries.end(), [](const auto& e) { return e.first.isText(); });
  if (allTexts)
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first.text() < b.first.text(); });
  return entries;
}

template <class Range>
std::string describeList(const Range& items, size_t level, const char* open, const char* close) {
  std::string out = open;
  out += "\n";
  size_t i = 0, n = items.size();
  for (const platform::Value& e : items) {
    out += indent(level + 1) + vxDescribeValue(e, level + 1);
    if (++i < n) out += ",";
    out += "\n";
  }
  return out + indent(level) + close;
}

}  // namespace

std::string vxSetterNameForKey(std::string_view key) {
  std::string name = "set";
  name += key;
  if (name.size() > 3) name[3] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[3])));
  return name;
}

std::string vxDescribeValue(const platform::Value& v, size_t level) {
  switch (v.kind()) {
    case platform::Value::Kind::Array:
      return describeList(v.arrayValue(), level, "(", ")");
    case platform::Value::Kind::Set:
      return describeList(v.setValue(), level, "{(", ")}");
    case platform::Value::Kind::Dictionary: {
      std::string out = "{\n";
      for (const auto& [k, e] : orderedEntries(v))
        out += indent(level + 1) + textForm(k, false) + " = " + vxDescribeValue(e, level + 1) + ";\n";
      return out + indent(level) + "}";
    }
    default:
      return textForm(v, false);
  }
}

std::string vxDescribeStringsFile(const platform::Value& dictionary) {
  std::string out;
  for (const auto& [k, v] : orderedEntries(dictionary)) out += textForm(k, true) + " = " + textForm(v, true) + ";\n";
  return out;
}

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a file URL ("file:///a%20b" or "file://localhost/a%20b"), percent escapes
// decoded; nothing for other URLs, for a path that is not absolute, or for an escape that
// is malformed or stands for a NUL.
std::optional<std::string> pathOfFileURL(const std::string& url) {
  constexpr std::string_view kScheme = "file://";
  if (url.compare(0, kScheme.size(), kScheme) != 0) return std::nullopt;
  std::string_view rest = std::string_view(url).substr(kScheme.size());
  if (rest.substr(0, 9) == "localhost") rest.remove_prefix(9);
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    if (i + 2 >= rest.size()) return std::nullopt;
    int hi = hexDigit(rest[i + 1]), lo = hexDigit(rest[i + 2]);
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    path += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return path;
}
}  // namespace

// The file forms write XML property lists. Writes always go to a new file renamed over
// the old one, so a reader never sees a part, whatever `atomically` says.
bool vxWritePropertyList(const platform::Value& v, const std::string& path, bool /*atomically*/) {
  return platform::PropertyList::writeFile(v, path, platform::PropertyList::Format::Xml);
}

bool vxWritePropertyListToURL(const platform::Value& v, const std::string& url, bool atomically) {
  std::optional<std::string> path = pathOfFileURL(url);
  return path && vxWritePropertyList(v, *path, atomically);
}

platform::Value vxReadPropertyList(const std::string& path) { return platform::PropertyList::readFile(path); }

platform::Value vxReadPropertyListFromURL(const std::string& url) {
  std::optional<std::string> path = pathOfFileURL(url);
  return path ? vxReadPropertyList(*path) : platform::Value();
}

}  // namespace JVMB_QUILLA
