/*
 * Holds dynamic values: conversions between kinds, copy-on-write access to collections, and
 * hashing, equality and destruction that do not recurse through nested collections. Numbers pass
 * through one normal form before they are compared or hashed, so equal numbers of different kinds
 * meet in the same dictionary slot. Collections live in reference-counted nodes that also store
 * their depth, tree size and hash. Access computes these from the members upwards and stores them
 * only on nodes that can no longer change; the mutable accessors copy a shared node first and drop
 * what was stored. Equality uses the stored hashes to reject early.
 */
#include "platform/Value.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace platform {

namespace detail {

// What a collection keeps besides its members: its bounds and hash once computed, and
// whether a mutable accessor handed its members out (an open collection may still change,
// so what is computed for it is kept only once it is shared, and so frozen).
struct NodeState {
  // kHoldsObject is stored along with the bounds, so that a parent summarised later learns that
  // its own hash must not be kept either.
  enum : uint8_t { kBoundsKnown = 1, kHashKnown = 2, kOpen = 4, kHoldsObject = 8 };
  // Mutable because hashing and measuring reach the node through a const pointer, and atomic
  // because several threads may fill in the same shared node at once.
  mutable std::atomic<uint8_t> flags{0};
  mutable std::atomic<uint64_t> depth{0}, size{0};
  mutable std::atomic<size_t> hash{0};
};

// Values whose last owner let go while a collection was being destroyed on this thread:
// they are destroyed by the loop of the outermost destruction, not by recursion.
static thread_local std::vector<Value>* tPendingDestruction = nullptr;

template <class Items>
void destroyMembersInALoop(Items& items);

template <class Items>
struct CollectionNode : NodeState {
  CollectionNode() = default;
  explicit CollectionNode(Items i) : items(std::move(i)) {}
  // Copies the members but starts with a fresh NodeState: the copy is made in order to be changed,
  // so the bounds and hash of the source must not come along.
  CollectionNode(const CollectionNode& o) : NodeState(), items(o.items) {}
  ~CollectionNode() { destroyMembersInALoop(items); }
  Items items;
};

// Takes only what may lead to further nesting: collections, and objects, whose destructors may
// release Values of their own. Scalars, texts and data stay behind and go with the container or
// the extracted handle.
void takeForDestruction(std::vector<Value>& pending, Value&& v) {
  if (v.isCollection() || v.isObject()) pending.push_back(std::move(v));
}

template <class Items>
void destroyMembersInALoop(Items& items) {
  std::vector<Value> local;
  // The first destruction on this thread installs its own vector and later drains it. Destructors
  // that run meanwhile find the pointer set, add their members to that vector and return, so the
  // call stack stays flat however deep the nesting is.
  const bool outermost = tPendingDestruction == nullptr;
  if (outermost) tPendingDestruction = &local;
  std::vector<Value>& pending = *tPendingDestruction;
  if constexpr (std::is_same_v<Items, ValueArray>) {
    for (Value& v : items) takeForDestruction(pending, std::move(v));
  } else {
    while (!items.empty()) {
      // Keys and set members are const while they sit in the container. Extracting the entry gives
      // a handle through which they can be moved out.
      auto handle = items.extract(items.begin());
      if constexpr (std::is_same_v<Items, ValueDictionary>) {
        takeForDestruction(pending, std::move(handle.key()));
        takeForDestruction(pending, std::move(handle.mapped()));
      } else {
        takeForDestruction(pending, std::move(handle.value()));
      }
    }
  }
  if (!outermost) return;
  while (!pending.empty()) {
    // The value is moved out and its slot removed before it is destroyed, because its destructor
    // may push to `pending` and make the vector reallocate. For [[[1]]] the outer node queues the
    // middle array; destroying that queues the inner one, which the next round takes.
    Value last = std::move(pending.back());
    pending.pop_back();
    // `last` goes here; a collection it was the last owner of adds its members to `pending`.
  }
  // Cleared while `local` still exists, so that the next destruction on this thread starts its own
  // loop instead of writing to a dead vector.
  tPendingDestruction = nullptr;
}

// These three specialisations stand where CollectionNode is complete, so that the delete runs its
// destructor and with it the loop above.
template <>
void destroySharedCell<CollectionNode<ValueArray>>(SharedCount* cell) {
  delete static_cast<SharedCell<CollectionNode<ValueArray>>*>(cell);
}
template <>
void destroySharedCell<CollectionNode<ValueDictionary>>(SharedCount* cell) {
  delete static_cast<SharedCell<CollectionNode<ValueDictionary>>*>(cell);
}
template <>
void destroySharedCell<CollectionNode<ValueSet>>(SharedCount* cell) {
  delete static_cast<SharedCell<CollectionNode<ValueSet>>*>(cell);
}

}  // namespace detail

