#include "platform/Value.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform {

namespace {

const std::string kEmptyText;
const Bytes kEmptyBytes;
const ValueArray kEmptyArray;
const ValueDictionary kEmptyDictionary;
const ValueSet kEmptySet;
const Ref<Object> kNullObject;

size_t mix(size_t h, size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); }

// A number as an exact pair: integral values as int64/uint64, others as double.
struct Num {
  enum { I, U, D } k;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
};

Num normalise(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Bool:
      return {Num::I, v.boolValue() ? 1 : 0};
    case Value::Kind::Int:
      return {Num::I, v.longLongValue()};
    case Value::Kind::UInt: {
      uint64_t u = v.unsignedLongLongValue();
      if (u <= uint64_t(std::numeric_limits<int64_t>::max())) return {Num::I, int64_t(u)};
      return {Num::U, 0, u};
    }
    default: {
      double d = v.doubleValue();
      if (std::isfinite(d) && d == std::trunc(d)) {
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return {Num::I, int64_t(d)};
        if (d >= 0 && d < 18446744073709551616.0) return {Num::U, 0, uint64_t(d)};
      }
      return {Num::D, 0, 0, d};
    }
  }
}

long double asLong(const Num& n) {
  switch (n.k) {
    case Num::I:
      return static_cast<long double>(n.i);
    case Num::U:
      return static_cast<long double>(n.u);
    default:
      return n.d;
  }
}

int compareNum(const Num& a, const Num& b) {
  if (a.k == Num::I && b.k == Num::I) return a.i < b.i ? -1 : a.i > b.i;
  if (a.k == Num::U && b.k == Num::U) return a.u < b.u ? -1 : a.u > b.u;
  if (a.k == Num::I && b.k == Num::U) return -1;  // b exceeds every int64
  if (a.k == Num::U && b.k == Num::I) return 1;
  long double x = asLong(a), y = asLong(b);
  if (std::isnan(static_cast<double>(x)) || std::isnan(static_cast<double>(y))) return x == y ? 0 : -1;
  return x < y ? -1 : x > y;
}

// Leading number of a text, in the manner of the platform's text-to-number readers.
double parseDouble(const std::string& s) {
  const char* p = s.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  char* end = nullptr;
  double d = std::strtod(p, &end);
  return end == p ? 0.0 : d;
}

int64_t parseLongLong(const std::string& s) {
  const char* p = s.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(p, &end, 10);
  if (end == p) return 0;
  return v;
}

template <class T>
T saturate(double d) {
  if (std::isnan(d)) return 0;
  if (d <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (d >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(d);
}

std::string doubleText(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  if (d == std::trunc(d) && std::fabs(d) < 1e17) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d));
    return std::string(buf, r.ptr);
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

}  // namespace

size_t ValueHash::operator()(const Value& v) const noexcept { return v.hash(); }

Value::Value(Ref<Object> o) noexcept {
  if (o) v_ = std::move(o);
}

Value Value::null() noexcept {
  Value v;
  v.v_ = NullTag{};
  return v;
}

Value Value::data(Bytes bytes) {
  Value v;
  v.v_ = detail::SharedBox<Bytes>::make(std::move(bytes));
  return v;
}

Value Value::data(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  Value v;
  v.v_ = detail::SharedBox<Bytes>::make(b, b + n);
  return v;
}

Value Value::array(ValueArray items) {
  Value v;
  v.v_ = detail::SharedBox<ValueArray>::make(std::move(items));
  return v;
}

Value Value::dictionary(ValueDictionary items) {
  Value v;
  v.v_ = detail::SharedBox<ValueDictionary>::make(std::move(items));
  return v;
}

Value Value::dictionary(std::initializer_list<std::pair<Value, Value>> items) {
  ValueDictionary d;
  for (const auto& [k, val] : items) d[k] = val;
  return dictionary(std::move(d));
}

Value Value::set(ValueSet items) {
  Value v;
  v.v_ = detail::SharedBox<ValueSet>::make(std::move(items));
  return v;
}

bool Value::isNumber() const noexcept {
  Kind k = kind();
  return k == Kind::Bool || k == Kind::Int || k == Kind::UInt || k == Kind::Double;
}

bool Value::boolValue() const {
  switch (kind()) {
    case Kind::Bool:
      return std::get<bool>(v_);
    case Kind::Int:
      return std::get<int64_t>(v_) != 0;
    case Kind::UInt:
      return std::get<uint64_t>(v_) != 0;
    case Kind::Double:
      return std::get<double>(v_) != 0.0;
    case Kind::Text: {
      // YES for a leading "Y", "y", "T", "t" or a non-zero digit, after blanks and sign.
      const std::string& s = text();
      size_t i = 0;
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
      if (i < s.size() && (s[i] == 'Y' || s[i] == 'y' || s[i] == 'T' || s[i] == 't')) return true;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      while (i < s.size() && s[i] == '0') ++i;
      return i < s.size() && s[i] >= '1' && s[i] <= '9';
    }
    default:
      return false;
  }
}

