#pragma once
// Value: the dynamic value wherever the system is dynamically typed (SQL arguments and
// column values, property lists, archives, attributes, values read by name).
//
// Kinds: nil (absent), null (the NULL placeholder inside collections, distinct from nil),
// BOOL, signed and unsigned 64-bit integers, double, text (UTF-8), data, date, array,
// dictionary (any Value as key), set, and object (Ref<Object>).
//
// Values are immutable and cheap to copy: texts, data and collections are shared and
// copied on write (the mutable accessors below detach first). Equality and hash follow the
// platform's value objects: numbers compare by numeric value across kinds (1 == 1.0 ==
// YES), texts by content, collections by elements, objects by Object::isEqual.
//
// A collection may be shared by many parents, so a value is a graph without cycles whose
// tree (every shared child counted as often as it is reached) can be far larger than its
// storage. Each collection keeps its bounds (depth(), treeSize()) and, unless it holds an
// object, its hash, computed once; equality skips a pair of collections it has met before
// and answers at once for the same collection; destruction runs in a loop, never recursing
// through the nesting. So hashing, comparing and destroying cost time linear in the
// collections stored, never in the tree; readers of outside bytes refuse values whose
// depth or tree size is out of bounds.
//
//   Value v = Value::array({1, "two", 3.5});
//   v.arrayValue()[1].stringValue();   // "two"
//
// Thread safety: a Value may be read from many threads; a shared Value is never changed.

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Date.h"
#include "platform/Export.h"
#include "platform/Object.h"

