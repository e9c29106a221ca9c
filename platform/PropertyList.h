#pragma once
// PropertyList: reads XML and binary property lists into Values and writes Values in
// either form.
//
// The property-list kinds map to Values: integer to Int (UInt above the signed range),
// real to Double, boolean to Bool, string to Text, date to Date, data to Data, array to
// Array and dictionary (text keys) to Dictionary. A binary list's UID (the reference
// type of keyed archives) reads as the dictionary {"CF$UID": n}, the form the XML
// carries it in; writing the binary form turns such a dictionary back into a UID.
//
// Reading never trusts the input: a damaged, truncated or foreign file, a reference
// out of range, a cycle, nesting deeper than kMaxDepth or a structure that would expand
// far beyond the file's size answers nil (with a reason through `error`), never a crash
// or a hang. XML goes through libplist; the binary form is read and written here, since
// libplist's reader recurses without a bound and its date and integer accessors are
// narrower than the format.
//
//   Value v = PropertyList::readFile(path);
//   if (v.isDictionary()) use(v["DatabaseVersion"].intValue());
//   std::optional<Bytes> bytes = PropertyList::write(v, PropertyList::Format::Binary);
//
// Thread safety: all members are static and may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/Export.h"
#include "platform/Value.h"

namespace platform {

class QPLAT_API PropertyList {
 public:
  enum class Format { Xml, Binary };

  // Collections nest at most this deep, in both directions.
  static constexpr int kMaxDepth = 512;
  // Files larger than this are refused.
  static constexpr size_t kMaxFileBytes = size_t{1} << 31;

  PropertyList() = delete;

  // Reading: the value, or nil when the bytes are no readable property list. `format`
  // tells which form was read.
  static Value read(std::span<const uint8_t> bytes, Format* format = nullptr, std::string* error = nullptr);
  static Value readFile(const std::string& path, Format* format = nullptr, std::string* error = nullptr);

  // Writing: nullopt when the value holds something a property list cannot carry (nil,
  // null, a set, an object, a non-text dictionary key) or nests deeper than kMaxDepth.
  static std::optional<Bytes> write(const Value& value, Format format, std::string* error = nullptr);
  // Writes atomically (a new file renamed over the old one).
  static bool writeFile(const Value& value, const std::string& path, Format format, std::string* error = nullptr);

  // The UID form: {"CF$UID": uid}.
  static Value uid(uint64_t uid);
  // When `v` is a UID form, sets *uid and answers YES.
  static bool isUid(const Value& v, uint64_t* uid = nullptr);
};

}  // namespace platform