int64_t Value::longLongValue() const {
  switch (kind()) {
    case Kind::Bool:
      return std::get<bool>(v_) ? 1 : 0;
    case Kind::Int:
      return std::get<int64_t>(v_);
    case Kind::UInt:
      return static_cast<int64_t>(std::get<uint64_t>(v_));
    case Kind::Double:
      return saturate<int64_t>(std::get<double>(v_));
    case Kind::Text:
      return parseLongLong(text());
    default:
      return 0;
  }
}

uint64_t Value::unsignedLongLongValue() const {
  switch (kind()) {
    case Kind::UInt:
      return std::get<uint64_t>(v_);
    case Kind::Double: {
      double d = std::get<double>(v_);
      return d < 0 ? static_cast<uint64_t>(saturate<int64_t>(d)) : saturate<uint64_t>(d);
    }
    case Kind::Text: {
      const std::string& s = text();
      const char* p = s.c_str();
      while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
      if (*p == '-') return static_cast<uint64_t>(parseLongLong(s));
      char* end = nullptr;
      unsigned long long v = std::strtoull(p, &end, 10);
      return end == p ? 0 : v;
    }
    default:
      return static_cast<uint64_t>(longLongValue());
  }
}

int32_t Value::intValue() const { return static_cast<int32_t>(longLongValue()); }
uint32_t Value::unsignedIntValue() const { return static_cast<uint32_t>(unsignedLongLongValue()); }

double Value::doubleValue() const {
  switch (kind()) {
    case Kind::Bool:
      return std::get<bool>(v_) ? 1.0 : 0.0;
    case Kind::Int:
      return static_cast<double>(std::get<int64_t>(v_));
    case Kind::UInt:
      return static_cast<double>(std::get<uint64_t>(v_));
    case Kind::Double:
      return std::get<double>(v_);
    case Kind::Text:
      return parseDouble(text());
    case Kind::Date:
      return std::get<Date>(v_).timeIntervalSinceReferenceDate();
    default:
      return 0.0;
  }
}

std::string Value::stringValue() const {
  switch (kind()) {
    case Kind::Nil:
      return "";
    case Kind::Bool:
      return std::get<bool>(v_) ? "1" : "0";
    case Kind::Int:
      return std::to_string(std::get<int64_t>(v_));
    case Kind::UInt:
      return std::to_string(std::get<uint64_t>(v_));
    case Kind::Double:
      return doubleText(std::get<double>(v_));
    case Kind::Text:
      return text();
    default:
      return description();
  }
}

std::string Value::description() const {
  switch (kind()) {
    case Kind::Nil:
      return "(null)";
    case Kind::Null:
      return "<null>";
    case Kind::Text:
      return text();
    case Kind::Data: {
      static const char* hex = "0123456789abcdef";
      std::string s = "<";
      const Bytes& b = bytes();
      for (size_t i = 0; i < b.size(); ++i) {
        if (i && i % 4 == 0) s += ' ';
        s += hex[b[i] >> 4];
        s += hex[b[i] & 15];
      }
      return s + ">";
    }
    case Kind::Date:
      return date().description();
    case Kind::Array: {
      std::string s = "(";
      bool first = true;
      for (const auto& e : arrayValue()) {
        s += first ? "" : ", ";
        first = false;
        s += e.description();
      }
      return s + ")";
    }
    case Kind::Set: {
      std::string s = "{(";
      bool first = true;
      for (const auto& e : setValue()) {
        s += first ? "" : ", ";
        first = false;
        s += e.description();
      }
      return s + ")}";
    }
    case Kind::Dictionary: {
      std::string s = "{";
      for (const auto& [k, v] : dictionaryValue()) s += k.description() + " = " + v.description() + "; ";
      return s + "}";
    }
    case Kind::Object:
      return object()->description();
    default:
      return stringValue();
  }
}

const std::string& Value::text() const noexcept {
  const std::string* p = textIf();
  return p ? *p : kEmptyText;
}

const std::string* Value::textIf() const noexcept {
  auto* p = std::get_if<detail::SharedBox<std::string>>(&v_);
  return p ? p->get() : nullptr;
}

const Bytes& Value::bytes() const noexcept {
  auto* p = std::get_if<detail::SharedBox<Bytes>>(&v_);
  const Bytes* b = p ? p->get() : nullptr;
  return b ? *b : kEmptyBytes;
}

Date Value::date() const noexcept {
  auto* p = std::get_if<Date>(&v_);
  return p ? *p : Date();
}

const ValueArray* Value::arrayIf() const noexcept {
  auto* p = std::get_if<detail::SharedBox<ValueArray>>(&v_);
  return p ? p->get() : nullptr;
}
const ValueDictionary* Value::dictionaryIf() const noexcept {
  auto* p = std::get_if<detail::SharedBox<ValueDictionary>>(&v_);
  return p ? p->get() : nullptr;
}
const ValueSet* Value::setIf() const noexcept {
  auto* p = std::get_if<detail::SharedBox<ValueSet>>(&v_);
  return p ? p->get() : nullptr;
}

