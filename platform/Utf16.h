#pragma once
// UTF-16 measures of UTF-8 texts: several parts of the system count lengths in UTF-16
// units, as the platform's strings do. Invalid UTF-8 counts as U+FFFD per bad byte.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Export.h"

namespace platform {

QPLAT_API size_t utf16Length(std::string_view utf8);
QPLAT_API std::u16string utf8ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
QPLAT_API std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace platform
