/*
 * Wraps ICU to change case, decompose, trim and compare UTF-8 texts. A comparison with a locale
 * goes to a cached collator; without one, or when the collator fails, both texts are converted to
 * UTF-16, normalized, folded and stripped as the options ask, then compared by units or with digit
 * runs by value. The collator cache is per thread, so no call takes a lock here.
 */
#include "platform/Text.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <map>
#include <memory>
#include <string>

#include "platform/Locale.h"

namespace platform {

namespace {

icu::UnicodeString fromUtf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toUtf8(const icu::UnicodeString& u) {
  std::string out;
  return u.toUTF8String(out);
}

icu::UnicodeString nfd(const icu::UnicodeString& u) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
  // A failure of the normalizer gives the text back unchanged, so callers get no error to handle.
  if (U_FAILURE(status)) return u;
  icu::UnicodeString out = n->normalize(u, status);
  return U_SUCCESS(status) ? out : u;
}

// Expects decomposed text: a precomposed é is a letter to ICU and would pass whole. Steps by code
// point so that surrogate pairs stay together.
icu::UnicodeString withoutMarks(const icu::UnicodeString& u) {
  icu::UnicodeString out;
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    UChar32 c = u.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) out.append(c);
  }
  return out;
}

bool isSpace(UChar32 c, bool newlines) {
  if (c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR) return true;
  return newlines && ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029);
}

// One forward pass keeps the start of the first kept character and the end of the last: "  a b "
// gives 2 and 5, so "a b". Invalid bytes decode as negative and count as content, so they are
// neither trimmed nor replaced.
std::string trim(std::string_view text, bool newlines) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  int32_t begin = 0, end = 0;
  bool seen = false;
  for (int32_t i = 0; i < length;) {
    int32_t at = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c >= 0 && isSpace(c, newlines)) continue;
    if (!seen) begin = at;
    seen = true;
    end = i;
  }
  return seen ? std::string(text.substr(begin, end - begin)) : std::string();
}

int sign(int v) { return (v > 0) - (v < 0); }

// Answers -1 past the end as well, which lets the digit loops run without their own length test.
int digitAt(const icu::UnicodeString& s, int32_t i) { return i < s.length() ? u_charDigitValue(s[i]) : -1; }

// Code-unit order, except that runs of digits compare by their value.
int numericCompare(const icu::UnicodeString& a, const icu::UnicodeString& b) {
  int32_t i = 0, j = 0;
  while (i < a.length() && j < b.length()) {
    if (digitAt(a, i) >= 0 && digitAt(b, j) >= 0) {
      int32_t endA = i, endB = j;
      while (digitAt(a, endA) >= 0) ++endA;
      while (digitAt(b, endB) >= 0) ++endB;
      while (i + 1 < endA && digitAt(a, i) == 0) ++i;  // leading zeros do not count
      while (j + 1 < endB && digitAt(b, j) == 0) ++j;
      // Without leading zeros the longer run is the greater number: "10" beats "9" by 2 digits to
      // 1. No number is ever built, so long runs cannot overflow. The last zero of a run stays,
      // making "00" equal to "0".
      if (endA - i != endB - j) return endA - i < endB - j ? -1 : 1;
      for (; i < endA; ++i, ++j) {
        if (digitAt(a, i) != digitAt(b, j)) return digitAt(a, i) < digitAt(b, j) ? -1 : 1;
      }
      j = endB;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
    ++i;
    ++j;
  }
  return sign((a.length() - i) - (b.length() - j));
}

// The options that shape a collator. Others are masked out of the cache key, so calls differing
// only in kLiteralSearch share one.
constexpr uint32_t kCollationOptions =
    Text::kCaseInsensitiveSearch | Text::kNumericSearch | Text::kDiacriticInsensitiveSearch;

// A collator per thread, locale and options (collators are costly to make).
icu::Collator* collatorFor(const Locale& locale, uint32_t options) {
  thread_local std::map<std::string, std::unique_ptr<icu::Collator>> collators;
  std::unique_ptr<icu::Collator>& c =
      collators[locale.identifier() + "|" + std::to_string(options & kCollationOptions)];
  // A slot left empty by a failed creation is tried again at the next call. The pointer belongs to
  // this thread's map and must not be passed to another thread.
  if (c) return c.get();
  UErrorCode status = U_ZERO_ERROR;
  c.reset(icu::Collator::createInstance(icu::Locale(locale.identifier().c_str()), status));
  if (U_FAILURE(status) || !c) {
    c.reset();
    return nullptr;
  }
  bool caseless = options & Text::kCaseInsensitiveSearch;
  bool markless = options & Text::kDiacriticInsensitiveSearch;
  // Primary strength ignores accents and case, secondary only case, tertiary neither.
  c->setStrength(markless ? icu::Collator::PRIMARY : caseless ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
  // Primary strength drops case along with the accents; the case level brings case back when only
  // accents should be ignored.
  if (markless && !caseless) c->setAttribute(UCOL_CASE_LEVEL, UCOL_ON, status);
  c->setAttribute(UCOL_NUMERIC_COLLATION, (options & Text::kNumericSearch) ? UCOL_ON : UCOL_OFF, status);
  c->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
  return c.get();
}

}  // namespace

std::string Text::lowercase(std::string_view text) {
  icu::UnicodeString u = fromUtf8(text);
  // The root locale keeps the result independent of the user's settings; Turkish rules, for
  // example, would turn "I" into a dotless i.
  u.toLower(icu::Locale::getRoot());
  return toUtf8(u);
}

std::string Text::decomposed(std::string_view text) { return toUtf8(nfd(fromUtf8(text))); }

std::string Text::trimmingWhitespace(std::string_view text) { return trim(text, false); }

std::string Text::trimmingWhitespaceAndNewlines(std::string_view text) { return trim(text, true); }

int Text::compare(std::string_view a, std::string_view b, uint32_t options, const Locale* locale) {
  if (locale) {
    if (icu::Collator* c = collatorFor(*locale, options)) {
      UErrorCode status = U_ZERO_ERROR;
      UCollationResult r = c->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                          icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
      if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    }
  }
  icu::UnicodeString ua = fromUtf8(a), ub = fromUtf8(b);
  // Ignoring diacritics overrides kLiteralSearch here, because withoutMarks can remove only marks
  // that stand apart: é must first become e and U+0301.
  if (!(options & kLiteralSearch) || (options & kDiacriticInsensitiveSearch)) {
    ua = nfd(ua);
    ub = nfd(ub);
  }
  if (options & kCaseInsensitiveSearch) {
    // Folding can change the length, as "ß" becomes "ss", so "STRASSE" and "straße" compare equal.
    ua.foldCase();
    ub.foldCase();
  }
  if (options & kDiacriticInsensitiveSearch) {
    ua = withoutMarks(ua);
    ub = withoutMarks(ub);
  }
  if (options & kNumericSearch) return numericCompare(ua, ub);
  return sign(ua.compare(ub));
}

int Text::localizedCompare(std::string_view a, std::string_view b) {
  // The locale is fetched at each call and held in a local, which keeps the pointer valid for the
  // comparison.
  Locale locale = Locale::current(Locale::Category::Collate);
  return compare(a, b, 0, &locale);
}

int Text::localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
  Locale locale = Locale::current(Locale::Category::Collate);
  return compare(a, b, kCaseInsensitiveSearch, &locale);
}

}  // namespace platform
