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
// Reading never trusts the input: a damaged, truncated or foreign file, a reference out
// of range, a cycle, nesting deeper than kMaxDepth (counted along the longest path, also
// through shared objects) or a structure that would expand far beyond the file's size
// answers nil (with a reason through `error`), never a crash or a hang, in time and
// memory linear in the file. The binary reader decodes only the objects reached from the
// top; a 0x00 object reads as null. The XML reader (expat underneath) takes UTF-8 with or
// without a byte-order mark and UTF-16 either way round, and is strict: one value,
// decimal integers within 64 bits, reals and dates of the exact forms, a key only in a
// dictionary and followed by its value, no entity declarations, nothing but comments and
// white space after the end. Duplicate dictionary keys: the last one holds.
//
// Writing refuses what a reader could not take back: in XML, a text with a character XML
// 1.0 cannot carry (NUL, C0 controls other than tab, line feed and carriage return) or
// that is not UTF-8, a date outside the years 0001-9999 or NaN. Doubles are written as the
// shortest text that reads back the same (-0.0 kept); XML dates carry whole seconds
// (rounded down). The binary form keeps everything exactly, writes a collection shared
// by several parents once, and sizes references by the object count and offsets by the
// offset table's position.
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
  // The largest tree (Value::treeSize(), a shared collection counted each time it is
  // reached) that `storedSize` units of outside input may read as: kExpansionFactor times
  // as many, plus kExpansionAllowance. A property list's unit is the byte; a keyed
  // archive's the value of its property list.
  static constexpr uint64_t kExpansionFactor = 16;
  static constexpr uint64_t kExpansionAllowance = 65536;
  static uint64_t expansionLimit(uint64_t storedSize);

  PropertyList() = delete;

  // Reading: the value, or nil when the bytes are no readable property list. `format`
  // tells which form was read.
  static Value read(std::span<const uint8_t> bytes, Format* format = nullptr, std::string* error = nullptr);
  static Value readFile(const std::string& path, Format* format = nullptr, std::string* error = nullptr);

  // Writing: nullopt when the value holds something a property list cannot carry (nil,
  // null, a set, an object, a non-text dictionary key, and in XML the texts and dates
  // above) or nests deeper than kMaxDepth.
  static std::optional<Bytes> write(const Value& value, Format format, std::string* error = nullptr);
  // Writes atomically (a new file renamed over the old one).
  static bool writeFile(const Value& value, const std::string& path, Format format, std::string* error = nullptr);

  // The UID form: {"CF$UID": uid}.
  static Value uid(uint64_t uid);
  // When `v` is a UID form (a non-negative integer of up to 64 bits), sets *uid and
  // answers YES.
  static bool isUid(const Value& v, uint64_t* uid = nullptr);
};

}  // namespace platform
