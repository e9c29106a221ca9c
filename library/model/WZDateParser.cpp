/*
 * Turns typed text into date components, status bits and an earliest and a latest instant. A parse
 * call drops the previous result, puts a fresh scanner on the text and runs one scan. The date and
 * time scans try the localized orderings one after another, clearing the partial result of one
 * that fails before the next starts from the same position. Values and status bits are set
 * together, and the bounds, range test and comparison read them until the next parse. For a
 * timestamp the date scan runs first and leaves the scanner where the time scan goes on.
 */
#include "library/model/WZDateParser.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "library/model/WZStrings.h"
#include "platform/Class.h"
#include "platform/Utf16.h"

namespace QZN {

using platform::Calendar;
using platform::Date;
using platform::DateComponents;
using platform::kUndefinedDateComponent;
using platform::Value;

QUILLAN_DEFINE_CLASS(WZDateParser, platform::Object, nullptr, nullptr)

// A scanner over UTF-16 positions. Every scan first passes over white space and line ends;
// a scan that fails consumes nothing, not even that white space.
class WZDateParser::Scanner {
 public:
  explicit Scanner(std::u16string text) : text_(std::move(text)) {}

  size_t scanLocation() const { return location_; }
  // Clamping keeps the position within the text, which the loops below rely on.
  void setScanLocation(size_t location) { location_ = std::min(location, text_.size()); }

  // YES when only white space and line ends remain.
  bool isAtEnd() const { return skipped() == text_.size(); }

