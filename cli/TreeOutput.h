#pragma once
// The command-line host's two forms of a plug-in's tree: lines of text and JSON.
//
// Text: a group per line, two spaces per level, then name, type identifier, id and object
// count separated by one tab; with objects, a group's objects follow its line, one level
// deeper, as "- " and id, media type, path and thumbnail path. A missing value is "-". Texts
// from the library are escaped (escapeText), so a line never breaks inside a value.
//
//   std::string out;
//   TreeOutput::appendTextTree(root, /*objects=*/true, out);
//   nlohmann::ordered_json doc = TreeOutput::jsonDocument(libraryPath, root);
//
// Thread safety: pure functions over the groups' copies; any thread.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "host/JVMediaGroup.h"
#include "host/JVMediaObject.h"
#include "platform/Value.h"

namespace TreeOutput {

// Backslash, tab and line feed as "\\", "\t", "\n"; other control characters (below 0x20 and
// 0x7F) as "\xHH"; every other byte as it is.
std::string escapeText(std::string_view text);

// "image", "movie", "audio", or the type's number.
std::string mediaTypeName(int64_t mediaType);

// One group's line (no objects, no children), `level` deep, with its line feed.
void appendGroupLine(const JVMediaGroup& group, int level, std::string& out);
// One media object's line, `level` deep, with its line feed.
void appendObjectLine(const JVMediaObject& object, int level, std::string& out);
// The root's line, then its groups depth first (a group on its own path is not walked again);
// with `objects`, each group's objects right after its line.
void appendTextTree(const platform::Ref<JVMediaGroup>& root, bool objects, std::string& out);

// A value in JSON: nil and null as null, numbers as numbers (NaN and infinities null), texts
// as strings, dates as ISO 8601 UTC texts, data as base64, arrays in order, sets as sorted
// arrays, dictionaries with their keys' texts in byte order, other objects as their
// description.
nlohmann::ordered_json jsonValue(const platform::Value& value);
// {"library", "root", "objects"}: the root group with its children nested, and every media
// object once, in tree order (first met depth first, a group's own before its children's).
nlohmann::ordered_json jsonDocument(const std::string& library, const platform::Ref<JVMediaGroup>& root);
// The document's text: two-space indent, invalid UTF-8 replaced, a final line feed.
std::string jsonText(const nlohmann::ordered_json& document);

}  // namespace TreeOutput
