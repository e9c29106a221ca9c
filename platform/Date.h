#pragma once
// A point in time: seconds since the reference date 2001-01-01 00:00:00 GMT.

#include <string>

#include "platform/Export.h"

namespace platform {

class QPLAT_API Date {
 public:
  // Seconds between 1970-01-01 and the reference date.
  static constexpr double kReferenceToUnix = 978307200.0;

  constexpr Date() = default;
  constexpr explicit Date(double sinceReference) : t_(sinceReference) {}

  static Date now();
  static Date fromUnix(double sinceUnix) { return Date(sinceUnix - kReferenceToUnix); }
  // Year 1 and year 4001, as the platform's distant dates.
  static constexpr Date distantPast() { return Date(-63114076800.0); }
  static constexpr Date distantFuture() { return Date(63113904000.0); }

  constexpr double timeIntervalSinceReferenceDate() const { return t_; }
  constexpr double timeIntervalSince1970() const { return t_ + kReferenceToUnix; }
  double timeIntervalSinceDate(Date other) const { return t_ - other.t_; }
  Date addingTimeInterval(double seconds) const { return Date(t_ + seconds); }

  // "2001-01-01 00:00:00 +0000" (GMT).
  std::string description() const;

  friend constexpr bool operator==(Date a, Date b) { return a.t_ == b.t_; }
  friend constexpr auto operator<=>(Date a, Date b) { return a.t_ <=> b.t_; }

 private:
  double t_ = 0;
};

}  // namespace platform
