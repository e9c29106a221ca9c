#pragma once
// WZSingleItemQuery: one criterion of a smart-album filter (rating at least 3, a keyword
// containing a word, a date within the last 2 weeks): a criterion type naming the property
// family, a property key path, a qualifier (the comparison), up to two values, a time value
// and unit for dates relative to today, and a stack of values kept for an editor. Values
// given to the setters are normalised to the value type of the property; values read from
// a stored dictionary are kept as read. Changes go to the one observer, the filter above.
//
//   auto c = WZSingleItemQuery::create(5, "basicProperties.MainRating", 8, platform::Value(3), {});
//   c->setIsEnabled(true);                  // reported to the filter that holds it
//   c->isQueryComplete();                   // YES: qualifier 8 has its first value
//
// Thread safety: only the value stack is locked (its members may be called from any
// thread); the other fields are read and set on one thread at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/Locks.h"
#include "platform/ThreadAnnotations.h"
#include "platform/Value.h"
#include "query/WZQuery.h"

namespace QZN {

// The stored dictionary's keys of a criterion (with those of WZQuery.h).
inline constexpr const char* WZQueryPropertyKey = "queryPropertyKey";
inline constexpr const char* WZQueryQualifierKey = "queryQualifier";
inline constexpr const char* WZQueryFirstValueKey = "queryFirstValue";
inline constexpr const char* WZQuerySecondValueKey = "querySecondValue";
inline constexpr const char* WZQueryTimeUnitKey = "queryTimeUnit";
inline constexpr const char* WZQueryTimeValueKey = "queryTimeValue";
inline constexpr const char* WZQueryValueStack = "valueStack";
// The stored time units.
inline constexpr const char* WZQueryTimeUnitDays = "days";
inline constexpr const char* WZQueryTimeUnitWeeks = "weeks";
inline constexpr const char* WZQueryTimeUnitMonths = "months";
inline constexpr const char* WZQueryTimeUnitYears = "years";

class WZSingleItemQuery : public WZQuery {
  QUILLAN_CLASS
 public:
  // --- Creation and storage.

  // A disabled criterion with time value 1 and the values normalised for the key path; nil
  // when `type` is 0 or `propertyKey` is nil.
  static platform::Ref<WZSingleItemQuery> create(int32_t type, const std::optional<std::string>& propertyKey,
                                                 int64_t qualifier, const platform::Value& firstValue,
                                                 const platform::Value& secondValue);
  // The criterion stored in `dictionary`; nil when it is no dictionary.
  static platform::Ref<WZSingleItemQuery> createWithInfoDictionary(const platform::Value& dictionary);
  ~WZSingleItemQuery() override;
  // The stored dictionary; nil for type 0.
  platform::Value infoDictionary() const override;
  // Type, key path, qualifier, values, time value and unit, enabled flag and value stack;
  // no observer.
  platform::Ref<WZQuery> copy() const override;

  // --- Accessors. A setter reports to observeChangeToObjectForKeyPath where it says so.

  bool isEnabled() const override { return _isEnabled; }
  // Reports "isEnabled" on a change.
  void setIsEnabled(bool enabled) override;
  // Clears the enabled flag silently.
  void disableWithNoNotification() { _isEnabled = false; }
  int64_t type() const override { return _type; }
  // Always stores; reports "type" when enabled.
  void setType(int32_t type) override;
  int64_t qualifier() const { return _qualifier; }
  // Reports "qualifier" on a change when enabled.
  void setQualifier(int64_t qualifier);
  const std::optional<std::string>& propertyKey() const { return _propertyKey; }
  // Stores the key path, normalises both values again for it, reports "propertyKey" when
  // enabled.
  void setPropertyKey(const std::optional<std::string>& key);
  const platform::Value& firstValue() const { return _firstValue; }
  const platform::Value& secondValue() const { return _secondValue; }
  // Normalise the value; on a change store it and report "firstValue" / "secondValue" when
  // enabled.
  void setFirstValue(const platform::Value& value);
  void setSecondValue(const platform::Value& value);
  platform::Value timeValue() const { return platform::Value(_timeValue); }
  // Stores the number's integer value; reports "timeValue" when enabled.
  void setTimeValue(const platform::Value& number);
  // The unit; when none is set, stores and answers the localized "days".
  std::string timeUnit();
  // Stores a different unit (nil clears it); reports "timeUnit" when enabled.
  void setTimeUnit(const std::optional<std::string>& unit);
  bool isValid() const { return _isValid; }
  void setIsValid(bool valid) { _isValid = valid; }

  // --- The value stack (locked).

