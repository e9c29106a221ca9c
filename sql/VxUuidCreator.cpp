/*
 * Encodes 16 identifier bytes as a 22-character text and converts texts between the two forms by
 * swapping one character. The encoder turns whole groups of three bytes into four characters each,
 * then handles the last byte by itself. Single texts and arrays go through the same replacement
 * helper, and no state is kept between calls.
 */
#include "sql/VxUuidCreator.h"

#include <algorithm>
#include <new>

namespace JVMB_QUILLA {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+%";

std::optional<std::string> replaced(std::optional<std::string> text, char from, char to) {
  if (text) std::replace(text->begin(), text->end(), from, to);
  return text;
}

std::optional<std::vector<std::string>> convertEach(std::optional<std::vector<std::string>> texts, char from, char to) {
  if (!texts || texts->empty()) return texts;
  try {
    std::vector<std::string> out;
    out.reserve(texts->size());
    // The dereference is valid because replaced answers nil only for a nil text, and each element
    // here is a text.
    for (std::string& t : *texts) out.push_back(*replaced(std::move(t), from, to));
    return out;
  } catch (const std::bad_alloc&) {
    return std::vector<std::string>();  // no room for the converted texts
  }
}
}  // namespace

std::string VxUuidCreator::universallyUniqueStringFromBytes(const platform::UuidBytes& b) {
  std::string s;
  s.reserve(22);
  // i takes 0, 3, 6, 9 and 12, which gives 20 characters and leaves byte 15 over. The bytes FF 00
  // 00 give the indexes 63, 48, 0, 0 and so "%wAA".
  for (size_t i = 0; i + 2 < b.size(); i += 3) {
    s += kAlphabet[b[i] >> 2];
    s += kAlphabet[((b[i] & 0x03) << 4) | (b[i + 1] >> 4)];
    s += kAlphabet[((b[i + 1] & 0x0F) << 2) | (b[i + 2] >> 6)];
    s += kAlphabet[b[i + 2] & 0x3F];
  }
  s += kAlphabet[b[15] >> 2];
  // The two bits left over become the high bits of a 6-bit index: a last byte of 07 gives the
  // indexes 1 and 48, "Bw".
  s += kAlphabet[(b[15] & 0x03) << 4];
  return s;
}

std::string VxUuidCreator::newUniversallyUniqueString() {
  return universallyUniqueStringFromBytes(platform::randomUuidBytes());
}

std::optional<std::string> VxUuidCreator::convertToOldUniversallyUniqueString(std::optional<std::string> text) {
  return replaced(std::move(text), '%', '/');
}

std::optional<std::string> VxUuidCreator::convertUniversallyUniqueString(std::optional<std::string> text) {
  return replaced(std::move(text), '/', '%');
}

std::optional<std::vector<std::string>> VxUuidCreator::convertNewUniversallyUniqueStringsToOld(
    std::optional<std::vector<std::string>> texts) {
  return convertEach(std::move(texts), '%', '/');
}

std::optional<std::vector<std::string>> VxUuidCreator::convertOldUniversallyUniqueStringsToNew(
    std::optional<std::vector<std::string>> texts) {
  return convertEach(std::move(texts), '/', '%');
}

}  // namespace JVMB_QUILLA
