#pragma once
// WZStrings: the user-visible texts of the library records, the queries and the plug-in,
// looked up by key in the string table "Localizable" of the user's language.
//
// localizedString and localizedStringWithFormat read the plug-in's own table and fall back
// to the key; hasLocalizedString and localizedStringIfExists read the host application's
// table and tell a missing entry (an entry whose text reads "** Invalid **" is present). A
// format from the table is filled by the checked formatter (platform/TextFormat.h): a
// directive that does not fit its argument prints a placeholder.
//
//   WZStrings::localizedString("orientationSquare");                         // "Square"
//   WZStrings::localizedStringWithFormat("pixelSizeFormat", 640.0, 480.0);   // "640 × 480"
//
// Thread safety: no state of its own; every member may be called from any thread.

#include <optional>
#include <span>
#include <string>

#include "platform/Value.h"

namespace QZN {

class WZStrings {
 public:
  WZStrings() = delete;

  // The plug-in's text of `key` used as a format with `args`.
  static std::string localizedStringWithFormatArgs(const std::string& key, std::span<const platform::Value> args);
  template <class... Args>
  static std::string localizedStringWithFormat(const std::string& key, Args&&... args) {
    const platform::Value values[] = {platform::Value(std::forward<Args>(args))..., platform::Value()};
    return localizedStringWithFormatArgs(key, std::span<const platform::Value>(values, sizeof...(Args)));
  }
  // YES when the host application's table has an entry for `key`.
  static bool hasLocalizedString(const std::string& key);
  // The host application's entry for `key`, or nil.
  static std::optional<std::string> localizedStringIfExists(const std::string& key);
  // The plug-in's entry for `key`, or the key itself.
  static std::string localizedString(const std::string& key);
};

}  // namespace QZN