namespace {

// The accessors return references, so a Value of another kind needs something lasting to refer to;
// these constants serve all such calls.
const std::string kEmptyText;
const Bytes kEmptyBytes;
const ValueArray kEmptyArray;
const ValueDictionary kEmptyDictionary;
const ValueSet kEmptySet;
const Ref<Object> kNullObject;

// The result depends on the order of the arguments, so a chain of calls hashes a sequence. Where
// order must not count, the callers add up separate results instead.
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
        // The limits are 2^63 and 2^64, which a double holds exactly. The upper ones are exclusive
        // because casting 2^63 to int64_t is undefined, while the largest int64 itself would round
        // up to 2^63 as a double.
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
  // At least one side is a fraction, an infinity, a NaN or beyond the 64-bit ranges here, since
  // the integer pairings have been answered above.
  long double x = asLong(a), y = asLong(b);
  // A NaN is neither less nor greater, so the last line would answer 0 and make it equal to every
  // number. Here x == y is false and the answer is -1.
  if (std::isnan(static_cast<double>(x)) || std::isnan(static_cast<double>(y))) return x == y ? 0 : -1;
  return x < y ? -1 : x > y;
}

// Leading number of a text, in the manner of the platform's text-to-number readers.
double parseDouble(const std::string& s) {
  const char* p = s.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  char* end = nullptr;
  double d = std::strtod(p, &end);
  // strtod stops at the first character that does not fit: "12.5kg" gives 12.5. For "abc" it
  // consumes nothing, leaves `end` at `p`, and the answer is 0.
  return end == p ? 0.0 : d;
}

int64_t parseLongLong(const std::string& s) {
  const char* p = s.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  errno = 0;
  char* end = nullptr;
  // Reads decimal digits only, so "3.9" gives 3. A number beyond the range comes back from strtoll
  // as the nearest int64 limit.
  long long v = std::strtoll(p, &end, 10);
  if (end == p) return 0;
  return v;
}

// For the 64-bit types used here the maximum rounds up to 2^63 or 2^64 as a double, so the >= test
// catches exactly the values that the final cast could not hold. NaN fails both comparisons and
// needs its own test first.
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
  // Whole numbers are printed as integers so that they have neither fraction nor exponent:
  // 100000.0 gives "100000", where the shortest form would be "1e+05". The limit 1e17 lies well
  // inside the range of long long, so the cast is defined.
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

// A null reference leaves the Value nil, so a Value built here has the object kind only with an
// object behind it. Hashing and description dereference it without a test.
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

// Copies the bytes through the vector's range constructor. A null `p` is valid only with `n` 0.
Value Value::data(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  Value v;
  v.v_ = detail::SharedBox<Bytes>::make(b, b + n);
  return v;
}

Value Value::array(ValueArray items) {
  Value v;
  v.v_ = detail::SharedBox<ArrayNode>::make(std::move(items));
  return v;
}

Value Value::dictionary(ValueDictionary items) {
  Value v;
  v.v_ = detail::SharedBox<DictionaryNode>::make(std::move(items));
  return v;
}

