/*
 * Turns a where text into a tree of filters and field tests by recursive descent, or refuses it
 * with null. The constructor splits the whole text into tokens; parseModelFilter() then rewinds
 * and calls parseFilterOrPredicate(), which gets each member of a list from parsePredicate(), and
 * that calls back into parseFilterOrPredicate() for a parenthesis. These methods share one cursor,
 * _nextTokenIndex, and number bound arguments through _nextArgIndex in reading order, so tokens
 * must be consumed strictly left to right. A refusal at any depth travels up as null, so the
 * caller gets no partial filter.
 */
#include "store/VxModelFilterParser.h"

#include <cstring>
#include <limits>

#include "store/VxEntity.h"
#include "store/VxFieldDef.h"
#include "store/VxModelFilter.h"
#include "store/VxModelPredicate.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(VxModelFilterParser, platform::Object, nullptr, nullptr)

namespace {

using platform::Ref;
using platform::Value;
using platform::ValueArray;

// A fixed ASCII set, unlike isspace(), neither depends on the locale nor has trouble with a
// negative char from a UTF-8 byte.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Decodes the UTF-8 character at text[i]; answers its length (0 for a malformed one).
size_t decodeUtf8(const std::string& text, size_t i, char32_t* cp) {
  auto b = static_cast<unsigned char>(text[i]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > text.size()) return 0;
  // Keeps only the payload bits of the lead byte: 0x7F >> 2 is 0x1F for two bytes, 0x7F >> 3 is
  // 0x0F for three.
  char32_t c = len == 1 ? b : b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    auto t = static_cast<unsigned char>(text[i + k]);
    if ((t >> 6) != 2) return 0;
    c = (c << 6) | (t & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, surrogates and values past Unicode's end; the bytes C0 80 decode to 0,
  // which is below the 0x80 that a two-byte form must reach.
  if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *cp = c;
  return len;
}

// Letters of any alphabet. Beyond ASCII, the blocks of punctuation, symbols, marks of
// layout and private use are not letters; the scripts' own blocks are.
bool isLetter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA;
  if (c == 0xD7 || c == 0xF7) return false;
  struct Range {
    char32_t lo, hi;
  };
  // A deny list: what it does not name counts as a letter. The gaps are deliberate, such as 0xFF21
  // to 0xFF3A, the fullwidth capitals.
  static constexpr Range kNotLetters[] = {{0x2000, 0x2BFF},   {0x2E00, 0x2E7F}, {0x3000, 0x3004}, {0x3008, 0x3020},
                                          {0xE000, 0xF8FF},   {0xFE10, 0xFE6F}, {0xFEFF, 0xFEFF}, {0xFF00, 0xFF20},
                                          {0xFF3B, 0xFF40},   {0xFF5B, 0xFF65}, {0xFFF0, 0xFFFF}, {0x1F000, 0x1FFFF},
                                          {0xF0000, 0x10FFFF}};
  for (const Range& r : kNotLetters) {
    if (c >= r.lo && c <= r.hi) return false;
  }
  return true;
}

// Length of the run of letters at text[i]; 0 when none starts there.
size_t letterRun(const std::string& text, size_t i) {
  size_t start = i;
  while (i < text.size()) {
    char32_t c = 0;
    size_t len = decodeUtf8(text, i, &c);
    // Digits and underscores end a word too. A malformed byte ends the run, and as no mark matches
    // it either, the tokenizer then refuses the text.
    if (len == 0 || !isLetter(c)) break;
    i += len;
  }
  return i - start;
}

// An optional sign and decimal digits at text[i]. Answers the length taken (0: none
// there) and sets *overflow when the digits do not fit a signed 64-bit integer.
size_t scanInteger(const std::string& text, size_t i, int64_t* value, bool* overflow) {
  size_t p = i;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  if (p >= text.size() || text[p] < '0' || text[p] > '9') return 0;
  uint64_t magnitude = 0;
  // The negative range reaches one further, so -9223372036854775808 fits while
  // +9223372036854775808 overflows.
  const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t(std::numeric_limits<int64_t>::max());
  *overflow = false;
  for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
    auto d = static_cast<uint64_t>(text[p] - '0');
    // Tests before multiplying, so magnitude cannot wrap. With limit 9223372036854775807 and
    // magnitude 922337203685477580, the digit 7 passes, but 8 makes (limit - d) / 10 one smaller
    // and sets the flag. Later digits are still consumed, so the length covers the whole number.
    if (magnitude > (limit - d) / 10)
      *overflow = true;
    else
      magnitude = magnitude * 10 + d;
  }
  *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return p - i;
}

