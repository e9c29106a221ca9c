/*
 * Reduces POSIX or ICU locale names to ICU identifiers and formats separators and dates from them.
 * The constructor and the environment lookup share one normalisation, so id_ is in ICU form before
 * a formatting method builds an ICU object from it.
 */
#include "platform/Locale.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "platform/TimeZone.h"

namespace platform {

namespace {

constexpr const char* kPosixLocale = "en_US_POSIX";

std::string icuIdentifier(std::string_view raw) {
  // "de_DE.UTF-8@euro" is cut at the first mark to "de_DE". Without a mark the search gives npos
  // and the whole name stays; ICU keywords after "@" are dropped too.
  raw = raw.substr(0, raw.find_first_of(".@"));
  if (raw.empty() || raw == "C" || raw == "POSIX") return kPosixLocale;
  icu::Locale locale(std::string(raw).c_str());
  if (locale.isBogus() || !*locale.getName()) return kPosixLocale;
  return locale.getName();
}

icu::UnicodeString fromUtf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toUtf8(const icu::UnicodeString& u) {
  std::string out;
  return u.toUTF8String(out);
}

}  // namespace

Locale::Locale(std::string_view identifier) : id_(icuIdentifier(identifier)) {}

std::string Locale::currentIdentifier(Category category) {
  const char* variable = category == Category::Collate   ? "LC_COLLATE"
                         : category == Category::Numeric ? "LC_NUMERIC"
                                                         : "LC_TIME";
  // An empty variable counts as unset, but the first non-empty one decides: LC_ALL=C with
  // LANG=de_DE gives en_US_POSIX.
  for (const char* name : {"LC_ALL", variable, "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return icuIdentifier(value);
  }
  return kPosixLocale;
}

Locale Locale::current(Category category) { return Locale(currentIdentifier(category)); }

std::string Locale::decimalSeparator() const {
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(icu::Locale(id_.c_str()), status);
  if (U_FAILURE(status)) return ".";
  return toUtf8(symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
}

std::string Locale::mediumDateText(Date date, const TimeZone* zone) const {
  // Formatters are costly to make: one per thread, locale and zone.
  thread_local std::map<std::string, std::unique_ptr<icu::DateFormat>> formatters;
  std::string zoneName = zone ? zone->name() : "";
  // A reference into the map, so the reset below fills the cache itself. A failed creation leaves
  // a null entry, which the next call tries again.
  std::unique_ptr<icu::DateFormat>& f = formatters[id_ + "|" + zoneName];
  if (!f) {
    f.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icu::Locale(id_.c_str())));
    if (!f) return "";
    // The formatter takes ownership of the zone.
    if (zone) f->adoptTimeZone(icu::TimeZone::createTimeZone(fromUtf8(zoneName)));
  }
  icu::UnicodeString text;
  // ICU dates count milliseconds, so 1.5 seconds becomes 1500.
  f->format(date.timeIntervalSince1970() * 1000.0, text);
  return toUtf8(text);
}

}  // namespace platform
