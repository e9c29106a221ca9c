#pragma once
// WZFlashFormatter: the EXIF flash value (a bit field in its low seven bits) as localized
// words, and a text of such words as every flash value that fits it.
//
// Threading: no state; any thread.
//
//   WZFlashFormatter().stringForObjectValue(Value(65));                        // "Flash fired, Red-eye ..."
//   WZFlashFormatter::possibleFlashsSettingsForStringQualifier("Flash fired", 50);  // 1, 3, 5, ...

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Value.h"

namespace QZN {

class WZFlashFormatter {
 public:
  // The words of a number's flash value joined by ", "; nil for a value that is no number.
  std::optional<std::string> stringForObjectValue(const platform::Value& value) const;
  // The flash values 0-127 that fit the words of the text (qualifier 50) or do not (51); an
  // empty array for another qualifier; nil when the text holds no flash word.
  static std::optional<platform::ValueArray> possibleFlashsSettingsForStringQualifier(const std::string& text,
                                                                                      int64_t qualifier);
};

}  // namespace QZN
