/*
 * Keeps the state of one filter criterion, normalises its values, judges whether it is complete
 * and turns relative times into calendar dates. A criterion enters through create, which
 * normalises the values, or through a stored dictionary, which is taken as read and written back
 * by infoDictionary. The value setters find the target value type through fullKeyPath, so the type
 * and property key must be in place before a value is set. Field changes pass through
 * notifyWhenEnabled to the one observer and are silent while the criterion is disabled; the
 * enabled flag itself reports both ways. The value stack has its own lock, apart from the other
 * fields.
 */
#include "query/WZSingleItemQuery.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>

#include "library/model/WZFaceName.h"
#include "library/model/WZImportGroup.h"
#include "library/model/WZModel.h"
#include "library/model/WZPropertyKeys.h"
#include "library/model/WZPropertyMgr.h"
#include "library/model/WZStrings.h"
#include "platform/Text.h"
#include "platform/TextFormat.h"
#include "platform/TimeZone.h"
#include "platform/Utf16.h"
#include "store/VxModel.h"
#include "store/VxRidList.h"

namespace QZN {

using platform::Ref;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

// A blank criterion has type 0 and no key, so it answers nil from infoDictionary until it is
// filled. The function is a friend of the class because the constructor is private.
Ref<platform::Object> makeBlankSingleItemQuery() { return Ref<platform::Object>(new WZSingleItemQuery()); }

}  // namespace QZN

QUILLAN_DEFINE_CLASS_NAMED(QZN::WZSingleItemQuery, "QZN_WZSingleItemQuery", QZN::WZQuery, QZN::makeBlankSingleItemQuery,
                           nullptr)

