#pragma once
// TimeZone: a time zone by name, through ICU's zone data.
//
//   Ref<TimeZone> zone = TimeZone::named("Europe/Paris");   // nil for an unknown name
//   TimeZone::withAbbreviation("PST")->name();              // "America/Los_Angeles"
//   zone->secondsFromGMTForDate(Date::now());
//
// Thread safety: a TimeZone is immutable; all members may be called from any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Date.h"
#include "platform/Export.h"
#include "platform/Object.h"

namespace platform {

class QPLAT_API TimeZone : public Object {
  QUILLAN_CLASS
 public:
  // The zone of that name (an Olson identifier such as "America/New_York", "UTC", or a
  // "GMT+01:00" offset); nil for an empty name or one ICU does not know.
  static Ref<TimeZone> named(std::string_view name);
  // The zone a common abbreviation stands for ("PST", "CET", "JST": a fixed table, exact
  // letters), else the zone ICU knows by that name; nil for an empty or unknown text.
  static Ref<TimeZone> withAbbreviation(std::string_view abbreviation);
  // The process's default zone (from TZ or the system settings).
  static Ref<TimeZone> defaultTimeZone();

  ~TimeZone() override;

  const std::string& name() const { return name_; }
  // The offset from GMT at that moment, daylight saving included.
  int32_t secondsFromGMTForDate(Date date) const;

  // Zones are equal by name.
  std::string description() const override { return name_; }
  bool isEqual(const Object* other) const override;
  size_t hash() const override { return std::hash<std::string>()(name_); }

 private:
  struct Impl;
  explicit TimeZone(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::string name_;
};

}  // namespace platform
