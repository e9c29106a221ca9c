#pragma once
// Locale: the user's language and conventions, through ICU.
//
// The current locale comes from the environment as POSIX has it: LC_ALL, else the
// variable of the category (LC_COLLATE, LC_NUMERIC, LC_TIME), else LANG; "C", "POSIX"
// or nothing mean the POSIX locale. Codeset and modifier ("de_DE.UTF-8@euro") are
// dropped. The environment is read on each call of current(): callers that keep a value
// for the life of the process cache it themselves.
//
//   Locale::current(Locale::Category::Numeric).decimalSeparator();   // "," for de_DE
//   Locale::current(Locale::Category::Time).mediumDateText(Date::now());
//
// Thread safety: a Locale is an immutable value; all members may be called from any thread.

#include <string>
#include <string_view>

#include "platform/Date.h"
#include "platform/Export.h"

namespace platform {

class TimeZone;

class QPLAT_API Locale {
 public:
  enum class Category { Collate, Numeric, Time };

  // A locale from a POSIX or ICU identifier ("en_US", "de_DE.UTF-8", "fr").
  explicit Locale(std::string_view identifier);

  static Locale current(Category category = Category::Collate);
  // The identifier the environment gives for the category, in ICU form ("en_US_POSIX"
  // for the POSIX locale).
  static std::string currentIdentifier(Category category);

  // The ICU identifier, e.g. "de_DE".
  const std::string& identifier() const { return id_; }

  // The decimal separator of numbers, e.g. "." or ",".
  std::string decimalSeparator() const;
  // The date in the medium date style and no time, in `zone` (nil: the default time zone).
  std::string mediumDateText(Date date, const TimeZone* zone = nullptr) const;

 private:
  std::string id_;
};

}  // namespace platform