namespace QZN {

namespace {

// The localized text of a time unit in the plug-in's table (the unit itself when missing).
std::string localizedUnit(const char* unit) { return WZStrings::localizedString(unit); }

// The unit matches `word` in its stored, localized or capitalised form.
bool unitIs(const std::string& unit, const char* word, const char* capitalised) {
  // Three spellings are accepted because setTimeUnit stores its text as given while a stored
  // dictionary's unit is localized on reading. The comparison is exact, so "DAYS" matches only if
  // the localized text is spelled that way.
  return unit == word || unit == localizedUnit(word) || unit == capitalised;
}

bool isText(const Value& v) { return v.isText(); }
bool isNonEmptyText(const Value& v) { return v.isText() && !v.text().empty(); }

// What answers the platform's number conversions: numbers and texts.
bool answersNumberConversions(const Value& v) { return v.isNumber() || v.isText(); }

}  // namespace

// ===== Creation and storage ================================================================

Ref<WZSingleItemQuery> WZSingleItemQuery::create(int32_t type, const std::optional<std::string>& propertyKey,
                                                 int64_t qualifier, const Value& firstValue, const Value& secondValue) {
  if (type == 0 || !propertyKey) return nullptr;
  Ref<WZSingleItemQuery> q(new WZSingleItemQuery());
  // The type and key are stored before the values because setFirstValue and setSecondValue derive
  // the value type from both. The new criterion is still disabled and has no observer, so these
  // calls report nothing.
  q->_type = type;
  q->_qualifier = qualifier;
  q->_propertyKey = propertyKey;
  q->_timeValue = 1;
  q->setFirstValue(firstValue);
  q->setSecondValue(secondValue);
  return q;
}

Ref<WZSingleItemQuery> WZSingleItemQuery::createWithInfoDictionary(const Value& dictionary) {
  Ref<WZSingleItemQuery> q(new WZSingleItemQuery());
  // A refused dictionary drops the new object here, so callers receive either a filled criterion
  // or nil.
  if (!q->initWithInfoDictionary(dictionary)) return nullptr;
  return q;
}

WZSingleItemQuery::~WZSingleItemQuery() = default;

bool WZSingleItemQuery::initWithInfoDictionary(const Value& dictionary) {
  if (!dictionary.isDictionary()) return false;
  _isEnabled = dictionary[WZQueryEnabledKey].boolValue();
  _type = static_cast<int32_t>(dictionary[WZQueryTypeKey].longLongValue());
  // Type 8 never takes a property key from the dictionary. For type 10 the key is converted on
  // reading, so the key written back by infoDictionary can differ from the one that was stored.
  if (_type != 8) {
    Value key = dictionary[WZQueryPropertyKey];
    if (key.isText()) _propertyKey = _type == 10 ? WZPropertyMgr::convertKeyToNewIPTCKey(key.text()) : key.text();
  }
  _qualifier = dictionary[WZQueryQualifierKey].longLongValue();
  // The values are assigned directly, without the setters: nothing is normalised or reported. An
  // empty text therefore stays an empty text here, whereas setFirstValue would turn it into nil.
  _firstValue = dictionary[WZQueryFirstValueKey];
  if (_type == 8 && _firstValue.isText()) _firstValue = Value(WZImportGroup::upgradeImportGroupName(_firstValue.text()));
  _secondValue = dictionary[WZQuerySecondValueKey];
  Value unit = dictionary[WZQueryTimeUnitKey];
  // The unit is held in localized form in memory; infoDictionary maps it back to the stored word.
  if (unit.isText()) _timeUnit = localizeTimeUnit(unit.text());
  _timeValue = dictionary[WZQueryTimeValueKey].longLongValue();
  setValueStack(dictionary[WZQueryValueStack]);
  _isValid = true;
  return true;
}

Value WZSingleItemQuery::infoDictionary() const {
  if (_type == 0) return Value();
  ValueDictionary d;
  d.emplace(Value(WZQueryEnabledKey), _isEnabled ? gWZTrue : gWZFalse);
  d.emplace(Value(WZQueryTypeKey), Value(_type));
  // This is the plain class name, not the "QZN_" name of the registration above. It is part of the
  // stored format, so changing it changes what is written to existing filters.
  d.emplace(Value(WZQueryClassNameKey), Value("WZSingleItemQuery"));
  if (_propertyKey) d.emplace(Value(WZQueryPropertyKey), Value(*_propertyKey));
  if (_qualifier != 0) d.emplace(Value(WZQueryQualifierKey), Value(_qualifier));
  if (!_firstValue.isNil()) d.emplace(Value(WZQueryFirstValueKey), _firstValue);
  if (!_secondValue.isNil()) d.emplace(Value(WZQuerySecondValueKey), _secondValue);
  // A unit that is not one of the four localized texts is written as it stands. If "days" is
  // localized as "Tage", both "Tage" and "days" are stored as "days": the first is mapped back,
  // the second falls through value_or.
  if (_timeUnit) d.emplace(Value(WZQueryTimeUnitKey), Value(unlocalizeTimeUnit(_timeUnit).value_or(*_timeUnit)));
  d.emplace(Value(WZQueryTimeValueKey), Value(_timeValue));
  {
    // The inner block limits the lock to reading the stack; the dictionary is finished after it is
    // released. An empty stack is left out, like no stack at all.
    platform::MutexLock hold(_spinlock);
    if (_valueStack && !_valueStack->empty()) d.emplace(Value(WZQueryValueStack), Value::array(*_valueStack));
  }
  return Value::dictionary(std::move(d));
}

Ref<WZQuery> WZSingleItemQuery::copy() const {
  // Field by field: a criterion without a key path (an event criterion as stored) is
  // copied as well, and the values stay as they are.
  Ref<WZSingleItemQuery> c(new WZSingleItemQuery());
  c->_type = _type;
  c->_qualifier = _qualifier;
  c->_propertyKey = _propertyKey;
  c->_firstValue = _firstValue;
  c->_secondValue = _secondValue;
  c->_timeValue = _timeValue;
  c->_timeUnit = _timeUnit;
  c->_isEnabled = _isEnabled;
  // The copy starts out valid whatever the source's flag says. It also has no observer, so its
  // holder has to add one.
  c->_isValid = true;
  c->setValueStack(valueStack() ? Value::array(*valueStack()) : Value());
  return c;
}

// ===== Accessors ===========================================================================

void WZSingleItemQuery::notifyWhenEnabled(const char* keyPath) {
  // The key path passed here serves the call only: observeChangeToObjectForKeyPath hands the
  // observer a nil key path, so the observer cannot tell which field changed.
  if (_isEnabled) observeChangeToObjectForKeyPath(this, std::string(keyPath));
}

void WZSingleItemQuery::setIsEnabled(bool enabled) {
  if (_isEnabled == enabled) return;
  _isEnabled = enabled;
  // This reports directly instead of through notifyWhenEnabled, which tests the flag just stored
  // and would therefore swallow the change from enabled to disabled.
  observeChangeToObjectForKeyPath(this, std::string(WZIsEnabledKey));
}

void WZSingleItemQuery::setType(int32_t type) {
  _type = type;
  notifyWhenEnabled("type");
}

void WZSingleItemQuery::setQualifier(int64_t qualifier) {
  if (_qualifier == qualifier) return;
  _qualifier = qualifier;
  notifyWhenEnabled("qualifier");
}

void WZSingleItemQuery::setPropertyKey(const std::optional<std::string>& key) {
  // The new key has to be stored first, since both setters below look up the value type through
  // it. An enabled criterion can report up to three times here: once for each value that
  // normalising alters, and once for the key.
  _propertyKey = key;
  setFirstValue(Value(_firstValue));
  setSecondValue(Value(_secondValue));
  notifyWhenEnabled("propertyKey");
}

void WZSingleItemQuery::setFirstValue(const Value& value) {
  // Comparing after normalising means that a different input with the same normalised result is no
  // change. With a text-typed property holding "3", setting the number 3 gives "3" again and
  // reports nothing.
  Value v = _coercedValueForValue(value);
  if (v == _firstValue) return;
  _firstValue = std::move(v);
  notifyWhenEnabled("firstValue");
}

void WZSingleItemQuery::setSecondValue(const Value& value) {
  Value v = _coercedValueForValue(value);
  if (v == _secondValue) return;
  _secondValue = std::move(v);
  notifyWhenEnabled("secondValue");
}

void WZSingleItemQuery::setTimeValue(const Value& number) {
  _timeValue = number.longLongValue();
  notifyWhenEnabled("timeValue");
}

std::string WZSingleItemQuery::timeUnit() {
  // Reading the unit can change the criterion: the default is stored without a report. With
  // qualifier 18 and time value 2, isQueryComplete answers false while no unit is set and true
  // after this call.
  if (!_timeUnit) _timeUnit = localizedUnit(WZQueryTimeUnitDays);
  return *_timeUnit;
}

void WZSingleItemQuery::setTimeUnit(const std::optional<std::string>& unit) {
  if (unit == _timeUnit) return;
  _timeUnit = unit;
  notifyWhenEnabled("timeUnit");
}

// ===== The value stack =====================================================================

std::optional<ValueArray> WZSingleItemQuery::valueStack() const {
  platform::MutexLock hold(_spinlock);
  // The caller gets a copy made under the lock, so later pushes and pops do not affect it. After
  // pops it can be an empty array rather than nil.
  return _valueStack;
}

uint64_t WZSingleItemQuery::valueStackCount() const {
  platform::MutexLock hold(_spinlock);
  return _valueStack ? _valueStack->size() : 0;
}

Value WZSingleItemQuery::topValue() const {
  platform::MutexLock hold(_spinlock);
  return _valueStack && !_valueStack->empty() ? _valueStack->back() : Value();
}

Value WZSingleItemQuery::popValue() {
  platform::MutexLock hold(_spinlock);
  // Both tests are needed: popping the last value leaves an empty array in place, while
  // setValueStack stores no array at all for empty input.
  if (!_valueStack || _valueStack->empty()) return Value();
  Value top = std::move(_valueStack->back());
  _valueStack->pop_back();
  return top;
}

void WZSingleItemQuery::pushValue(const Value& value) {
  // Because nil is never pushed, a nil from popValue or topValue means an empty stack as far as
  // pushed values go.
  if (value.isNil()) return;
  platform::MutexLock hold(_spinlock);
  if (!_valueStack) _valueStack.emplace();
  _valueStack->push_back(value);
}

void WZSingleItemQuery::setValueStack(const Value& values) {
  // The new stack is built before the lock is taken, so copying a large collection does not hold
  // up other threads. Anything other than an array or set, including a single value, clears the
  // stack.
  std::optional<ValueArray> stack;
  if (const ValueArray* a = values.arrayIf()) {
    if (!a->empty()) stack = *a;
  } else if (const platform::ValueSet* s = values.setIf()) {
    if (!s->empty()) stack = ValueArray(s->begin(), s->end());
  }
  platform::MutexLock hold(_spinlock);
  _valueStack = std::move(stack);
}

// ===== Change observation ==================================================================

void WZSingleItemQuery::addChangeObserver(WZQueryChangeObserver* observer) {
  if (observer) _observer = observer;
}

void WZSingleItemQuery::removeChangeObserver(WZQueryChangeObserver*) { _observer = nullptr; }

void WZSingleItemQuery::observeChangeToObjectForKeyPath(WZQuery*, const std::optional<std::string>&) {
  // Both arguments are ignored and this criterion is passed as the object. The observer is a plain
  // pointer that is not owned, so it must be removed before it is destroyed.
  if (_observer) _observer->observeChangeToObjectForKeyPath(this, std::nullopt);
}

// ===== Questions ===========================================================================

bool WZSingleItemQuery::isQueryComplete() const {
  if (!_isEnabled) return true;
  if (_type == 0) return false;
  bool hasFirst = !_firstValue.isNil();
  // These three types need a first value whatever the qualifier is, so they are settled before the
  // switch. Type 7 with qualifier 0 and no value is incomplete, although qualifier 0 needs no
  // value for the other types.
  if (_type == 7 || _type == 8 || _type == 16) return hasFirst;
  switch (_qualifier) {
    case 0:
    case 1:
    case 2:
    case 29:
    case 30:
    case 52:
    case 53:
      return true;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
    case 14:
    case 15:
    case 16:
    case 17:
      return hasFirst;
    case 11:
    case 20:
      return hasFirst && !_secondValue.isNil();
    case 18:
    case 19:
      // Relative dates need a time value other than zero and a stored unit; the first and second
      // values play no part.
      return _timeValue != 0 && _timeUnit.has_value();
    case 23:
    case 24:
    case 31:
    case 32:
      // Only a non-empty text will do here: a number or a collection leaves the criterion
      // incomplete.
      return isNonEmptyText(_firstValue);
    case 25:
    case 26:
    case 27:
    case 28:
    case 50:
    case 51:
      // Numbers and collections count as a value here, and only an empty text is turned down. Such
      // a text can come from a stored dictionary, since the setters turn it into nil.
      return hasFirst && !(isText(_firstValue) && _firstValue.text().empty());
    // A qualifier not listed above counts as incomplete, so a new code has to be added to one of
    // the groups before an enabled criterion can use it.
    default:
      return false;
  }
}

bool WZSingleItemQuery::isDefaultRatingQuery() const {
  return _qualifier == 8 && _type == 5 && _firstValue.isNumber() && _firstValue == Value(0) &&
         _propertyKey == std::string(WZPropertyMainRating);
}

bool WZSingleItemQuery::hasEnabledAlbumCriteria() const {
  // An unset key compares unequal to both names, so it needs no test of its own.
  return _isEnabled &&
         (_propertyKey == std::string(WZPropertyAlbumName) || _propertyKey == std::string(WZPropertyAlbumModelId));
}

bool WZSingleItemQuery::affectedByKeyPathChangePreviousMainRatingCurrentMainRating(const std::string&, int64_t,
                                                                                   int64_t) const {
  return false;
}

std::optional<platform::Date> WZSingleItemQuery::dateFromDateOffset() const {
  // The smallest 64-bit integer has no positive counterpart, so negating it would overflow. Such
  // an offset would lie beyond the calendar in any case.
  if (_timeValue == std::numeric_limits<int64_t>::min()) return std::nullopt;
  return calculateReferenceDateWithValueTimeUnit(-_timeValue, _timeUnit,
                                                 platform::Calendar(platform::TimeZone::defaultTimeZone()));
}

std::optional<platform::Date> WZSingleItemQuery::calculateReferenceDateWithValueTimeUnit(
    int64_t value, const std::optional<std::string>& timeUnit, const platform::Calendar& calendar) {
  // The local start of today, then calendar arithmetic: on a day the clocks change, going
  // back by the clock time would miss midnight by the hour the change moved.
  platform::DateComponents day = calendar.componentsFromDate(platform::Calendar::now());
  // The time of day is cleared before the shift, so the result is the start of the target day and
  // not the current time on that day.
  day.hour = day.minute = day.second = 0;
  // Components beyond a thousand million carry out of the calendar's range anyway.
  constexpr int64_t kLimit = 1'000'000'000;
  auto inRange = [](int64_t v) { return v >= -kLimit && v <= kLimit; };
  std::string unit = timeUnit.value_or("");
  // This runs before the multiplications below: with at most a thousand million units, 7 * value
  // and 12 * value stay far inside 64 bits.
  if (!inRange(value)) return std::nullopt;
  if (unitIs(unit, WZQueryTimeUnitDays, "Days")) {
    day.day += value;
  } else if (unitIs(unit, WZQueryTimeUnitWeeks, "Weeks")) {
    // The day may leave the month, even to zero or below, and the calendar carries it over. One
    // week back from 3 March gives day -4, which is 24 February in a common year.
    day.day += 7 * value;
  } else if (unitIs(unit, WZQueryTimeUnitMonths, "Months") || unitIs(unit, WZQueryTimeUnitYears, "Years")) {
    // Calendar months and years: a day past the target month's end is held at its last day.
    int64_t months = (unitIs(unit, WZQueryTimeUnitMonths, "Months") ? value : 12 * value) + day.month - 1;
    // Months are counted from zero and divided rounding down, so that going back past January
    // works. Two months back from January gives months = -2, yearShift = -(13 / 12) = -1 and month
    // = -2 + 12 + 1 = 11, November of the year before.
    int64_t yearShift = months >= 0 ? months / 12 : -((11 - months) / 12);
    day.year += yearShift;
    day.month = months - yearShift * 12 + 1;
    int64_t last = calendar.daysInMonth(day.year, day.month);
    if (last == 0) return std::nullopt;
    // One month back from 31 March gives February with day 31, which is held at 28 or 29. Without
    // this the surplus days would carry over into March.
    day.day = std::min(day.day, last);
  } else {
    day.day += value;  // no unit, or one of none of the four
  }
  return calendar.dateFromComponents(day);
}

void WZSingleItemQuery::remapFaceKeys(const Value& faceKeys) {
  if (_type != 41 || _firstValue.isNil()) return;
  _type = 40;
  Value mapped;
  // Stores what the key maps to and tells whether it was found. The loops below stop at the first
  // hit, so with keys 4, 9, 12 and a map holding 9 and 12, the entry of 9 is used.
  auto known = [&](const Value& key) {
    Value to = faceKeys.isDictionary() ? faceKeys[key] : Value();
    if (!to.isNil()) mapped = to;
    return !to.isNil();
  };
  if (_firstValue.isNumber()) {
    // Key 0 is settled before any lookup, so an entry for 0 in the map has no effect when the
    // value is a single number.
    if (_firstValue.unsignedLongLongValue() == 0) {
      setQualifier(60);
      return;
    }
    known(_firstValue);
  } else if (const ValueArray* a = _firstValue.arrayIf()) {
    for (const Value& key : *a)
      if (known(key)) break;
  } else if (const platform::ValueSet* s = _firstValue.setIf()) {
    for (const Value& key : *s)
      if (known(key)) break;
  } else if (auto list = _firstValue.objectAs<JVMB_QUILLA::VxRidList>()) {
    for (const Value& key : list->asArrayOfNumbers())
      if (known(key)) break;
  }
  if (mapped.isNil()) return;
  // The mapped key is bound as a parameter to find the person's record. The criterion then takes
  // the person's name, so it no longer depends on face keys.
  Ref<WZFaceName> person = platform::refCast<WZFaceName>(
      JVMB_QUILLA::VxModel::anyModelFromDatabaseWhere(WZFaceName::staticClass(), nullptr, "faceKey=?", mapped));
  if (!person) return;
  setQualifier(25);
  setFirstValue(person->name());
}

std::string WZSingleItemQuery::fullKeyPath() const {
  std::string key = _propertyKey.value_or("");
  switch (_type) {
    case 9:
      return WZPropertyExifPrefix + key;
    case 10:
      return WZPropertyIptcPrefix + key;
    case 13:
      // A key that already contains a dot is taken as a full path and gets no prefix; only plain
      // names are placed under the custom info prefix.
      return key.find('.') != std::string::npos ? key : WZPropertyCustomInfoPrefix + key;
    case 21:
      return WZPropertyStatisticsPrefix + key;
    default:
      return key;
  }
}

// ===== Normalising values ==================================================================

Value WZSingleItemQuery::_coercedValueForValue(const Value& value) const {
  // Nil and collections return before the property manager is asked for a type. The elements of a
  // collection are therefore not normalised one by one.
  if (value.isNil() || value.isArray() || value.isSet()) return value;
  return coercedValueForValueType(value, searchValueTypeForKeyPath(fullKeyPath()));
}

Value WZSingleItemQuery::coercedValueForValueType(const Value& value, int32_t valueType) {
  if (value.isNil()) return value;
  Value v = value;
  if (v.isText()) {
    if (v.text().empty()) return Value();
    // Decomposing gives one form to spellings that look the same: "é" as a single character and as
    // "e" with a combining accent become equal, so the setters see no change between them.
    v = Value(platform::Text::decomposed(v.text()));
  }
  if (v.isArray() || v.isSet()) return v;
  // Numbers pass unchanged through each numeric type, so a fractional number is not cut to an
  // integer for types 4 and 5. Only texts are parsed; an object that is neither becomes 0, or true
  // for type 9.
  switch (valueType) {
    case 3:
      return v.isNumber() ? Value(v.stringValue()) : v;
    case 4:
    case 5:
      if (v.isNumber()) return v;
      return answersNumberConversions(v) ? Value(v.longLongValue()) : Value(0);
    case 6:
    case 7:
    case 8: {
      if (v.isNumber()) return v;
      if (!answersNumberConversions(v)) return Value(0);
      double d = v.doubleValue();
      // A text that parses to NaN becomes nil, so the criterion counts as having no value instead
      // of holding one that equals nothing.
      return std::isnan(d) ? Value() : Value(d);
    }
    case 9:
      if (v.isNumber()) return v;
      return answersNumberConversions(v) ? Value(v.boolValue()) : Value(true);
    default:
      return v;
  }
}

// ===== Class side ==========================================================================

int64_t WZSingleItemQuery::invertRelativeQualifier(int64_t qualifier) {
  // Applying this twice gives back the original code. Date codes are not known here: 16 stays 16,
  // whereas numericQualifierFromDateQualifier turns it into 7 first, which then inverts to 9.
  switch (qualifier) {
    case 7:
      return 9;
    case 9:
      return 7;
    case 8:
      return 10;
    case 10:
      return 8;
    default:
      return qualifier;
  }
}

int64_t WZSingleItemQuery::numericQualifierFromDateQualifier(int64_t qualifier) {
  switch (qualifier) {
    case 14:
      return 5;
    case 15:
      return 6;
    case 16:
      return 7;
    case 17:
      return 9;
    case 20:
      return 11;
    default:
      return qualifier;
  }
}

int32_t WZSingleItemQuery::searchValueTypeForKeyPath(const std::string& keyPath) {
  // The exception comes before the property manager's answer, so a number given for this key is
  // turned into its text by coercedValueForValueType.
  if (keyPath == WZPropertyExifFlash) return 3;
  return WZPropertyMgr::sharedInstance()->valueTypeForKeyPath(keyPath);
}

std::optional<std::string> WZSingleItemQuery::localizeTimeUnit(const std::optional<std::string>& unit) {
  if (!unit) return std::nullopt;
  // A unit without an entry in the table stays as it is instead of being lost, so an unknown
  // stored unit survives reading and writing.
  if (std::optional<std::string> localized = WZStrings::localizedStringIfExists(*unit)) return localized;
  return unit;
}

std::optional<std::string> WZSingleItemQuery::unlocalizeTimeUnit(const std::optional<std::string>& unit) {
  if (!unit) return std::nullopt;
  for (const char* word : {WZQueryTimeUnitDays, WZQueryTimeUnitWeeks, WZQueryTimeUnitMonths, WZQueryTimeUnitYears})
    if (*unit == localizedUnit(word)) return std::string(word);
  return std::nullopt;
}

const std::vector<std::string>& WZSingleItemQuery::allTimeUnits() const {
  // The list is built at the first call, and C++ guarantees a single initialisation even when
  // several threads arrive together. The reference returned stays valid until the process ends.
  static const std::vector<std::string> units = {
      localizedUnit(WZQueryTimeUnitDays), localizedUnit(WZQueryTimeUnitWeeks), localizedUnit(WZQueryTimeUnitMonths),
      localizedUnit(WZQueryTimeUnitYears)};
  return units;
}

namespace {

// A small scanner over UTF-16 code units in the manner of the platform's text scanner:
// white space is skipped before each scan, and a failed scan leaves the position alone.
class PixelSizeScanner {
 public:
  explicit PixelSizeScanner(std::u16string text) : text_(std::move(text)) {}