Value Value::dictionary(std::initializer_list<std::pair<Value, Value>> items) {
  ValueDictionary d;
  // Assigning through [] lets a later pair replace an earlier one: {{"a", 1}, {"a", 2}} keeps 2.
  // Keys meet by Value equality, so 1 and 1.0 are the same key.
  for (const auto& [k, val] : items) d[k] = val;
  return dictionary(std::move(d));
}

Value Value::set(ValueSet items) {
  Value v;
  v.v_ = detail::SharedBox<SetNode>::make(std::move(items));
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
      // Letters count only before a sign, digits after it. Leading zeros are skipped, so "-007" is
      // YES, while "0.5" stops at the dot and is NO.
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
      // A negative double goes through int64 so that it wraps as a negative Int does: -1.0 and -1
      // both give 18446744073709551615. Saturating straight to uint64 would give 0. NaN is not
      // below 0 and ends as 0 in saturate.
      return d < 0 ? static_cast<uint64_t>(saturate<int64_t>(d)) : saturate<uint64_t>(d);
    }
    case Kind::Text: {
      const std::string& s = text();
      const char* p = s.c_str();
      while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
      // A negative text takes the signed path for the same reason, so "-5" gives the same bits as
      // the integer -5, and one below the int64 range stops at its minimum.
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
      // A date converts to its interval here, although the integer conversions answer 0 for it.
      return std::get<Date>(v_).timeIntervalSinceReferenceDate();
    default:
      return 0.0;
  }
}

// This and description() hand each other the kinds they do not handle: numbers are written here,
// the other non-text kinds there. A new Kind needs a case in at least one of the two, or the calls
// would go back and forth without end.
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

// Recurses once for each level of nesting and writes a shared child again each time it is reached,
// so the length follows treeSize() rather than the stored size.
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
        // Groups the bytes by four: 01 02 03 04 05 is written "<01020304 05>".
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
      // Entries come in the map's iteration order, which is unspecified, and each one ends with ";
      // ", so one entry gives "{a = 1; }".
      for (const auto& [k, v] : dictionaryValue()) s += k.description() + " = " + v.description() + "; ";
      return s + "}";
    }
    case Kind::Object:
      return object()->description();
    default:
      return stringValue();
  }
}

// The reference points into shared storage and stays good only while some Value still holds that
// text.
const std::string& Value::text() const noexcept {
  const std::string* p = textIf();
  return p ? *p : kEmptyText;
}

const std::string* Value::textIf() const noexcept {
  auto* p = std::get_if<detail::SharedBox<std::string>>(&v_);
  // Two different things give null: another kind, and a text Value that has been moved from, whose
  // variant still names the text alternative but whose box is empty. The collection accessors
  // below test for both as well.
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
  auto* p = std::get_if<detail::SharedBox<ArrayNode>>(&v_);
  return p && p->get() ? &p->get()->items : nullptr;
}
const ValueDictionary* Value::dictionaryIf() const noexcept {
  auto* p = std::get_if<detail::SharedBox<DictionaryNode>>(&v_);
  return p && p->get() ? &p->get()->items : nullptr;
}
const ValueSet* Value::setIf() const noexcept {
  auto* p = std::get_if<detail::SharedBox<SetNode>>(&v_);
  return p && p->get() ? &p->get()->items : nullptr;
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
  // Text falls to the default and answers 0; its length is not a count.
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
  // A stored nil and a missing key give the same answer; dictionaryIf() with find tells them
  // apart.
  return it == d->end() ? Value() : it->second;
}

Value Value::at(size_t index) const {
  const ValueArray* a = arrayIf();
  return (a && index < a->size()) ? (*a)[index] : Value();
}

namespace {
// The members of a collection of which this Value becomes the sole owner; what was
// computed for it is forgotten, and it stays open until it is shared.
template <class Node>
auto& detach(detail::SharedBox<Node>& box) {
  // When the node is shared, the copy is one level deep: nested collections are shared with the
  // old node until they are detached themselves.
  Node& node = box.detach();  // sole owner now
  // Overwriting all flags drops the known bounds and hash, which the coming change would make
  // stale. kOpen then stays set because the caller may keep the reference and write again after a
  // hash has been asked for.
  node.flags.store(detail::NodeState::kOpen, std::memory_order_relaxed);
  return node.items;
}
}  // namespace

