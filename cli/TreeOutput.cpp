/*
 * Turns a tree of groups and media objects into tab-separated lines or a JSON document. Both forms
 * go depth first and keep the groups above the current one in a vector, so a group that contains
 * itself ends the descent there, while a group reached by two separate branches is written twice.
 * The text form appends to the caller's string. The JSON form nests the groups and gathers the
 * objects in one flat list, to which the groups refer by ID; property values pass through
 * jsonValue, which calls itself for containers.
 */
#include "cli/TreeOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/JVMediaBrowserConstants.h"

namespace TreeOutput {

using platform::Ref;
using platform::Value;

namespace {

// Only a missing text becomes "-"; an empty one stays empty.
std::string orDash(const std::optional<std::string>& text) { return text ? escapeText(*text) : std::string("-"); }

nlohmann::ordered_json textOrNull(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// Three bytes become four digits, and a remainder is padded with "=": the bytes 4D 61 give "TWE=",
// 4D alone gives "TQ==", and no bytes give an empty text.
std::string base64(const platform::Bytes& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Written as `i + 2 < size` because `size - 2` would wrap round for fewer than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t n = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) out += kDigits[(n >> shift) & 63];
  }
  if (size_t rest = bytes.size() - i) {
    uint32_t n = uint32_t(bytes[i]) << 16 | (rest == 2 ? uint32_t(bytes[i + 1]) << 8 : 0);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += rest == 2 ? kDigits[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// "2001-01-01T00:00:00Z"; fractions of a second as milliseconds when there are any.
nlohmann::ordered_json isoDate(const platform::Date& date) {
  double unix = date.timeIntervalSince1970();
  // The limit also keeps the conversion to time_t below within range.
  if (!std::isfinite(unix) || std::fabs(unix) > 1e15) return nullptr;
  // Rounding down, not towards zero, keeps the fraction positive before 1970: -0.25 becomes second
  // -1 and 750 milliseconds.
  double whole = std::floor(unix);
  auto seconds = static_cast<time_t>(whole);
  int millis = static_cast<int>(std::lround((unix - whole) * 1000));
  // A fraction such as 0.9996 rounds to 1000 milliseconds, which would print four digits, so it is
  // carried into the next second.
  if (millis == 1000) {
    ++seconds;
    millis = 0;
  }
  std::tm tm{};
  if (!gmtime_r(&seconds, &tm)) return nullptr;
  char text[64];
  size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  if (millis) n += std::snprintf(text + n, sizeof text - n, ".%03d", millis);
  std::snprintf(text + n, sizeof text - n, "Z");
  return std::string(text);
}

// Keys in byte order of their texts.
nlohmann::ordered_json jsonDictionary(const platform::ValueDictionary& dictionary) {
  std::vector<std::pair<std::string, const Value*>> entries;
  entries.reserve(dictionary.size());
  for (const auto& [key, value] : dictionary) entries.emplace_back(key.stringValue(), &value);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // ordered_json keeps the order of insertion, so the sort above decides the order in the output.
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const auto& [key, value] : entries) object[key] = jsonValue(*value);
  return object;
}

// Walks the groups depth first, a group on its own path skipped.
template <class Visit>
void walk(const Ref<JVMediaGroup>& group, int level, std::vector<const JVMediaGroup*>& path, const Visit& visit) {
  if (!group || std::find(path.begin(), path.end(), group.get()) != path.end()) return;
  visit(*group, level);
  // On the path only while its children are walked; popping it afterwards lets the same group
  // appear again under another parent.
  path.push_back(group.get());
  for (const Ref<JVMediaGroup>& child : group->childGroups()) walk(child, level + 1, path, visit);
  path.pop_back();
}

}  // namespace

std::string escapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Plain char may be signed. Without the cast, the bytes of a UTF-8 sequence would be negative
    // and be taken for control characters.
    auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      // Room for the backslash, "x", two digits and the terminating NUL.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string mediaTypeName(int64_t mediaType) {
  switch (mediaType) {
    case JVMediaTypeImage:
      return "image";
    case JVMediaTypeMovie:
      return "movie";
    case JVMediaTypeAudio:
      return "audio";
    default:
      return std::to_string(mediaType);
  }
}

// A negative level is treated as 0, since the cast to size_t would otherwise ask for a huge
// indent.
void appendGroupLine(const JVMediaGroup& group, int level, std::string& out) {
  out.append(size_t(2) * size_t(std::max(level, 0)), ' ');
  out += orDash(group.name()) + '\t' + orDash(group.typeIdentifier()) + '\t' + orDash(group.ID()) + '\t' +
         std::to_string(group.mediaObjects().size()) + '\n';
}

void appendObjectLine(const JVMediaObject& object, int level, std::string& out) {
  out.append(size_t(2) * size_t(std::max(level, 0)), ' ');
  out += "- " + orDash(object.ID()) + '\t' + mediaTypeName(object.mediaType()) + '\t' + orDash(object.path()) + '\t' +
         orDash(object.thumbnailPath()) + '\n';
}

void appendTextTree(const Ref<JVMediaGroup>& root, bool objects, std::string& out) {
  std::vector<const JVMediaGroup*> path;
  walk(root, 0, path, [&](const JVMediaGroup& group, int level) {
    appendGroupLine(group, level, out);
    if (!objects) return;
    for (const Ref<JVMediaObject>& object : group.mediaObjects())
      if (object) appendObjectLine(*object, level + 1, out);
  });
}

nlohmann::ordered_json jsonValue(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Nil:
    case Value::Kind::Null:
      return nullptr;
    case Value::Kind::Bool:
      return value.boolValue();
    case Value::Kind::Int:
      return value.longLongValue();
    case Value::Kind::UInt:
      return value.unsignedLongLongValue();
    case Value::Kind::Double: {
      double d = value.doubleValue();
      return std::isfinite(d) ? nlohmann::ordered_json(d) : nlohmann::ordered_json(nullptr);
    }
    case Value::Kind::Text:
      return value.text();
    case Value::Kind::Data:
      return base64(value.bytes());
    case Value::Kind::Date:
      return isoDate(value.date());
    case Value::Kind::Array: {
      nlohmann::ordered_json array = nlohmann::ordered_json::array();
      for (const Value& element : value.arrayValue()) array.push_back(jsonValue(element));
      return array;
    }
    case Value::Kind::Set: {
      std::vector<const Value*> elements;
      for (const Value& element : value.setValue()) elements.push_back(&element);
      // A set has no order of its own to rely on, so its elements are sorted by value before they
      // are converted.
      std::sort(elements.begin(), elements.end(), [](const Value* a, const Value* b) { return a->compare(*b) < 0; });
      nlohmann::ordered_json array = nlohmann::ordered_json::array();
      for (const Value* element : elements) array.push_back(jsonValue(*element));
      return array;
    }
    case Value::Kind::Dictionary:
      return jsonDictionary(value.dictionaryValue());
    case Value::Kind::Object:
      return value.description();
  }
  return nullptr;
}

