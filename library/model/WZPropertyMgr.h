#pragma once
// WZPropertyMgr: what kind of value a searchable property's key path carries, and the
// conversions the property users share (EXIF date key paths, renamed IPTC keys of old
// stored queries, decimal rounding, the localized orientation labels). Reads nothing from
// the database.
//
// Value types: 0 none (not a searchable key path, or an EXIF key without an entry), 2 date,
// 3 text, 4 integer, 5 colour-space code, 6, 7 and 8 decimal numbers kept to 2, 3 and 8
// fraction digits (applied by the users with fixedPrecisionNumberForNumberPrecision). 1 and
// 9 belong to the searchable-property registry (tags, badges) and never come from here.
//
//   int32_t type = WZPropertyMgr::sharedInstance()->valueTypeForKeyPath("exifProperties.Flash");  // 4
//
// Thread safety: any thread may call. The key-path cache is class-wide and locked; its
// lookup and its insert are two short sections, so two threads missing on one path both
// compute it and store the same answer. The EXIF table is filled by the constructor and
// only read afterwards.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Class.h"
#include "platform/Decimal.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace QZN {

class WZPropertyMgr : public platform::Object {
  QUILLAN_CLASS
 public:
  // Use sharedInstance(); a second manager shares the class-wide cache.
  WZPropertyMgr();

  // --- Instance side.

  // The six EXIF date key paths: image date, capture year, month of year, day of month,
  // day of week and hour of day (a new array on each call).
  std::vector<std::string> exifDateKeyPaths() const;
  // The value type of `keyPath`; 0 for an empty path (not cached). Computed once per path.
  int32_t valueTypeForKeyPath(std::string_view keyPath) const;

  // --- Class side.

  // The localized labels of the basic "Orientation" property, canonically decomposed;
  // looked up once and kept for the life of the process.
  static const std::string& orientationPortrait();
  static const std::string& orientationLandscape();
  static const std::string& orientationSquare();
  // The current name of an IPTC key written by older versions; any other key unchanged.
  static std::string convertKeyToNewIPTCKey(const std::string& key);
  // `number` at `precision` fraction digits: a number (or decimal) rounded up; a text cut
  // after `precision` fraction digits and read with "." (not-a-number when it is none);
  // nil for nil and any other kind.
  static std::optional<platform::Decimal> fixedPrecisionNumberForNumberPrecision(const platform::Value& number,
                                                                                 uint32_t precision);
  // Rounding up at `precision` fraction digits (the scale is the precision as a signed
  // 16-bit number, held at 32767 above it); inexact results and range faults never raise.
  static platform::Decimal::Rounding decimalRounderForPrecision(uint32_t precision);
  // The process-wide manager.
  static const platform::Ref<WZPropertyMgr>& sharedInstance();
  // Makes the class-wide key-path cache; the constructor runs it once.
  static void initialize();

 private:
  // EXIF key (after "exifProperties.") to its value type.
  std::unordered_map<std::string, int32_t> m_exifValueTypes;
};

}  // namespace QZN