  // An optional "+" or "-" and decimal digits; a value beyond 64 bits is clamped, all its
  // digits consumed.
  bool scanInteger(int64_t* out) {
    // Works on a local position; location_ changes only on success, so a lone sign or a missing
    // digit leaves the scanner where it was.
    size_t at = skipped();
    bool negative = false;
    if (at < text_.size() && (text_[at] == u'+' || text_[at] == u'-')) negative = text_[at++] == u'-';
    const size_t digits = at;
    // The negative side reaches one further: 2^63 against 2^63 - 1.
    const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{std::numeric_limits<int64_t>::max()};
    uint64_t magnitude = 0;
    for (; at < text_.size() && text_[at] >= u'0' && text_[at] <= u'9'; ++at) {
      const uint64_t digit = text_[at] - u'0';
      // Tested before multiplying, so nothing overflows. With the positive limit
      // 9223372036854775807 and 922337203685477580 read so far, a next digit 7 just fits, while 8
      // gives the limit, which further digits then keep.
      magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (at == digits) return false;
    *out = negative ? (magnitude == uint64_t{1} << 63 ? std::numeric_limits<int64_t>::min()
                                                      : -static_cast<int64_t>(magnitude))
                    : static_cast<int64_t>(magnitude);
    location_ = at;
    return true;
  }

  // YES when the text at the position starts with `s`, letters compared without case.
  bool scanString(const std::u16string& s) {
    const size_t at = skipped();
    size_t end = 0;
    // An empty string would match at any position, so it is refused; an empty name in a symbol
    // list therefore never counts as found. Text after the match is not looked at: "Mar" also
    // matches the start of "March".
    if (s.empty() || !matchesAt(at, s, &end)) return false;
    location_ = end;
    return true;
  }

  // YES when at least one character of `set` is at the position; consumes the whole run.
  bool scanCharactersFromSet(const std::u32string& set) {
    size_t at = skipped();
    const size_t start = at;
    while (at < text_.size()) {
      size_t next = at;
      char32_t c = codePointAt(&next);
      if (set.find(c) == std::u32string::npos) break;
      at = next;
    }
    // Measured from after the white space, so white space alone is not a run.
    if (at == start) return false;
    location_ = at;
    return true;
  }

  // The text from the position up to `stop` (compared without case) or the end; NO when
  // that is empty.
  bool scanUpToString(const std::u16string& stop, std::u16string* out) {
    const size_t start = skipped();
    // matchesAt needs somewhere to put the end of the match, but the stop text itself stays
    // unread.
    size_t at = start, ignored = 0;
    while (at < text_.size() && !matchesAt(at, stop, &ignored)) ++at;
    if (at == start) return false;
    *out = text_.substr(start, at - start);
    location_ = at;
    return true;
  }

 private:
  // Moves `*at` past the character, two units for a surrogate pair; an unpaired surrogate comes
  // back as itself. `*at` must be below the text's size, since U16_NEXT reads the first unit
  // unchecked.
  char32_t codePointAt(size_t* at) const {
    char32_t c = 0;
    U16_NEXT(text_.data(), *at, text_.size(), c);
    return c;
  }

  // Computes the position without moving there, so each scan can decide later whether to commit.
  // The Unicode White_Space property also covers no-break spaces.
  size_t skipped() const {
    size_t at = location_;
    while (at < text_.size()) {
      size_t next = at;
      if (!u_isUWhiteSpace(codePointAt(&next))) break;
      at = next;
    }
    return at;
  }

  // YES when `s` is at `at`, letters compared by their simple case folding; `*end` is
  // then the position after it.
  bool matchesAt(size_t at, const std::u16string& s, size_t* end) const {
    // The two positions advance separately, a whole character at a time, because a letter and its
    // other case may differ in length. Simple folding is one to one: "ß" does not match "ss".
    size_t i = 0;
    while (i < s.size()) {
      if (at >= text_.size()) return false;
      char32_t want = 0;
      U16_NEXT(s.data(), i, s.size(), want);
      if (u_foldCase(codePointAt(&at), U_FOLD_CASE_DEFAULT) != u_foldCase(want, U_FOLD_CASE_DEFAULT)) return false;
    }
    *end = at;
    return true;
  }

  std::u16string text_;
  // In UTF-16 units, from 0 to the text's size inclusive.
  size_t location_ = 0;
};

namespace {

// These are 7 and, for the time, 112. kAmPmFound is in neither, so clearing date or time
// components leaves it set.
constexpr uint32_t kDateBits = WZDateParser::kYearFound | WZDateParser::kMonthFound | WZDateParser::kDayFound;
constexpr uint32_t kTimeBits = WZDateParser::kHourFound | WZDateParser::kMinuteFound | WZDateParser::kSecondFound;

std::vector<std::u16string> utf16(const std::vector<std::string>& texts) {
  std::vector<std::u16string> out;
  for (const std::string& t : texts) out.push_back(platform::utf8ToUtf16(t));
  return out;
}

// Whole code points rather than units, so that a separator outside the basic plane is one
// character and not two surrogates.
std::u32string characterSet(const std::string& text) {
  const std::u16string units = platform::utf8ToUtf16(text);
  std::u32string set;
  for (size_t i = 0; i < units.size();) {
    char32_t c = 0;
    U16_NEXT(units.data(), i, units.size(), c);
    set.push_back(c);
  }
  return set;
}

// The orderings of a localized text, split at ";".
std::vector<std::u16string> orderings(const char* key) {
  // Looked up at each parse, whereas the separators are kept from construction. "mdy;my" gives
  // "mdy" and "my"; a text without ";" is a single ordering.
  const std::u16string text = platform::utf8ToUtf16(WZStrings::localizedString(key));
  std::vector<std::u16string> out;
  size_t start = 0;
  for (size_t semicolon; (semicolon = text.find(u';', start)) != std::u16string::npos; start = semicolon + 1)
    out.push_back(text.substr(start, semicolon - start));
  out.push_back(text.substr(start));
  return out;
}

std::string trimmedTrailingWhiteSpace(std::u16string text) {
  while (!text.empty() && u_isUWhiteSpace(text.back())) text.pop_back();
  return platform::utf16ToUtf8(text);
}

std::string numberText(int64_t v) { return v == kUndefinedDateComponent ? "(null)" : std::to_string(v); }

}  // namespace

// The scanner starts on an empty text and is never null, so the public scans can also run before
// the first parse.
WZDateParser::WZDateParser()
    : m_dateScanner(std::make_unique<Scanner>(std::u16string())),
      m_dateSeperatorCharSet(characterSet(WZStrings::localizedString("dateSeperators"))),
      m_timeSeperatorCharSet(characterSet(WZStrings::localizedString("timeSeperators"))) {
  const platform::DateSymbols symbols = Calendar::userSymbols();
  m_monthNames = utf16(symbols.monthNames);
  m_monthAbbrNames = utf16(symbols.shortMonthNames);
  m_amPmNames = utf16(symbols.amPmSymbols);
  const int64_t year = m_gregorianCal.componentsFromDate(Calendar::now()).year;
  m_currentYear = year == kUndefinedDateComponent ? 0 : year;
  // For 2009 this is 2000, the base added to two-digit years.
  m_currentCentury = m_currentYear - m_currentYear % 100;
}

// Defined here because the unique_ptr can delete a Scanner only where that type is complete.
WZDateParser::~WZDateParser() = default;

// --- Results -----------------------------------------------------------------------------

std::optional<Date> WZDateParser::boundDate(bool highest) const {
  // The other components cannot be placed without a year, so a time alone has no bounds.
  if (!(m_parseStatus & kYearFound)) return std::nullopt;
  if ((m_parseStatus & (kDateBits | kTimeBits)) == (kDateBits | kTimeBits))
    return m_gregorianCal.dateFromComponents(m_dateComponents);
  DateComponents c = m_dateComponents;
  auto fill = [](int64_t& field, int64_t value) {
    if (field == kUndefinedDateComponent) field = value;
  };
  // The month has to be filled before the day, whose highest value depends on it. Gaps are filled
  // too: year 2009 with only hour 22 gives 1 January 22:00:00 to 31 December 22:59:59.
  fill(c.month, highest ? 12 : 1);
  // The month's own length: February of a leap year ends on the 29th.
  fill(c.day, highest ? m_gregorianCal.daysInMonth(c.year, c.month) : 1);
  fill(c.hour, highest ? 23 : 0);
  fill(c.minute, highest ? 59 : 0);
  fill(c.second, highest ? 59 : 0);
  return m_gregorianCal.dateFromComponents(c);
}

std::optional<Date> WZDateParser::highestDate() const { return boundDate(true); }

std::optional<Date> WZDateParser::lowestDate() const { return boundDate(false); }

bool WZDateParser::isDateRange() const {
  // The mask drops the designator bit. Each value adds the next smaller component: 7 is the full
  // date, 23 adds the hour, 55 the minute, 119 the second. Year and hour alone make 17, which is
  // no leading run.
  switch (m_parseStatus & ~uint32_t{0x300}) {
    case 1:
    case 3:
    case 7:
    case 23:
    case 55:
    case 119:
      return true;
    default:
      return false;
  }
}

int WZDateParser::compare(const WZDateParser& other) const {
  static constexpr int64_t DateComponents::*kOrder[] = {&DateComponents::year,   &DateComponents::month,
                                                        &DateComponents::day,    &DateComponents::hour,
                                                        &DateComponents::minute, &DateComponents::second};
  for (auto field : kOrder) {
    const int64_t mine = m_dateComponents.*field, theirs = other.m_dateComponents.*field;
    // Because of this skip, 0 does not mean equal dates: 2009 ties with both March 2009 and May
    // 2009, which differ from each other. The zone and designator are not compared.
    if (mine == kUndefinedDateComponent || theirs == kUndefinedDateComponent) continue;
    if (mine != theirs) return mine < theirs ? -1 : 1;
  }
  return 0;
}

std::string WZDateParser::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  const DateComponents& c = m_dateComponents;
  return getClass()->name() + " <" + address + ">: " + numberText(c.month) + "/" + numberText(c.day) + "/" +
         numberText(c.year) + " " + numberText(c.hour) + ":" + numberText(c.minute) + ":" + numberText(c.second) +
         " AM/PM: " + (m_amPmIndicator ? std::to_string(*m_amPmIndicator) : "(null)") +
         " TZ: " + (m_timeZone ? m_timeZone->description() : "(null)");
}

// --- Parsing -----------------------------------------------------------------------------

uint32_t WZDateParser::parse(const Value& value, void (WZDateParser::*scan)()) {
  // Numbers are parsed by their text; other kinds have none to parse.
  resetToParseString(value.isText() ? value.text() : value.isNumber() ? value.stringValue() : std::string());
  (this->*scan)();
  // The scans return nothing themselves; their result is what they left in the status since the
  // reset.
  return m_parseStatus;
}

uint32_t WZDateParser::parseTimeString(const Value& value) { return parse(value, &WZDateParser::parseTime); }

uint32_t WZDateParser::parseDateString(const Value& value) { return parse(value, &WZDateParser::parseDate); }

uint32_t WZDateParser::parseTimestampString(const Value& value) { return parse(value, &WZDateParser::parseTimeStamp); }

void WZDateParser::parseTimeStamp() {
  parseDate();
  // With orderings "mdy" and "hm", "/" and ":" as separators and English designators, "3/14/2009
  // 10:30 PM" gets 7 from the date, then 16, 32 and 0x100 here: status 311.
  if (!m_dateScanner->isAtEnd()) parseTime();
}

// Value and bit must change together: the component getters test the value, while the bounds and
// the range test read the bits.
void WZDateParser::found(int64_t DateComponents::*field, int64_t value, uint32_t bit) {
  m_dateComponents.*field = value;
  m_parseStatus |= bit;
}

bool WZDateParser::scanComponent(int64_t low, int64_t high, int64_t DateComponents::*field, uint32_t bit) {
  int64_t n = 0;
  // A number out of range is already consumed when this answers NO; a following ordering starts
  // again from the saved position.
  if (!m_dateScanner->scanInteger(&n) || n < low || n > high) return false;
  found(field, n, bit);
  return true;
}

bool WZDateParser::scanDateOrdering(const std::u16string& ordering) {
  Scanner& s = *m_dateScanner;
  for (size_t i = 0; i < ordering.size(); ++i) {
    // Separators are optional, but must be passed before the number: where "-" is one, the "-" of
    // "3-14-2009" would otherwise be read as the sign of 14.
    if (i > 0) s.scanCharactersFromSet(m_dateSeperatorCharSet);
    int64_t n = 0;
    switch (ordering[i]) {
      case u'y': {
        if (!s.scanInteger(&n)) return false;
        if (n <= 99) {
          // Two digits before a time ("10:30", "10 PM") are no year.
          const size_t after = s.scanLocation();
          if (s.scanCharactersFromSet(m_timeSeperatorCharSet) || scanForAmPmIndicator()) {
            s.setScanLocation(after);
          } else {
            // With current year 2009, 59 becomes 2059 and stays, while 60 becomes 2060, beyond the
            // fifty years, and ends as 1960.
            n += m_currentCentury;
            if (n > m_currentYear + 50) n -= 100;
          }
        }
        // A clamped number reads as the undefined marker: it is no year either.
        if (n <= 999 || n == kUndefinedDateComponent) return false;
        found(&DateComponents::year, n, kYearFound);
        break;
      }
      case u'm':
        if (scanMonthName()) {
          s.scanCharactersFromSet(m_dateSeperatorCharSet);
          break;
        }
        // A number followed by a designator is an hour: "10 PM" must not become October.
        if (!s.scanInteger(&n) || n < 1 || n > 12 || scanForAmPmIndicator()) return false;
        found(&DateComponents::month, n, kMonthFound);
        break;
      case u'd':
        // Not checked against the month: the calendar carries a day beyond it over.
        if (!scanComponent(1, 31, &DateComponents::day, kDayFound)) return false;
        break;
      default:
        break;
    }
  }
  // A separator left over means the ordering covers too little of the text. With "/" as separator,
  // "md" is refused for "3/14/2009", leaving it to an ordering with a year.
  return !s.scanCharactersFromSet(m_dateSeperatorCharSet) && !s.scanCharactersFromSet(m_timeSeperatorCharSet);
}

void WZDateParser::parseDate() {
  const size_t start = m_dateScanner->scanLocation();
  for (const std::u16string& ordering : orderings("acceptableDateOrderings")) {
    m_dateScanner->setScanLocation(start);
    // The first ordering that fits wins, so their sequence in the localized text decides ambiguous
    // input such as "3/4/2009".
    if (scanDateOrdering(ordering)) break;
    // A failed ordering may have stored components already. For "March 2009", "mdy" sets month 3
    // and then fails on 2009 as a day; "my" has to start clean.
    resetDateComponents();
  }
  if (m_parseStatus == 0) m_dateScanner->setScanLocation(start);
}

bool WZDateParser::scanTimeOrdering(const std::u16string& ordering) {
  Scanner& s = *m_dateScanner;
  for (size_t i = 0; i < ordering.size(); ++i) {
    if (i > 0) s.scanCharactersFromSet(m_timeSeperatorCharSet);
    // Here "m" is the minute, not the month as in date orderings. An unknown letter reads nothing
    // and does not fail the ordering.
    const bool scanned = ordering[i] == u'h'   ? scanComponent(0, 23, &DateComponents::hour, kHourFound)
                         : ordering[i] == u'm' ? scanComponent(0, 59, &DateComponents::minute, kMinuteFound)
                         : ordering[i] == u's' ? scanComponent(0, 59, &DateComponents::second, kSecondFound)
                                               : true;
    if (!scanned) return false;
  }
  // Refuses "hm" for "10:30:45" when ":" is a separator, but lets other text follow, such as a
  // designator or zone.
  return !s.scanCharactersFromSet(m_timeSeperatorCharSet);
}

void WZDateParser::parseTime() {
  const size_t start = m_dateScanner->scanLocation();
  for (const std::u16string& ordering : orderings("acceptableTimeOrderings")) {
    m_dateScanner->setScanLocation(start);
    if (scanTimeOrdering(ordering)) break;
    resetTimeComponents();
  }
  if (std::optional<int64_t> amPm = scanForAmPmIndicator()) {
    m_amPmIndicator = amPm;
    m_parseStatus |= kAmPmFound;
    if (m_parseStatus & kHourFound) {
      int64_t& hour = m_dateComponents.hour;
      // 12 PM stays 12, and hours from 13 up are left as they are, so "22:30 PM" is still 22:30.
      if (hour <= 11 && *amPm == 1) hour += 12;
      if (hour == 12 && *amPm == 0) hour = 0;
    }
  }
  if (!m_dateScanner->isAtEnd()) {
    std::u16string rest;
    m_timeZone = m_dateScanner->scanUpToString(u"XXX", &rest)
                     ? platform::TimeZone::withAbbreviation(trimmedTrailingWhiteSpace(rest))
                     : nullptr;
  }
}

std::optional<int64_t> WZDateParser::scanForAmPmIndicator() {
  if (m_dateScanner->isAtEnd()) return std::nullopt;
  for (size_t i = 0; i < m_amPmNames.size(); ++i)
    if (m_dateScanner->scanString(m_amPmNames[i])) return static_cast<int64_t>(i);
  return std::nullopt;
}

bool WZDateParser::scanMonthName() {
  // Full names go first: "Mar" would match within "March" and leave "ch" in the way of the next
  // component.
  for (const std::vector<std::u16string>* names : {&m_monthNames, &m_monthAbbrNames}) {
    // The bound keeps the month within 1 to 12 even if the calendar supplies more names.
    for (size_t i = 0; i < names->size() && i < 12; ++i) {
      if (m_dateScanner->scanString((*names)[i])) {
        found(&DateComponents::month, static_cast<int64_t>(i) + 1, kMonthFound);
        return true;
      }
    }
  }
  return false;
}

void WZDateParser::resetTimeComponents() {
  m_dateComponents.hour = m_dateComponents.minute = m_dateComponents.second = kUndefinedDateComponent;
  m_parseStatus &= ~kTimeBits;
}

void WZDateParser::resetDateComponents() {
  m_dateComponents.year = m_dateComponents.month = m_dateComponents.day = kUndefinedDateComponent;
  m_parseStatus &= ~kDateBits;
}

void WZDateParser::resetToParseString(std::string text) {
  m_parseStatus = 0;
  m_amPmIndicator.reset();
  m_timeZone = nullptr;
  m_dateComponents = DateComponents{};
  // The conversion reads `text`, so it has to come before the move below.
  m_dateScanner = std::make_unique<Scanner>(platform::utf8ToUtf16(text));
  m_parseString = std::move(text);
}

}  // namespace QZN