namespace platform {

class Value;
namespace detail {

template <class Items>
struct CollectionNode;

}  // namespace detail

struct QPLAT_API ValueHash {
  size_t operator()(const Value& v) const noexcept;
};

using Bytes = std::vector<uint8_t>;
using ValueArray = std::vector<Value>;
using ValueDictionary = std::unordered_map<Value, Value, ValueHash>;
using ValueSet = std::unordered_set<Value, ValueHash>;

namespace detail {

// The storage a Value shares for a text, data or a collection: the object and its count in
// one allocation (a SharedCell), one pointer in the Value, so that a Value is two words.
// Immutable while shared; the Value that holds the only reference may change it.
struct SharedCount {
  std::atomic<uint32_t> refs{1};
};
template <class T>
struct SharedCell : SharedCount {
  template <class... A>
  explicit SharedCell(A&&... args) : value(std::forward<A>(args)...) {}
  T value;
};
// Deletes a cell whose last reference went; for the collection nodes, which are complete
// only in Value.cpp, defined there.
template <class T>
void destroySharedCell(SharedCount* cell) {
  delete static_cast<SharedCell<T>*>(cell);
}
template <>
QPLAT_API void destroySharedCell<CollectionNode<ValueArray>>(SharedCount* cell);
template <>
QPLAT_API void destroySharedCell<CollectionNode<ValueDictionary>>(SharedCount* cell);
template <>
QPLAT_API void destroySharedCell<CollectionNode<ValueSet>>(SharedCount* cell);

template <class T>
class SharedBox {
 public:
  SharedBox() noexcept = default;
  template <class... A>
  static SharedBox make(A&&... args) {
    SharedBox s;
    s.p_ = new SharedCell<T>(std::forward<A>(args)...);
    return s;
  }
  SharedBox(const SharedBox& o) noexcept : p_(o.p_) {
    if (p_) p_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedBox(SharedBox&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  SharedBox& operator=(SharedBox o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~SharedBox() {
    if (p_ && p_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroySharedCell<T>(p_);
  }
  // Null for a box without object.
  const T* get() const noexcept { return p_ ? &static_cast<const SharedCell<T>*>(p_)->value : nullptr; }
  // The Values that share the object (0 without one).
  long owners() const noexcept { return p_ ? static_cast<long>(p_->refs.load(std::memory_order_acquire)) : 0; }
  // The only holder's object to change: made first when there is none, copied first when
  // it is shared.
  T& detach() {
    if (!p_) {
      *this = make();
    } else if (owners() != 1) {
      *this = make(*get());
    }
    return static_cast<SharedCell<T>*>(p_)->value;
  }

 private:
  SharedCount* p_ = nullptr;
};

}  // namespace detail

class QPLAT_API Value {
 public:
  enum class Kind : uint8_t { Nil, Null, Bool, Int, UInt, Double, Text, Data, Date, Array, Dictionary, Set, Object };

  Value() noexcept = default;        // nil
  Value(std::nullptr_t) noexcept {}  // nil
  Value(bool b) noexcept : v_(b) {}
  Value(int i) noexcept : v_(int64_t{i}) {}
  Value(long i) noexcept : v_(int64_t{i}) {}
  Value(long long i) noexcept : v_(int64_t{i}) {}
  Value(unsigned u) noexcept : v_(uint64_t{u}) {}
  Value(unsigned long u) noexcept : v_(uint64_t{u}) {}
  Value(unsigned long long u) noexcept : v_(uint64_t{u}) {}
  Value(double d) noexcept : v_(d) {}
  Value(const char* s) {
    if (s) v_ = detail::SharedBox<std::string>::make(s);
  }
  Value(std::string s) : v_(detail::SharedBox<std::string>::make(std::move(s))) {}
  Value(std::string_view s) : v_(detail::SharedBox<std::string>::make(s)) {}
  Value(Date d) noexcept : v_(d) {}
  // A raw pointer would silently become a BOOL: make that a compile error.
  template <class T, class = std::enable_if_t<!std::is_same_v<std::remove_cv_t<T>, char>>>
  Value(T*) = delete;
  Value(Ref<Object> o) noexcept;  // nil when o is null
  template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
  Value(const Ref<T>& o) noexcept : Value(Ref<Object>(o)) {}

  static Value null() noexcept;
  static Value data(Bytes bytes);
  static Value data(const void* p, size_t n);
  static Value array(ValueArray items = {});
  static Value array(std::initializer_list<Value> items) { return array(ValueArray(items)); }
  static Value dictionary(ValueDictionary items = {});
  // Pairs of key, value.
  static Value dictionary(std::initializer_list<std::pair<Value, Value>> items);
  static Value set(ValueSet items = {});
  static Value set(std::initializer_list<Value> items) { return set(ValueSet(items)); }

  // Kind tests.
  Kind kind() const noexcept { return static_cast<Kind>(v_.index()); }
  bool isNil() const noexcept { return kind() == Kind::Nil; }
  bool isNull() const noexcept { return kind() == Kind::Null; }
  bool isNilOrNull() const noexcept { return isNil() || isNull(); }
  bool isNumber() const noexcept;  // Bool, Int, UInt or Double
  bool isInteger() const noexcept { return kind() == Kind::Int || kind() == Kind::UInt; }
  bool isBool() const noexcept { return kind() == Kind::Bool; }
  bool isText() const noexcept { return kind() == Kind::Text; }
  bool isData() const noexcept { return kind() == Kind::Data; }
  bool isDate() const noexcept { return kind() == Kind::Date; }
  bool isArray() const noexcept { return kind() == Kind::Array; }
  bool isDictionary() const noexcept { return kind() == Kind::Dictionary; }
  bool isSet() const noexcept { return kind() == Kind::Set; }
  bool isObject() const noexcept { return kind() == Kind::Object; }
  bool isCollection() const noexcept { return isArray() || isDictionary() || isSet(); }
  explicit operator bool() const noexcept { return !isNil(); }

  // Conversions in the platform's manner. Numbers convert among themselves (doubles
  // truncate toward zero, out-of-range values saturate); texts parse a leading number;
  // other kinds answer 0, NO or "".
  bool boolValue() const;
  int32_t intValue() const;
  uint32_t unsignedIntValue() const;
  int64_t longLongValue() const;
  uint64_t unsignedLongLongValue() const;
  double doubleValue() const;
  // Text of a text; the canonical text of a number (the shortest text that reads back to
  // the same double, integers without a fraction; YES/NO as 1/0); "" for nil; otherwise
  // the description.
  std::string stringValue() const;
  // A debugging text of any kind.
  std::string description() const;

  // Accessors that answer a shared empty value when the kind differs.
  const std::string& text() const noexcept;
  const Bytes& bytes() const noexcept;
  Date date() const noexcept;
  const ValueArray& arrayValue() const noexcept;
  const ValueDictionary& dictionaryValue() const noexcept;
  const ValueSet& setValue() const noexcept;
  const Ref<Object>& object() const noexcept;
  template <class T>
  Ref<T> objectAs() const {
    return refCast<T>(object());
  }

  // Pointers that are null when the kind differs.
  const std::string* textIf() const noexcept;
  const ValueArray* arrayIf() const noexcept;
  const ValueDictionary* dictionaryIf() const noexcept;
  const ValueSet* setIf() const noexcept;

  // Collection helpers. count(): elements of a collection, bytes of data, else 0.
  size_t count() const noexcept;
  // Dictionary lookup: nil when absent or not a dictionary.
  Value operator[](const Value& key) const;
  // Array element: nil when out of range or not an array.
  Value at(size_t index) const;

  // Copy-on-write mutation: detaches from shared storage, turning nil into an empty
  // collection of that kind. Anything else of another kind is replaced.
  ValueArray& mutableArray();
  ValueDictionary& mutableDictionary();
  ValueSet& mutableSet();

  bool operator==(const Value& o) const noexcept;
  bool operator!=(const Value& o) const noexcept { return !(*this == o); }
  size_t hash() const noexcept;

  // Bounds of the value's tree, a shared child counted as often as it is reached. depth():
  // 1 for anything but a collection, else 1 more than its deepest member (an empty
  // collection is 1). treeSize(): the values in the tree, itself included (dictionary keys
  // too), saturating at UINT64_MAX. Computed once per collection.
  uint64_t depth() const noexcept;
  uint64_t treeSize() const noexcept;

  // Numeric comparison for numbers (-1, 0, 1); texts compare bytewise; dates by time;
  // other pairs compare by kind.
  int compare(const Value& o) const noexcept;

 private:
  struct NullTag {
    bool operator==(const NullTag&) const { return true; }
  };
  struct Access;  // the collection machinery of Value.cpp
  using ArrayNode = detail::CollectionNode<ValueArray>;
  using DictionaryNode = detail::CollectionNode<ValueDictionary>;
  using SetNode = detail::CollectionNode<ValueSet>;
  using Storage = std::variant<std::monostate, NullTag, bool, int64_t, uint64_t, double, detail::SharedBox<std::string>,
                               detail::SharedBox<Bytes>, Date, detail::SharedBox<ArrayNode>,
                               detail::SharedBox<DictionaryNode>, detail::SharedBox<SetNode>, Ref<Object>>;
  Storage v_;
};

}  // namespace platform

template <>
struct std::hash<platform::Value> {
  size_t operator()(const platform::Value& v) const noexcept { return v.hash(); }
};