ValueArray& Value::mutableArray() {
  // Assigning an empty box only switches the kind; detach then makes the node. Do not write
  // through the returned reference after this Value has been copied: the node is then shared and
  // its summary may already be stored.
  if (!isArray()) v_ = detail::SharedBox<ArrayNode>();
  return detach(std::get<detail::SharedBox<ArrayNode>>(v_));
}
ValueDictionary& Value::mutableDictionary() {
  if (!isDictionary()) v_ = detail::SharedBox<DictionaryNode>();
  return detach(std::get<detail::SharedBox<DictionaryNode>>(v_));
}
ValueSet& Value::mutableSet() {
  if (!isSet()) v_ = detail::SharedBox<SetNode>();
  return detach(std::get<detail::SharedBox<SetNode>>(v_));
}

// The collection machinery: which node a Value holds, the summary of a node (bounds,
// hash) computed without recursion and kept where that is safe, and equality by a loop.
struct Value::Access {
  // The defaults describe a scalar or an empty collection: one level, one value.
  struct Summary {
    uint64_t depth = 1, size = 1;
    bool holdsObject = false;
    size_t hash = 0;
  };

  // The node of a collection and how many Values share it; null for other kinds.
  static const detail::NodeState* node(const Value& v, long* owners = nullptr) noexcept {
    const detail::NodeState* n = nullptr;
    long count = 0;
    // The three node types have only their NodeState base in common, so the visitor takes
    // whichever is present and returns it as that base.
    std::visit(
        [&](const auto& alt) {
          using T = std::decay_t<decltype(alt)>;
          if constexpr (std::is_same_v<T, detail::SharedBox<ArrayNode>> ||
                        std::is_same_v<T, detail::SharedBox<DictionaryNode>> ||
                        std::is_same_v<T, detail::SharedBox<SetNode>>) {
            n = alt.get();
            count = alt.owners();
          }
        },
        v.v_);
    if (owners) *owners = count;
    return n;
  }

