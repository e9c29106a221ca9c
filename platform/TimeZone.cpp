#include "platform/TimeZone.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "platform/Class.h"

namespace platform {

struct TimeZone::Impl {
  std::unique_ptr<icu::TimeZone> zone;
};

QUILLAN_DEFINE_CLASS(TimeZone, Object, nullptr, nullptr)

namespace {
std::string idOf(const icu::TimeZone& zone) {
  icu::UnicodeString id;
  zone.getID(id);
  std::string out;
  return id.toUTF8String(out);
}
}  // namespace

TimeZone::TimeZone(std::unique_ptr<Impl> impl) : impl_(std::move(impl)), name_(idOf(*impl_->zone)) {}

TimeZone::~TimeZone() = default;

Ref<TimeZone> TimeZone::named(std::string_view name) {
  if (name.empty()) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->zone.reset(icu::TimeZone::createTimeZone(
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))));
  // ICU answers its "unknown" zone for a name it does not know.
  if (!impl->zone || *impl->zone == icu::TimeZone::getUnknown()) return nullptr;
  return Ref<TimeZone>(new TimeZone(std::move(impl)));
}

Ref<TimeZone> TimeZone::defaultTimeZone() {
  auto impl = std::make_unique<Impl>();
  impl->zone.reset(icu::TimeZone::createDefault());
  if (!impl->zone) return nullptr;
  return Ref<TimeZone>(new TimeZone(std::move(impl)));
}

int32_t TimeZone::secondsFromGMTForDate(Date date) const {
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  impl_->zone->getOffset(date.timeIntervalSince1970() * 1000.0, false, raw, dst, status);
  return U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
}

bool TimeZone::isEqual(const Object* other) const {
  auto* zone = dynamic_cast<const TimeZone*>(other);
  return zone && zone->name_ == name_;
}

}  // namespace platform