bool isMark(const Value& token, const char* mark) {
  const std::string* s = token.textIf();
  return s && *s == mark;
}

// A quoted-text token keeps its single quotes.
bool isQuotedText(const Value& token) {
  const std::string* s = token.textIf();
  return s && s->size() >= 2 && s->front() == '\'' && s->back() == '\'';
}

std::string unquoted(const Value& token) {
  const std::string& s = token.text();
  return s.substr(1, s.size() - 2);
}

}  // namespace

VxModelFilterParser::VxModelFilterParser(const std::string& sql, VxEntity* entity)
    : _sql(sql), _entity(entity), _tokens(sqlTokensForString(sql)) {}

VxModelFilterParser::~VxModelFilterParser() = default;

// --- Tokens

std::optional<ValueArray> VxModelFilterParser::sqlTokensForString(const std::string& text) {
  // The first match wins, so longer marks must precede their prefixes: "<>" and "<=" before "<",
  // and "(#?)" before "(". Since "(#?)" is a single mark, "( #? )" with blanks inside is refused.
  static const char* const kMarks[] = {"<>", "<=", ">=", "=", "<", ">", "!=", "(#?)", "?", ",", "(", ")"};
  ValueArray tokens;
  size_t i = 0;
  const size_t n = text.size();
  for (;;) {
    while (i < n && isBlank(text[i])) ++i;
    // A blank text gives an empty array here, not a refusal; parseModelFilter() turns that down
    // itself.
    if (i >= n) return tokens;
    if (size_t len = letterRun(text, i)) {
      tokens.emplace_back(text.substr(i, len));
      i += len;
      continue;
    }
    int64_t number = 0;
    bool overflow = false;
    if (size_t len = scanInteger(text, i, &number, &overflow)) {
      // A number beyond 64 bits is a real number in SQL; leave such a text to SQL.
      if (overflow) return std::nullopt;
      tokens.emplace_back(number);
      i += len;
      continue;
    }
    if (text[i] == '\'' || text[i] == '"') {
      // The next quote of the same kind closes the text, with no escapes. 'it''s' therefore
      // becomes the two tokens 'it' and 's', and the grammar refuses the second as stray, which
      // leaves doubled quotes to SQL.
      size_t close = text.find(text[i], i + 1);
      if (close == std::string::npos) return std::nullopt;
      if (text[i] == '\'')
        tokens.emplace_back(text.substr(i, close + 1 - i));
      else
        tokens.emplace_back(text.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    const char* found = nullptr;
    for (const char* mark : kMarks) {
      if (text.compare(i, std::strlen(mark), mark) == 0) {
        found = mark;
        break;
      }
    }
    if (!found) return std::nullopt;
    tokens.emplace_back(found);
    i += std::strlen(found);
  }
}

Value VxModelFilterParser::peekToken() const {
  if (atEof()) return {};
  return (*_tokens)[static_cast<size_t>(_nextTokenIndex)];
}

// Steps first and then reads, the reverse of getToken(); calling it at index 0 skips the first
// token.
Value VxModelFilterParser::nextToken() {
  ++_nextTokenIndex;
  return peekToken();
}

Value VxModelFilterParser::getToken() {
  Value token = peekToken();
  // The index stays put at the end, so repeated calls keep answering nil.
  if (!token.isNil()) ++_nextTokenIndex;
  return token;
}

bool VxModelFilterParser::atEof() const {
  return !_tokens || _nextTokenIndex < 0 || static_cast<uint64_t>(_nextTokenIndex) >= _tokens->size();
}

// Comparison is case-sensitive. Marks such as "<" and ">=" are valid tokens but give kNone, so
// parsePredicate() refuses them.
int32_t VxModelFilterParser::predicateTypeForString(const Value& token) {
  if (isMark(token, "=")) return VxModelPredicate::kEqual;
  if (isMark(token, "<>") || isMark(token, "!=")) return VxModelPredicate::kNotEqual;
  if (isMark(token, "like")) return VxModelPredicate::kLike;
  return VxModelPredicate::kNone;
}

std::optional<std::string> VxModelFilterParser::stringForPredicateType(int32_t type) {
  static const char* const kTexts[] = {"=",    "<>",       " like ",   " not like ",
                                       " in ", " not in ", " is null", " is not null"};
  // The table follows the type codes, shifted by one: type 3 reads kTexts[2], " like ". A new code
  // needs its text at the matching place and a wider range here.
  if (type < 1 || type > 8) return std::nullopt;
  return std::string(kTexts[type - 1]);
}

// --- Grammar

Ref<VxModelFilter> VxModelFilterParser::parseModelFilter() {
  if (!_tokens || _tokens->empty() || !_entity) return nullptr;
  // Rewinding all three counters lets the same tokens be parsed again with the same argument
  // numbers.
  _nextTokenIndex = 0;
  _nextArgIndex = 0;
  _nesting = 0;
  Ref<VxModelFilterMember> member = parseFilterOrPredicate();
  // Tokens after a complete clause (a stray ")" and more) are refused.
  if (!member || !atEof()) return nullptr;
  // A list with a connective, or a clause wholly in parentheses, is a filter already; only a lone
  // predicate needs the wrapping below.
  if (auto filter = refCast<VxModelFilter>(member)) return filter;
  return platform::makeRef<VxModelFilter>(_entity, VxModelFilter::kAnd, VxModelFilter::Members{member});
}

// Reads members until the tokens end or a ")" appears, which it leaves for parsePredicate() to
// consume. The filter is made only at the first connective, so a lone member at the end of the
// tokens is returned bare.
Ref<VxModelFilterMember> VxModelFilterParser::parseFilterOrPredicate() {
  Ref<VxModelFilter> filter;
  Ref<VxModelFilterMember> last;
  for (;;) {
    if (atEof()) return filter ? Ref<VxModelFilterMember>(filter) : last;
    Ref<VxModelFilterMember> member = parsePredicate();
    if (!member) return nullptr;
    last = member;
    Value token = peekToken();
    int32_t conjunction = isMark(token, "and") ? VxModelFilter::kAnd : isMark(token, "or") ? VxModelFilter::kOr : -1;
    if (conjunction >= 0) {
      getToken();
      if (!filter) {
        // The first connective fixes the conjunction of the list. "a=1 and b=2 or c=3" is refused,
        // while "a=1 and (b=2 or c=3)" gives an and-filter holding an or-filter.
        filter = platform::makeRef<VxModelFilter>(_entity, conjunction);
      } else if (filter->conjunction() != conjunction) {
        return nullptr;  // "and" and "or" in one list
      }
      filter->addPredicate(member);
      // A connective needs a member after it.
      if (atEof() || isMark(peekToken(), ")")) return nullptr;
      continue;
    }
    if (isMark(token, ")")) {
      // A single member in parentheses still becomes a filter, an and-filter of one.
      if (!filter) filter = platform::makeRef<VxModelFilter>(_entity, VxModelFilter::kAnd);
      filter->addPredicate(member);
      return filter;
    }
    if (!token.isNil()) return nullptr;  // a predicate followed by a stray token
    // This was the last member; the next pass sees the end of the tokens and returns.
    if (filter) filter->addPredicate(member);
  }
}

Ref<VxModelFilterMember> VxModelFilterParser::parsePredicate() {
  Value token = peekToken();
  if (isMark(token, "(")) {
    // Bounds the mutual recursion with parseFilterOrPredicate(), so a long run of "(" cannot
    // exhaust the stack.
    if (_nesting >= kMaxNesting) return nullptr;
    getToken();
    ++_nesting;
    Ref<VxModelFilterMember> inner = parseFilterOrPredicate();
    --_nesting;
    // The inner list also returns at the end of the tokens, so an unclosed "(a=1" is caught here.
    if (!inner || !isMark(peekToken(), ")")) return nullptr;
    getToken();
    return inner;
  }

  // The field: a word (or double-quoted text) naming a plain field of the entity.
  if (!token.isText() || !_entity) return nullptr;
  Ref<VxFieldDef> fieldDef = _entity->fieldDefForField(token.text());
  if (!fieldDef || (fieldDef->fieldOptions() & kDerivedField) || fieldDef->fieldType() == kDecimal) return nullptr;
  getToken();

  // The operator.
  Value op = getToken();
  int32_t type = predicateTypeForString(op);
  if (isMark(op, "not")) {
    Value next = getToken();
    type = isMark(next, "like") ? VxModelPredicate::kNotLike
           : isMark(next, "in") ? VxModelPredicate::kNotIn
                                : VxModelPredicate::kNone;
  } else if (isMark(op, "in")) {
    type = VxModelPredicate::kIn;
  } else if (isMark(op, "is")) {
    Value next = getToken();
    if (isMark(next, "null")) {
      type = VxModelPredicate::kIsNull;
    } else if (isMark(next, "not") && isMark(getToken(), "null")) {
      type = VxModelPredicate::kIsNotNull;
    } else {
      return nullptr;
    }
    return platform::makeRef<VxModelPredicate>(fieldDef, type, Value());
  }
  // Also catches "not" followed by anything other than "like" or "in".
  if (type == VxModelPredicate::kNone) return nullptr;

  if (type == VxModelPredicate::kIn || type == VxModelPredicate::kNotIn) {
    if (isMark(peekToken(), "(#?)")) {
      getToken();
      // A whole list takes one argument index: in "a in (#?) and b=?" the list is argument 0 and
      // the "?" argument 1.
      auto predicate = platform::makeRef<VxModelPredicate>(fieldDef, type, static_cast<int64_t>(_nextArgIndex++));
      predicate->setBindType(VxModelPredicate::kBindList);
      return predicate;
    }
    Value literals = parseSetOfLiterals();
    if (literals.isNil()) return nullptr;
    return platform::makeRef<VxModelPredicate>(fieldDef, type, literals);
  }

  // The value: an integer, "?" or a quoted text.
  Value value = getToken();
  Ref<VxModelPredicate> predicate;
  // A literal is handed over as a Value, an argument as its int64_t index; keep the two forms
  // distinct, since both are integers. Bare words such as null are refused.
  if (value.isInteger()) {
    predicate = platform::makeRef<VxModelPredicate>(fieldDef, type, value);
  } else if (isMark(value, "?")) {
    predicate = platform::makeRef<VxModelPredicate>(fieldDef, type, static_cast<int64_t>(_nextArgIndex++));
  } else if (isQuotedText(value)) {
    predicate = platform::makeRef<VxModelPredicate>(fieldDef, type, Value(unquoted(value)));
  } else {
    return nullptr;
  }

  // The tokenizer kept the single quotes, so the escape text is compared as three characters:
  // quote, backslash, quote.
  if (type == VxModelPredicate::kLike || type == VxModelPredicate::kNotLike) {
    // Matching always uses the backslash as escape character, so only a clause that says
    // so means what SQL would answer; any other clause is left to SQL.
    if (!isMark(getToken(), "escape") || !isMark(getToken(), "'\\'")) return nullptr;
  }
  return predicate;
}

// An empty set and nil differ: "()" is a valid list that holds nothing, while nil makes
// parsePredicate() refuse the clause.
Value VxModelFilterParser::parseSetOfLiterals() {
  if (!isMark(peekToken(), "(")) return {};
  getToken();
  Value set = Value::set();
  if (isMark(peekToken(), ")")) {
    getToken();
    return set;
  }
  for (;;) {
    // After a comma a literal must follow, so "(1,)" fails here on its ")"; a "?" within a list is
    // refused too.
    Value literal = getToken();
    if (literal.isInteger())
      set.mutableSet().insert(literal);
    else if (isQuotedText(literal))
      set.mutableSet().insert(Value(unquoted(literal)));
    else
      return {};
    Value token = getToken();
    if (isMark(token, ")")) return set;
    if (!isMark(token, ",")) return {};  // literals without "," or without the closing ")"
  }
}

}  // namespace JVMB_QUILLA