nlohmann::ordered_json jsonDocument(const std::string& library, const Ref<JVMediaGroup>& root) {
  nlohmann::ordered_json objects = nlohmann::ordered_json::array();
  // Objects with an ID are told apart by that ID, so two instances sharing one are listed once;
  // objects without an ID are told apart by address.
  std::set<std::string> seenIds;
  std::unordered_set<const JVMediaObject*> seenObjects;
  std::vector<const JVMediaGroup*> path;
  // Builds a group and, on the way, the list of objects in tree order.
  std::function<nlohmann::ordered_json(const JVMediaGroup&)> group = [&](const JVMediaGroup& g) {
    nlohmann::ordered_json node;
    // Fetched once, so that the count and the list of IDs come from the same copy. The count
    // includes null entries, which the list leaves out.
    JVMediaGroup::Objects own = g.mediaObjects();
    node["id"] = textOrNull(g.ID());
    node["name"] = textOrNull(g.name());
    node["type"] = textOrNull(g.typeIdentifier());
    node["parentId"] = textOrNull(g.parentID());
    node["objectCount"] = own.size();
    node["attributes"] = jsonValue(g.attributes());
    nlohmann::ordered_json ids = nlohmann::ordered_json::array();
    for (const Ref<JVMediaObject>& object : own) {
      if (!object) continue;
      std::optional<std::string> id = object->ID();
      // Before the test for repeats: a group lists an object's ID even when the object was already
      // described under an earlier group.
      ids.push_back(textOrNull(id));
      bool first = id ? seenIds.insert(*id).second : seenObjects.insert(object.get()).second;
      if (!first) continue;
      nlohmann::ordered_json o;
      o["id"] = textOrNull(id);
      o["name"] = textOrNull(object->name());
      o["mediaType"] = mediaTypeName(object->mediaType());
      o["path"] = textOrNull(object->path());
      o["thumbnailPath"] = textOrNull(object->thumbnailPath());
      o["sourceProperties"] = jsonValue(object->sourceProperties());
      objects.push_back(std::move(o));
    }
    node["objectIds"] = std::move(ids);
    nlohmann::ordered_json children = nlohmann::ordered_json::array();
    path.push_back(&g);
    for (const Ref<JVMediaGroup>& child : g.childGroups()) {
      if (!child || std::find(path.begin(), path.end(), child.get()) != path.end()) continue;
      children.push_back(group(*child));
    }
    path.pop_back();
    node["children"] = std::move(children);
    return node;
  };
  nlohmann::ordered_json document;
  document["library"] = library;
  // Building the root fills `objects`, so this has to come before the list is moved into the
  // document.
  document["root"] = root ? group(*root) : nlohmann::ordered_json(nullptr);
  document["objects"] = std::move(objects);
  return document;
}

// The default error handler throws on invalid UTF-8; with `replace`, an ill-formed name or path
// cannot stop the whole document.
std::string jsonText(const nlohmann::ordered_json& document) {
  return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace TreeOutput
