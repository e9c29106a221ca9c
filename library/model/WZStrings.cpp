/*
 * Each lookup reads one of two tables: the plug-in's, where a missing entry turns into the key, or
 * the host's, where it stays empty.
 */
#include "library/model/WZStrings.h"

#include "platform/StringsTable.h"
#include "platform/TextFormat.h"

namespace QZN {

using platform::StringsTable;

std::string WZStrings::localizedStringWithFormatArgs(const std::string& key, std::span<const platform::Value> args) {
  // Without an entry the key itself becomes the format, so a key with no directives prints
  // unchanged.
  return platform::TextFormat::format(localizedString(key), args);
}

bool WZStrings::hasLocalizedString(const std::string& key) { return localizedStringIfExists(key).has_value(); }

std::optional<std::string> WZStrings::localizedStringIfExists(const std::string& key) {
  return StringsTable::lookup(StringsTable::Bundle::Host, key);
}

std::string WZStrings::localizedString(const std::string& key) {
  return StringsTable::lookup(StringsTable::Bundle::Plugin, key).value_or(key);
}

}  // namespace QZN
