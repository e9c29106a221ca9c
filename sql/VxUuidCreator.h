#pragma once
// VxUuidCreator: the uuid texts of the system's records.
//
// A uuid text is the 16 bytes of a new universally unique identifier in base64 (bits of
// byte 0 first) without padding: 22 characters of
// "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+%", the standard alphabet
// with "%" for the value 63; the last character is one of A, Q, g, w. Older records carry
// "/" in place of "%"; the conversions move between the two forms, replacing only that one
// character, without checking length or alphabet.
//
// Threading: no state; every member may be used from any thread.
//
//   std::string uuid = VxUuidCreator::universallyUniqueString();
//   auto old = VxUuidCreator::convertToOldUniversallyUniqueString(uuid);

#include <optional>
#include <string>
#include <vector>

#include "platform/Uuid.h"

namespace JVMB_QUILLA {

class VxUuidCreator {
 public:
  VxUuidCreator() = delete;

  // A new uuid text in the current form. The identifier source cannot fail here.
  static std::string newUniversallyUniqueString();
  static std::string universallyUniqueString() { return newUniversallyUniqueString(); }
  // The uuid text of the identifier `bytes`.
  static std::string universallyUniqueStringFromBytes(const platform::UuidBytes& bytes);

  // Current form to older form: every "%" becomes "/". A text without "%" comes back
  // unchanged; nil answers nil.
  static std::optional<std::string> convertToOldUniversallyUniqueString(std::optional<std::string> text);
  // Older form to current form: every "/" becomes "%".
  static std::optional<std::string> convertUniversallyUniqueString(std::optional<std::string> text);

  // Each element converted, in order; an empty or nil array comes back as it is.
  static std::optional<std::vector<std::string>> convertNewUniversallyUniqueStringsToOld(
      std::optional<std::vector<std::string>> texts);
  static std::optional<std::vector<std::string>> convertOldUniversallyUniqueStringsToNew(
      std::optional<std::vector<std::string>> texts);
};

}  // namespace JVMB_QUILLA
