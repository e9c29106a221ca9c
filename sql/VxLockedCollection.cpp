#include "sql/VxLockedCollection.h"

#include <algorithm>
#include <cctype>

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
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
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
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first.text() < b.first.text(); });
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
    case platform::Value::Kind::Array: return describeList(v.arrayValue(), level, "(", ")");
    case platform::Value::Kind::Set: return describeList(v.setValue(), level, "{(", ")}");
    case platform::Value::Kind::Dictionary: {
      std::string out = "{\n";
      for (const auto& [k, e] : orderedEntries(v))
        out += indent(level + 1) + textForm(k, false) + " = " + vxDescribeValue(e, level + 1) + ";\n";
      return out + indent(level) + "}";
    }
    default: return textForm(v, false);
  }
}

std::string vxDescribeStringsFile(const platform::Value& dictionary) {
  std::string out;
  for (const auto& [k, v] : orderedEntries(dictionary)) out += textForm(k, true) + " = " + textForm(v, true) + ";\n";
  return out;
}

// TODO(platform property lists): the file forms read and write through the platform's
// property lists; until they exist, writes answer NO and reads answer nil.
bool vxWritePropertyList(const platform::Value&, const std::string&, bool) { return false; }
bool vxWritePropertyListToURL(const platform::Value&, const std::string&, bool) { return false; }
platform::Value vxReadPropertyList(const std::string&) { return platform::Value(); }
platform::Value vxReadPropertyListFromURL(const std::string&) { return platform::Value(); }

}  // namespace JVMB_QUILLA