  bool atEnd() const { return pos_ >= text_.size(); }

  std::optional<int64_t> scanInteger() {
    // All work is done on a local position, and pos_ moves only once a digit has been read. A lone
    // "+" or "-" therefore fails without being consumed.
    size_t p = skipWhite(pos_);
    bool negative = false;
    if (p < text_.size() && (text_[p] == u'+' || text_[p] == u'-')) negative = text_[p++] == u'-';
    size_t digits = p;
    int64_t value = 0;
    bool overflow = false;
    while (p < text_.size() && text_[p] >= u'0' && text_[p] <= u'9') {
      int d = text_[p++] - u'0';
      // Tests whether value * 10 + d would pass the 64-bit maximum before computing it. After an
      // overflow the remaining digits are still consumed, so the scan ends behind the number and
      // the result is held at the limit of its sign.
      if (value > (std::numeric_limits<int64_t>::max() - d) / 10) overflow = true;
      if (!overflow) value = value * 10 + d;
    }
    if (p == digits) return std::nullopt;
    pos_ = p;
    if (overflow) return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return negative ? -value : value;
  }

  // Moves to the first unit of `set`; NO (and the end reached) when none follows.
  bool scanUpTo(const std::u16string& set) {
    pos_ = skipWhite(pos_);
    while (pos_ < text_.size() && set.find(text_[pos_]) == std::u16string::npos) ++pos_;
    return pos_ < text_.size();
  }

