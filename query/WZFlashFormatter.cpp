// The flash formatter: flash values to words and back.
#include "query/WZFlashFormatter.h"

#include <array>

#include "library/model/WZCharIndex.h"
#include "library/model/WZStrings.h"

namespace QZN {

namespace {

// A flash value fits a word when its bits under the mask equal the word's value; bits outside the
// mask are free.
struct FlashWord {
  const char* key;
  int mask;  // the bits the word fixes (NoFlash: all, replacing the mask so far)
  int value;
};

constexpr std::array<FlashWord, 10> kFlashWords{{
    {"NoFlash", 127, 32},
    {"StrobeNotDetected", 7, 5},
    {"StrobeDetected", 7, 7},
    {"FlashFired", 1, 1},
    {"FlashNotFired", 1, 0},
    {"FlashReturnDetected", 6, 6},
    {"FlashReturnNotDetected", 6, 4},
    {"FlashAutoMode", 24, 24},
    {"FlashCompulsory", 24, 8},
    {"FlashRedEye", 64, 64},
}};

std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  // A text of blanks alone must return early, because substr throws for a start of npos.
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

// Bit 32 overrides all other bits. Otherwise the words are built up from the single bits: 89 = 64
// + 16 + 8 + 1 gives fired, auto mode and red-eye.
std::optional<std::string> WZFlashFormatter::stringForObjectValue(const platform::Value& value) const {
  if (!value.isNumber()) return std::nullopt;
  auto v = static_cast<uint16_t>(value.longLongValue());
  if (v & 32) return WZStrings::localizedString("NoFlash");
  // 5 and 7 are compared as whole values. With a further bit set, as in 13 = 8 + 4 + 1, the value
  // takes the combined form below.
  if (v == 5) return WZStrings::localizedString("StrobeNotDetected");
  if (v == 7) return WZStrings::localizedString("StrobeDetected");
  std::string text = WZStrings::localizedString(v & 1 ? "FlashFired" : "FlashNotFired");
  auto add = [&text](const char* key) { text += ", " + WZStrings::localizedString(key); };
  if (v & 8) add(v & 16 ? "FlashAutoMode" : "FlashCompulsory");
  if (v & 4) add(v & 2 ? "FlashReturnDetected" : "FlashReturnNotDetected");
  if (v & 64) add("FlashRedEye");
  return text;
}

// Splits at commas, the separator stringForObjectValue writes, and merges the recognised words
// into one mask and value. Unknown words are skipped.
std::optional<platform::ValueArray> WZFlashFormatter::possibleFlashsSettingsForStringQualifier(const std::string& text,
                                                                                               int64_t qualifier) {
  int mask = 0;
  int value = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string part = trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    // Compared without case (and without regard to composed or decomposed accents).
    std::string folded = WZCharIndex::normalisedText(part);
    for (const FlashWord& word : kFlashWords) {
      if (part.empty() || folded != WZCharIndex::normalisedText(WZStrings::localizedString(word.key))) continue;
      // "FlashFired" with "FlashRedEye" gives mask 65 and value 65, so bits 1 and 64 must both be
      // set. "NoFlash" alone fixes all seven bits, which leaves just 32.
      mask = word.mask == 127 ? 127 : mask | word.mask;
      value |= word.value;
      break;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // No recognised word, as every word has a mask above 0. This is tested before the qualifier, so
  // nil wins over the empty array.
  if (mask == 0) return std::nullopt;
  platform::ValueArray values;
  if (qualifier != 50 && qualifier != 51) return values;
  for (int v = 0; v <= 127; ++v) {
    bool fits = (v & mask) == value;
    // Qualifier 50 keeps the values that fit, 51 the rest: for "FlashFired" the odd and the even
    // values.
    if (fits == (qualifier == 50)) values.push_back(platform::Value(v));
  }
  return values;
}

}  // namespace QZN
