/*
 * Wraps an ICU time zone in an immutable object identified by its ICU ID. The factories obtain a
 * zone from ICU, answer nil when there is none, and otherwise pass it to the private constructor,
 * which copies the ID into name_. Equality rests on that stored name, while offsets are asked of
 * ICU on each call.
 */
#include "platform/TimeZone.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <string_view>
#include <utility>

#include "platform/Class.h"

namespace platform {

// Defined here so that the header needs no ICU types.
struct TimeZone::Impl {
  std::unique_ptr<icu::TimeZone> zone;
};

QUILLAN_DEFINE_CLASS(TimeZone, Object, nullptr, nullptr)

namespace {
// Common abbreviations and the zone each stands for where it is used most; an abbreviation
// shared by several regions ("CST", "IST") takes the region of most users.
constexpr std::pair<std::string_view, std::string_view> kAbbreviations[] = {
    {"ACDT", "Australia/Adelaide"},
    {"ACST", "Australia/Adelaide"},
    {"ADT", "America/Halifax"},
    {"AEDT", "Australia/Sydney"},
    {"AEST", "Australia/Sydney"},
    {"AKDT", "America/Anchorage"},
    {"AKST", "America/Anchorage"},
    {"ART", "America/Argentina/Buenos_Aires"},
    {"AST", "America/Halifax"},
    {"AWST", "Australia/Perth"},
    {"BRT", "America/Sao_Paulo"},
    {"BST", "Europe/London"},
    {"CAT", "Africa/Maputo"},
    {"CDT", "America/Chicago"},
    {"CEST", "Europe/Paris"},
    {"CET", "Europe/Paris"},
    {"CLT", "America/Santiago"},
    {"COT", "America/Bogota"},
    {"CST", "America/Chicago"},
    {"EAT", "Africa/Nairobi"},
    {"EDT", "America/New_York"},
    {"EEST", "Europe/Athens"},
    {"EET", "Europe/Athens"},
    {"EST", "America/New_York"},
    {"GMT", "GMT"},
    {"GST", "Asia/Dubai"},
    {"HKT", "Asia/Hong_Kong"},
    {"HST", "Pacific/Honolulu"},
    {"ICT", "Asia/Bangkok"},
    {"IRST", "Asia/Tehran"},
    {"IST", "Asia/Kolkata"},
    {"JST", "Asia/Tokyo"},
    {"KST", "Asia/Seoul"},
    {"MDT", "America/Denver"},
    {"MSK", "Europe/Moscow"},
    {"MST", "America/Denver"},
    {"NDT", "America/St_Johns"},
    {"NST", "America/St_Johns"},
    {"NZDT", "Pacific/Auckland"},
    {"NZST", "Pacific/Auckland"},
    {"PDT", "America/Los_Angeles"},
    {"PET", "America/Lima"},
    {"PHT", "Asia/Manila"},
    {"PKT", "Asia/Karachi"},
    {"PST", "America/Los_Angeles"},
    {"SAST", "Africa/Johannesburg"},
    {"SGT", "Asia/Singapore"},
    {"TRT", "Europe/Istanbul"},
    {"UTC", "UTC"},
    {"WAT", "Africa/Lagos"},
    {"WEST", "Europe/Lisbon"},
    {"WET", "Europe/Lisbon"},
    {"WIB", "Asia/Jakarta"},
};

// ICU holds the ID as UTF-16; toUTF8String appends it to out and answers out.
std::string idOf(const icu::TimeZone& zone) {
  icu::UnicodeString id;
  zone.getID(id);
  std::string out;
  return id.toUTF8String(out);
}
}  // namespace

// Requires a non-null zone. name_ is read through impl_, since the parameter has been moved from
// by then; this relies on impl_ being declared before name_.
TimeZone::TimeZone(std::unique_ptr<Impl> impl) : impl_(std::move(impl)), name_(idOf(*impl_->zone)) {}

// Must stay in this file, because destroying the unique_ptr needs the complete Impl.
TimeZone::~TimeZone() = default;

Ref<TimeZone> TimeZone::named(std::string_view name) {
  if (name.empty()) return nullptr;
  auto impl = std::make_unique<Impl>();
  // The piece carries its length, so name need not end in a NUL. createTimeZone hands over
  // ownership, and name() later reports ICU's own ID, which for a custom offset is the normalized
  // form: "GMT-8" becomes "GMT-08:00".
  impl->zone.reset(icu::TimeZone::createTimeZone(
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))));
  // ICU answers its "unknown" zone for a name it does not know.
  if (!impl->zone || *impl->zone == icu::TimeZone::getUnknown()) return nullptr;
  return Ref<TimeZone>(new TimeZone(std::move(impl)));
}

Ref<TimeZone> TimeZone::withAbbreviation(std::string_view abbreviation) {
  // The table goes first because ICU knows some of these texts as zones of their own: "EST" there
  // is a fixed offset, while the table leads to New York with daylight saving.
  for (const auto& [abbr, zone] : kAbbreviations)
    if (abbr == abbreviation) return named(zone);
  return named(abbreviation);
}

Ref<TimeZone> TimeZone::defaultTimeZone() {
  auto impl = std::make_unique<Impl>();
  // createDefault answers a copy that the caller owns, so each call builds a separate object.
  impl->zone.reset(icu::TimeZone::createDefault());
  if (!impl->zone) return nullptr;
  return Ref<TimeZone>(new TimeZone(std::move(impl)));
}

int32_t TimeZone::secondsFromGMTForDate(Date date) const {
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  // ICU works in milliseconds, and false says that the date is in UTC, not local time. Paris in
  // summer gives raw 3600000 and dst 3600000, so 7200 seconds. A failure answers 0, the same as
  // GMT.
  impl_->zone->getOffset(date.timeIntervalSince1970() * 1000.0, false, raw, dst, status);
  return U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
}

bool TimeZone::isEqual(const Object* other) const {
  auto* zone = dynamic_cast<const TimeZone*>(other);
  // Compares IDs, not rules: two differently named zones with the same offsets are unequal. A null
  // or foreign object fails the cast and is unequal too.
  return zone && zone->name_ == name_;
}

}  // namespace platform