  static size_t scalarHash(const Value& v) noexcept {
    if (v.isNumber()) {
      // Hashing the normal form keeps the rule that equal values hash alike: YES, 1 and 1.0 all
      // hash as the int64 1.
      Num n = normalise(v);
      switch (n.k) {
        case Num::I:
          return std::hash<int64_t>()(n.i);
        case Num::U:
          return std::hash<uint64_t>()(n.u);
        default:
          return std::hash<double>()(n.d);
      }
    }
    switch (v.kind()) {
      case Kind::Null:
        return 1;
      case Kind::Text:
        return std::hash<std::string>()(v.text());
      case Kind::Data:
        return std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(v.bytes().data()), v.bytes().size()));
      case Kind::Date:
        return std::hash<double>()(v.date().timeIntervalSinceReferenceDate());
      case Kind::Object:
        return v.object()->hash();
      default:
        return 0;
    }
  }

  // What is known of a node without computing: its kept summary, if it has the parts asked.
  static bool kept(const detail::NodeState& n, bool wantHash, Summary* out) noexcept {
    // Pairs with the release in keep(): a thread that sees the flags also sees the numbers stored
    // before them, so the relaxed loads below suffice.
    uint8_t f = n.flags.load(std::memory_order_acquire);
    // Bounds may be known without the hash, as after depth(). A collection above an object stays
    // in that state, so its hash is computed anew on each request.
    if (!(f & detail::NodeState::kBoundsKnown) || (wantHash && !(f & detail::NodeState::kHashKnown))) return false;
    out->depth = n.depth.load(std::memory_order_relaxed);
    out->size = n.size.load(std::memory_order_relaxed);
    out->holdsObject = f & detail::NodeState::kHoldsObject;
    if (wantHash) out->hash = n.hash.load(std::memory_order_relaxed);
    return true;
  }

  // Keeps a summary on the node where nothing can change it any more: the node is not
  // open (or shared, which closes it), and a hash only when no object (whose own hash may
  // change) lies below.
  static void keep(const detail::NodeState& n, long owners, bool withHash, const Summary& s) noexcept {
    uint8_t f = n.flags.load(std::memory_order_acquire);
    // With a single owner, the reference from a mutable accessor may still be in use, and a stored
    // summary could go stale unnoticed.
    if ((f & detail::NodeState::kOpen) && owners <= 1) return;
    n.depth.store(s.depth, std::memory_order_relaxed);
    n.size.store(s.size, std::memory_order_relaxed);
    uint8_t add = detail::NodeState::kBoundsKnown | (s.holdsObject ? detail::NodeState::kHoldsObject : 0);
    if (withHash && !s.holdsObject) {
      n.hash.store(s.hash, std::memory_order_relaxed);
      add |= detail::NodeState::kHashKnown;
    }
    n.flags.fetch_and(static_cast<uint8_t>(~detail::NodeState::kOpen), std::memory_order_relaxed);
    // The flags are published last, after the numbers they vouch for. Threads that arrive here
    // together store the same values, since the members no longer change.
    n.flags.fetch_or(add, std::memory_order_release);
  }

  // One collection being summarised: its members in order (a dictionary's as key, value),
  // the next to take and what has been gathered.
  struct Frame {
    // `members` points into the collection itself, which the root keeps alive during the call.
    // `keyHash` holds a dictionary key's hash until its value has been summarised.
    const detail::NodeState* node;
    long owners;
    Kind kind;
    std::vector<const Value*> members;
    size_t next = 0;
    Summary sum;
    size_t keyHash = 0;
  };

  static Frame frameFor(const Value& v, const detail::NodeState* n, long owners) {
    Frame f{n, owners, v.kind(), {}, 0, {}, 0};
    switch (v.kind()) {
      case Kind::Array:
        // The seeds 7, 11 and 13 give an empty array, dictionary and set different hashes.
        // direct() starts from the same three; if they differed, the hash would depend on which
        // path computed it.
        f.sum.hash = 7;
        for (const Value& e : v.arrayValue()) f.members.push_back(&e);
        break;
      case Kind::Dictionary:
        f.sum.hash = 11;
        for (const auto& [k, e] : v.dictionaryValue()) {
          f.members.push_back(&k);
          f.members.push_back(&e);
        }
        break;
      default:
        f.sum.hash = 13;
        for (const Value& e : v.setValue()) f.members.push_back(&e);
        break;
    }
    return f;
  }

  // Adds one finished member to its parent, saturating instead of wrapping. For [1, 2] this gives
  // depth 2 and size 3; for an array holding that one twice, depth 3 and size 1 + 3 + 3 = 7.
  static void gather(Frame& f, const Summary& member) noexcept {
    f.sum.depth =
        std::max(f.sum.depth, member.depth == std::numeric_limits<uint64_t>::max() ? member.depth : member.depth + 1);
    f.sum.size = member.size > std::numeric_limits<uint64_t>::max() - f.sum.size ? std::numeric_limits<uint64_t>::max()
                                                                                 : f.sum.size + member.size;
    f.sum.holdsObject = f.sum.holdsObject || member.holdsObject;
    switch (f.kind) {
      case Kind::Array:
        f.sum.hash = mix(f.sum.hash, member.hash);
        break;
      case Kind::Dictionary:  // order-independent
        // `next` already stands past the member, so an odd value means a key and an even one its
        // value. The callers must advance it before they call gather.
        if (f.next % 2 == 1) {
          f.keyHash = member.hash;
        } else {
          // Each key is tied to its value by mix, then the pairs are summed, so the map's
          // iteration order, which may differ between equal dictionaries, has no effect.
          f.sum.hash += mix(f.keyHash, member.hash);
        }
        break;
      default:
        f.sum.hash += mix(0, member.hash);
        break;
    }
  }

  // The summary of a collection whose members are all summarised already (the common case
  // of a value built from the bottom up), without allocating; NO when one is not.
  static bool direct(const Value& v, const detail::NodeState* n, long owners, bool wantHash, Summary* out) {
    // Serves only as an accumulator: its member list stays empty, so nothing is allocated. An
    // early false return leaves the node and `out` untouched, and the caller can start over.
    Frame f{n, owners, v.kind(), {}, 0, {}, 0};
    f.sum.hash = v.isArray() ? 7 : v.isDictionary() ? 11 : 13;
    auto take = [&](const Value& m) {
      Summary ms;
      if (const detail::NodeState* mn = node(m)) {
        if (!kept(*mn, wantHash, &ms)) return false;
      } else {
        ms.holdsObject = m.isObject();
        if (wantHash) ms.hash = scalarHash(m);
      }
      ++f.next;
      gather(f, ms);
      return true;
    };
    switch (v.kind()) {
      case Kind::Array:
        for (const Value& e : v.arrayValue()) {
          if (!take(e)) return false;
        }
        break;
      case Kind::Dictionary:
        for (const auto& [k, e] : v.dictionaryValue()) {
          if (!take(k) || !take(e)) return false;
        }
        break;
      default:
        for (const Value& e : v.setValue()) {
          if (!take(e)) return false;
        }
        break;
    }
    keep(*n, owners, wantHash, f.sum);
    *out = f.sum;
    return true;
  }

  // The summary of any value, computed in a loop over the collections not yet summarised;
  // within one call each shared collection is summarised once.
  static Summary summarize(const Value& root, bool wantHash) {
    Summary s;
    long owners = 0;
    const detail::NodeState* n = node(root, &owners);
    if (!n) {
      s.holdsObject = root.isObject();
      if (wantHash) s.hash = scalarHash(root);
      return s;
    }
    // The cheap ways come first: a stored summary, then one pass over members already summarised.
    // The stack below is needed only when some nested collection has no usable summary yet.
    if (kept(*n, wantHash, &s)) return s;
    if (direct(root, n, owners, wantHash, &s)) return s;
    // keep() may decline to store, for instance a hash above an object. Without this map such a
    // shared node would be walked again from each of its parents, and repeated sharing would
    // multiply the work.
    std::unordered_map<const detail::NodeState*, Summary> met;  // shared nodes of this call
    std::vector<Frame> stack;
    stack.push_back(frameFor(root, n, owners));
    for (;;) {
      Frame& f = stack.back();
      if (f.next < f.members.size()) {
        // `m` refers to the collection's own storage, so it survives growth of the stack, but `f`
        // does not. That is why the loop starts over right after a push.
        const Value& m = *f.members[f.next++];
        long mOwners = 0;
        const detail::NodeState* mn = node(m, &mOwners);
        Summary ms;
        if (!mn) {
          ms.holdsObject = m.isObject();
          if (wantHash) ms.hash = scalarHash(m);
        } else if (!kept(*mn, wantHash, &ms)) {
          auto it = mOwners > 1 ? met.find(mn) : met.end();
          if (it == met.end()) {
            stack.push_back(frameFor(m, mn, mOwners));
            continue;
          }
          ms = it->second;
        }
        gather(f, ms);
        continue;
      }
      Summary done = f.sum;
      keep(*f.node, f.owners, wantHash, done);
      // A node with one owner is reached only once, so only shared nodes are worth remembering.
      if (f.owners > 1) met.emplace(f.node, done);
      stack.pop_back();
      if (stack.empty()) return done;
      // The parent's `next` moved on when the child was pushed, so gather sees the same position
      // as for a member summarised in place.
      gather(stack.back(), done);
    }
  }

  // Equality of two collections of one kind, by a loop over pairs still to compare. A pair
  // of shared collections met before is not compared again: if it differs, the first
  // meeting finds that out.
  static bool collectionsEqual(const Value& a, const Value& b) {
    std::vector<std::pair<const Value*, const Value*>> todo{{&a, &b}};
    std::unordered_set<std::pair<const void*, const void*>, PairHash> met;
    while (!todo.empty()) {
      auto [x, y] = todo.back();
      todo.pop_back();
      // Scalars and mismatched kinds go to operator==, which comes back here only for two
      // collections of one kind. This test excludes that case, so member pairs cause no recursion.
      if (!x->isCollection() || x->kind() != y->kind()) {
        if (!(*x == *y)) return false;
        continue;
      }
      long xOwners = 0, yOwners = 0;
      const detail::NodeState* xn = node(*x, &xOwners);
      const detail::NodeState* yn = node(*y, &yOwners);
      if (xn == yn) continue;
      if (x->count() != y->count()) return false;
      Summary xs, ys;
      // Equal collections have equal hashes, so two different ones settle the matter; equal ones
      // prove nothing. Only stored hashes are used, as computing them would mean walking both
      // sides first.
      if (kept(*xn, true, &xs) && kept(*yn, true, &ys) && xs.hash != ys.hash) return false;
      if ((xOwners > 1 || yOwners > 1) && !met.emplace(xn, yn).second) continue;
      switch (x->kind()) {
        case Kind::Array: {
          const ValueArray &xa = x->arrayValue(), &ya = y->arrayValue();
          // Pushed from the back so that the first elements are popped and compared first.
          for (size_t i = xa.size(); i-- > 0;) todo.emplace_back(&xa[i], &ya[i]);
          break;
        }
        case Kind::Dictionary: {
          const ValueDictionary& yd = y->dictionaryValue();
          for (const auto& [k, e] : x->dictionaryValue()) {
            // With equal counts, finding each key of one side in the other is enough. The lookup
            // compares the keys themselves, so only the values are left to check.
            auto it = yd.find(k);
            if (it == yd.end()) return false;
            todo.emplace_back(&e, &it->second);
          }
          break;
        }
        default: {
          const ValueSet& ys2 = y->setValue();
          for (const Value& e : x->setValue()) {
            if (ys2.find(e) == ys2.end()) return false;
          }
          break;
        }
      }
    }
    return true;
  }

  // The pair is hashed in order, left node first, as the loop keeps its two sides apart.
  struct PairHash {
    size_t operator()(const std::pair<const void*, const void*>& p) const noexcept {
      return mix(std::hash<const void*>()(p.first), std::hash<const void*>()(p.second));
    }
  };
};