const ValueArray& Value::arrayValue() const noexcept {
  const ValueArray* p = arrayIf();
  return p ? *p : kEmptyArray;
}
const ValueDictionary& Value::dictionaryValue() const noexcept {
  const ValueDictionary* p = dictionaryIf();
  return p ? *p : kEmptyDictionary;
}
const ValueSet& Value::setValue() const noexcept {
  const ValueSet* p = setIf();
  return p ? *p : kEmptySet;
}
const Ref<Object>& Value::object() const noexcept {
  auto* p = std::get_if<Ref<Object>>(&v_);
  return p ? *p : kNullObject;
}

size_t Value::count() const noexcept {
  switch (kind()) {
    case Kind::Array:
      return arrayValue().size();
    case Kind::Dictionary:
      return dictionaryValue().size();
    case Kind::Set:
      return setValue().size();
    case Kind::Data:
      return bytes().size();
    default:
      return 0;
  }
}

Value Value::operator[](const Value& key) const {
  const ValueDictionary* d = dictionaryIf();
  if (!d) return Value();
  auto it = d->find(key);
  return it == d->end() ? Value() : it->second;
}

Value Value::at(size_t index) const {
  const ValueArray* a = arrayIf();
  return (a && index < a->size()) ? (*a)[index] : Value();
}

ValueArray& Value::mutableArray() {
  if (!isArray()) v_ = detail::SharedBox<ValueArray>();
  return std::get<detail::SharedBox<ValueArray>>(v_).detach();
}
ValueDictionary& Value::mutableDictionary() {
  if (!isDictionary()) v_ = detail::SharedBox<ValueDictionary>();
  return std::get<detail::SharedBox<ValueDictionary>>(v_).detach();
}
ValueSet& Value::mutableSet() {
  if (!isSet()) v_ = detail::SharedBox<ValueSet>();
  return std::get<detail::SharedBox<ValueSet>>(v_).detach();
}

bool Value::operator==(const Value& o) const noexcept {
  // Integers of one kind compare directly: the numeric comparison below answers the same.
  if (v_.index() == o.v_.index()) {
    if (const int64_t* a = std::get_if<int64_t>(&v_)) return *a == *std::get_if<int64_t>(&o.v_);
    if (const uint64_t* a = std::get_if<uint64_t>(&v_)) return *a == *std::get_if<uint64_t>(&o.v_);
  }
  if (isNumber() && o.isNumber()) return compareNum(normalise(*this), normalise(o)) == 0;
  if (kind() != o.kind()) return false;
  switch (kind()) {
    case Kind::Nil:
    case Kind::Null:
      return true;
    case Kind::Text:
      return text() == o.text();
    case Kind::Data:
      return bytes() == o.bytes();
    case Kind::Date:
      return date() == o.date();
    case Kind::Array:
      return arrayValue() == o.arrayValue();
    case Kind::Dictionary:
      return dictionaryValue() == o.dictionaryValue();
    case Kind::Set:
      return setValue() == o.setValue();
    case Kind::Object:
      return object() == o.object() || object()->isEqual(o.object().get());
    default:
      return false;
  }
}

size_t Value::hash() const noexcept {
  if (isNumber()) {
    Num n = normalise(*this);
    switch (n.k) {
      case Num::I:
        return std::hash<int64_t>()(n.i);
      case Num::U:
        return std::hash<uint64_t>()(n.u);
      default:
        return std::hash<double>()(n.d);
    }
  }
  switch (kind()) {
    case Kind::Nil:
      return 0;
    case Kind::Null:
      return 1;
    case Kind::Text:
      return std::hash<std::string>()(text());
    case Kind::Data:
      return std::hash<std::string_view>()(
          std::string_view(reinterpret_cast<const char*>(bytes().data()), bytes().size()));
    case Kind::Date:
      return std::hash<double>()(date().timeIntervalSinceReferenceDate());
    case Kind::Array: {
      size_t h = 7;
      for (const auto& e : arrayValue()) h = mix(h, e.hash());
      return h;
    }
    case Kind::Dictionary: {
      size_t h = 11;  // order-independent
      for (const auto& [k, v] : dictionaryValue()) h += mix(k.hash(), v.hash());
      return h;
    }
    case Kind::Set: {
      size_t h = 13;
      for (const auto& e : setValue()) h += mix(0, e.hash());
      return h;
    }
    case Kind::Object:
      return object()->hash();
    default:
      return 0;
  }
}

int Value::compare(const Value& o) const noexcept {
  if (isNumber() && o.isNumber()) return compareNum(normalise(*this), normalise(o));
  if (kind() != o.kind()) return kind() < o.kind() ? -1 : 1;
  switch (kind()) {
    case Kind::Text: {
      int c = text().compare(o.text());
      return c < 0 ? -1 : c > 0;
    }
    case Kind::Date: {
      double a = date().timeIntervalSinceReferenceDate(), b = o.date().timeIntervalSinceReferenceDate();
      return a < b ? -1 : a > b;
    }
    default:
      return 0;
  }
}

}  // namespace platform