  void skipAll(const std::u16string& set) {
    while (pos_ < text_.size() && set.find(text_[pos_]) != std::u16string::npos) ++pos_;
  }

 private:
  size_t skipWhite(size_t p) const {
    while (p < text_.size() && (text_[p] == u' ' || text_[p] == u'\t' || text_[p] == u'\n' || text_[p] == u'\r')) ++p;
    return p;
  }

  std::u16string text_;
  size_t pos_ = 0;
};

}  // namespace

std::string WZSingleItemQuery::reformatPixelSize(const std::string& text) {
  std::u16string separators = platform::utf8ToUtf16(WZStrings::localizedString("pixelSizeSeperators"));
  PixelSizeScanner scanner(platform::utf8ToUtf16(text));
  std::optional<int64_t> width = scanner.scanInteger();
  // An empty separator set could never be found, so the text is returned as it is. When the width
  // scan fails, this search still starts at the beginning of the text, so a size with only a
  // height can be read.
  if (separators.empty() || !scanner.scanUpTo(separators)) return text;
  // A run of separators counts as one. With "x" as a separator, "640x480" and "640xx480" both give
  // 640 and 480, while "640x" gives a width only.
  scanner.skipAll(separators);
  std::optional<int64_t> height = scanner.scanInteger();
  // The formats come from the localized table: the checked formatter fills them.
  if (width && height)
    return WZStrings::localizedStringWithFormat("pixelSizeFormat", static_cast<double>(*width),
                                                static_cast<double>(*height));
  if (width) return WZStrings::localizedStringWithFormat("noHeightPixelSizeFormat", static_cast<double>(*width));
  if (height) return WZStrings::localizedStringWithFormat("noWidthPixelSizeFormat", static_cast<double>(*height));
  return text;
}

// ===== Diagnostics =========================================================================

std::string WZSingleItemQuery::description() const {
  using platform::TextFormat;
  // The stack is copied once under its lock, so the text shows one consistent state even if
  // another thread pushes meanwhile.
  std::optional<ValueArray> stack = valueStack();
  std::string out = TextFormat::format("WZSingleItemQuery <%@>:\n", {Value(wzAddressText(this))});
  out += TextFormat::format(
      "  isEnabled: %@  QueryItemType: %d  qualifier: %d  propertyKey: %@\n",
      {Value(wzYesNo(_isEnabled)), Value(_type), Value(_qualifier), _propertyKey ? Value(*_propertyKey) : Value()});
  out += TextFormat::format("  firstValue: %@ secondValue: %@\n", {_firstValue, _secondValue});
  // The field is read directly, because timeUnit() would store the default unit and printing a
  // criterion must not change it.
  out += TextFormat::format("  timeValue: %d  timeUnit: %@\n",
                            {Value(_timeValue), _timeUnit ? Value(*_timeUnit) : Value()});
  out += TextFormat::format("  valueStack: %@", {stack ? Value::array(*stack) : Value()});
  out += "  --\n";
  return out;
}

}  // namespace QZN