bool Value::operator==(const Value& o) const noexcept {
  // Integers of one kind compare directly: the numeric comparison below answers the same.
  if (v_.index() == o.v_.index()) {
    if (const int64_t* a = std::get_if<int64_t>(&v_)) return *a == *std::get_if<int64_t>(&o.v_);
    if (const uint64_t* a = std::get_if<uint64_t>(&v_)) return *a == *std::get_if<uint64_t>(&o.v_);
  }
  // Must come before the kind test, since 1, 1.0 and YES are equal although their kinds differ.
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
    case Kind::Dictionary:
    case Kind::Set:
      return Access::collectionsEqual(*this, o);
    case Kind::Object:
      // The same object is equal without a call; only different ones are asked through isEqual.
      return object() == o.object() || object()->isEqual(o.object().get());
    default:
      return false;
  }
}

size_t Value::hash() const noexcept {
  if (!isCollection()) return isNil() ? 0 : Access::scalarHash(*this);
  return Access::summarize(*this, true).hash;
}

// Asks for the bounds alone, so a stored summary serves even where the hash cannot be kept.
uint64_t Value::depth() const noexcept { return isCollection() ? Access::summarize(*this, false).depth : 1; }

uint64_t Value::treeSize() const noexcept { return isCollection() ? Access::summarize(*this, false).size : 1; }

int Value::compare(const Value& o) const noexcept {
  if (isNumber() && o.isNumber()) return compareNum(normalise(*this), normalise(o));
  // Different kinds order by their position in the Kind enumeration, so rearranging it would
  // change how mixed values sort.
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
      // Data, collections and objects of one kind have no order among themselves, so 0 here does
      // not mean that the two are equal.
      return 0;
  }
}

}  // namespace platform