  std::optional<platform::ValueArray> valueStack() const;
  uint64_t valueStackCount() const;
  platform::Value topValue() const;
  // Removes and answers the last value; nil when empty.
  platform::Value popValue();
  // nil ignored.
  void pushValue(const platform::Value& value);
  // A copy of `values` (an array or set); nil or empty leaves no stack.
  void setValueStack(const platform::Value& values);
  void clearValueStack() { setValueStack(platform::Value()); }

  // --- Change observation (one observer, never retained).

  // `observer` replaces any previous one; nil ignored.
  void addChangeObserver(WZQueryChangeObserver* observer) override;
  // Clears the observer, whatever the argument.
  void removeChangeObserver(WZQueryChangeObserver* observer) override;
  // Tells the observer, with this criterion as the object and a nil key path.
  void observeChangeToObjectForKeyPath(WZQuery* object, const std::optional<std::string>& keyPath) override;

  // --- Questions.

  // Whether the criterion has the values its qualifier needs (a disabled one is complete).
  bool isQueryComplete() const;
  // YES for the default rating criterion: type 5 on "basicProperties.MainRating", qualifier
  // 8, first value the number 0.
  bool isDefaultRatingQuery() const;
  bool hasEnabledAlbumCriteria() const override;
  bool affectedByKeyPathChangePreviousMainRatingCurrentMainRating(const std::string& keyPath,
                                                                  int64_t previousMainRating,
                                                                  int64_t currentMainRating) const override;
  // The reference date of a relative date criterion: the local start of today in the
  // default zone, moved back by the time value in the time unit (days when the unit is
  // none of the four); nil when that lies beyond the calendar.
  std::optional<platform::Date> dateFromDateOffset() const;
  // The local start of today (by the calendar's clock) in `calendar`'s zone, moved by
  // `value` units by calendar arithmetic (a month end is held at the target month's last
  // day); nil when the result lies beyond the calendar.
  static std::optional<platform::Date> calculateReferenceDateWithValueTimeUnit(
      int64_t value, const std::optional<std::string>& timeUnit, const platform::Calendar& calendar);
  // A criterion of type 41 (face keys) becomes type 40 (faces): a face key 0 means faces not
  // yet named (qualifier 60); the first key `faceKeys` maps is replaced by the name of its
  // person in the default database (qualifier 25).
  void remapFaceKeys(const platform::Value& faceKeys) override;
  // The key path the criterion's values are typed by (the key behind its type's prefix).
  std::string fullKeyPath() const;

  // --- Class side.

  // 7 and 9 swap, 8 and 10 swap; other codes unchanged.
  static int64_t invertRelativeQualifier(int64_t qualifier);
  // 14 to 5, 15 to 6, 16 to 7, 17 to 9, 20 to 11; other codes unchanged.
  static int64_t numericQualifierFromDateQualifier(int64_t qualifier);
  // The value type of the property manager, but 3 (text) for "exifProperties.Flash".
  static int32_t searchValueTypeForKeyPath(const std::string& keyPath);
  // `value` normalised to `valueType` (see the criterion's value setters): "" gives nil,
  // texts are canonically decomposed, collections stay, other values are converted.
  static platform::Value coercedValueForValueType(const platform::Value& value, int32_t valueType);
  // The localized text of a unit when the host's table has one, else the unit; nil for nil.
  static std::optional<std::string> localizeTimeUnit(const std::optional<std::string>& unit);
  // The stored unit whose localized text `unit` equals (days, weeks, months, years tested
  // in order); else nil.
  static std::optional<std::string> unlocalizeTimeUnit(const std::optional<std::string>& unit);
  // The localized days, weeks, months and years, made once per process.
  const std::vector<std::string>& allTimeUnits() const;
  // A pixel size text "640x480" (the separators from the localized table) refilled in the
  // localized format of what it holds (width and height, width only, height only); the text
  // unchanged when it holds neither or no separator.
  static std::string reformatPixelSize(const std::string& text);

  // --- Diagnostics.

  std::string description() const override;

 protected:
  bool initWithInfoDictionary(const platform::Value& dictionary) override;

 private:
  friend platform::Ref<platform::Object> makeBlankSingleItemQuery();
  WZSingleItemQuery() = default;

  platform::Value _coercedValueForValue(const platform::Value& value) const;
  void notifyWhenEnabled(const char* keyPath);

  bool _isValid = true;
  bool _isEnabled = false;
  int32_t _type = 0;
  int64_t _qualifier = 0;
  std::optional<std::string> _propertyKey;
  platform::Value _firstValue;
  platform::Value _secondValue;
  int64_t _timeValue = 1;
  std::optional<std::string> _timeUnit;
  WZQueryChangeObserver* _observer = nullptr;
  mutable platform::SpinLock _spinlock;
  std::optional<platform::ValueArray> _valueStack GUARDED_BY(_spinlock);
};

}  // namespace QZN
