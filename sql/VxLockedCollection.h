#pragma once
// Pieces shared by the locked collections (VxLockedArray, VxLockedDictionary, VxLockedSet):
// the element traits that give each element type the platform's collection behaviour
// (nil, equality, identity, hash, description, values by name, property-list form), ranges
// and index sets, the not-found index, snapshots with their iterators and enumerators, and
// the locked call that every operation runs through.
//
// Element types: Ref<T> (objects, compared with isEqual/hash), platform::Value, and plain
// value types such as std::string or int64_t. A single element is answered as
// VxElementTraits<T>::Answer: the Ref itself (null is nil), the Value itself (nil is nil),
// or std::optional<T> for plain types.

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/Class.h"
#include "platform/Exception.h"
#include "platform/Locks.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace JVMB_QUILLA {

// The platform's not-found index (the largest signed 64-bit value).
inline constexpr size_t kVxNotFound = 0x7fffffffffffffff;

// The platform's index range: `length` indexes starting at `location`.
struct VxRange {
  size_t location = 0;
  size_t length = 0;
};

// YES when every index of `r` lies below `count` (no overflow for huge ranges).
inline bool vxRangeFits(VxRange r, size_t count) { return r.location <= count && r.length <= count - r.location; }

// The platform's index set: distinct indexes in ascending order.
using VxIndexSet = std::set<size_t>;

// Name of the range failure the inner collections raise (and the locked call catches).
inline constexpr const char* kVxRangeException = "NSRangeException";

[[noreturn]] inline void vxRaiseRange(const char* what) { throw platform::Exception(kVxRangeException, what); }
[[noreturn]] inline void vxRaiseInvalid(const char* what) {
  throw platform::Exception(platform::kInvalidArgumentException, what);
}

// The setter name that setValue:forKey: sends for `key` ("name" -> "setName").
std::string vxSetterNameForKey(std::string_view key);

// Multi-line descriptions in the platform's property-list style, indented by `level`
// steps of four spaces. Dictionaries whose keys are all texts list them in key order.
std::string vxDescribeValue(const platform::Value& v, size_t level);
// "key" = "value"; lines of a dictionary, keys in order when they are all texts.
std::string vxDescribeStringsFile(const platform::Value& dictionary);

// Property-list files (the file forms of the collections). A URL must be a file URL.
[[nodiscard]] bool vxWritePropertyList(const platform::Value& v, const std::string& path, bool atomically);
[[nodiscard]] bool vxWritePropertyListToURL(const platform::Value& v, const std::string& url, bool atomically);
// The root object of a property-list file, or nil when unreadable or not a property list.
platform::Value vxReadPropertyList(const std::string& path);
platform::Value vxReadPropertyListFromURL(const std::string& url);

// ---------------------------------------------------------------------------------------
// Element traits.

namespace detail {
template <class T>
concept HasCopy = requires(const T& t) {
  { t.copy() } -> std::convertible_to<platform::Ref<T>>;
};
}  // namespace detail

// Plain value types (texts, numbers): never nil; equality and hash are the type's own.
template <class T>
struct VxElementTraits {
  using Answer = std::optional<T>;
  static Answer nil() { return std::nullopt; }
  static Answer answer(const T& v) { return v; }
  static bool isNil(const T&) { return false; }
  static bool equal(const T& a, const T& b) { return a == b; }
  static bool identical(const T& a, const T& b) { return a == b; }
  static size_t hash(const T& v) { return std::hash<T>()(v); }
  static T copyItem(const T& v) { return v; }
  static platform::Value asValue(const T& v) {
    if constexpr (std::is_constructible_v<platform::Value, const T&>)
      return platform::Value(v);
    else
      return platform::Value();
  }
  // The element for a value read from a property list, or nothing when it does not fit.
  static std::optional<T> fromValue(const platform::Value& v) {
    if constexpr (std::is_same_v<T, std::string>) {
      if (v.isText()) return v.text();
    } else if constexpr (std::is_same_v<T, bool>) {
      if (v.isNumber()) return v.boolValue();
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      if (v.isNumber()) return static_cast<T>(v.longLongValue());
    } else if constexpr (std::is_integral_v<T>) {
      if (v.isNumber()) return static_cast<T>(v.unsignedLongLongValue());
    } else if constexpr (std::is_floating_point_v<T>) {
      if (v.isNumber()) return static_cast<T>(v.doubleValue());
    }
    return std::nullopt;
  }
  static platform::Value valueForKey(const T&, std::string_view) { return platform::Value(); }
  static void setValueForKey(const T&, const platform::Value&, std::string_view) {}
  static void perform(const T&, std::string_view, std::span<const platform::Value>) {}
};

// Objects: null is nil; equality and hash are the object's isEqual and hash; identity is
// the address. Values by name go through the object's class.
template <class U>
struct VxElementTraits<platform::Ref<U>> {
  using T = platform::Ref<U>;
  using Answer = T;
  static Answer nil() { return nullptr; }
  static Answer answer(const T& v) { return v; }
  static bool isNil(const T& v) { return !v; }
  static bool equal(const T& a, const T& b) { return a.get() == b.get() || (a && b && a->isEqual(b.get())); }
  static bool identical(const T& a, const T& b) { return a.get() == b.get(); }
  static size_t hash(const T& v) { return v ? v->hash() : 0; }
  static T copyItem(const T& v) {
    if constexpr (detail::HasCopy<U>)
      return v ? T(v->copy()) : v;
    else
      return v;
  }
  static platform::Value asValue(const T& v) { return platform::Value(platform::Ref<platform::Object>(v)); }
  static std::optional<T> fromValue(const platform::Value& v) {
    T o = v.objectAs<U>();
    if (!o) return std::nullopt;
    return o;
  }
  static platform::Value valueForKey(const T& v, std::string_view key) {
    return v ? platform::valueForGetter(*v, key) : platform::Value();
  }
  static void setValueForKey(const T& v, const platform::Value& value, std::string_view key) {
    if (!v) return;
    platform::Value args[] = {value};
    platform::performMethod(*v, vxSetterNameForKey(key), args);
  }
  static void perform(const T& v, std::string_view name, std::span<const platform::Value> args) {
    if (v) platform::performMethod(*v, name, args);
  }
};

// Values: nil is nil; equality and hash are the Value's own (numbers across kinds).
// Identity: the same object for object values, equal values of one kind otherwise.
template <>
struct VxElementTraits<platform::Value> {
  using T = platform::Value;
  using Answer = T;
  static Answer nil() { return T(); }
  static Answer answer(const T& v) { return v; }
  static bool isNil(const T& v) { return v.isNil(); }
  static bool equal(const T& a, const T& b) { return a == b; }
  static bool identical(const T& a, const T& b) {
    if (a.isObject() || b.isObject()) return a.object().get() == b.object().get();
    return a.kind() == b.kind() && a == b;
  }
  static size_t hash(const T& v) { return v.hash(); }
  static T copyItem(const T& v) { return v; }  // Values are immutable
  static platform::Value asValue(const T& v) { return v; }
  static std::optional<T> fromValue(const platform::Value& v) { return v; }
  static platform::Value valueForKey(const T& v, std::string_view key) {
    if (v.isObject()) return platform::valueForGetter(*v.object(), key);
    if (v.isDictionary()) return v[platform::Value(key)];
    return platform::Value();
  }
  static void setValueForKey(const T& v, const platform::Value& value, std::string_view key) {
    if (v.isObject()) VxElementTraits<platform::Ref<platform::Object>>::setValueForKey(v.object(), value, key);
  }
  static void perform(const T& v, std::string_view name, std::span<const platform::Value> args) {
    if (v.isObject()) platform::performMethod(*v.object(), name, args);
  }
};

template <class T>
struct VxElementHash {
  size_t operator()(const T& v) const { return VxElementTraits<T>::hash(v); }
};
template <class T>
struct VxElementEqual {
  bool operator()(const T& a, const T& b) const { return VxElementTraits<T>::equal(a, b); }
};

// A hashed set of elements, by the elements' own equality and hash.
template <class T>
using VxElementSet = std::unordered_set<T, VxElementHash<T>, VxElementEqual<T>>;

// The elements of `items` as a hashed set, made outside any lock. Like the locked call, it
// answers the failure (nullopt) when an element's equality or hash raises in the platform's
// form; any other failure travels on.
template <class T>
std::optional<VxElementSet<T>> vxElementSetOf(const std::vector<T>& items) {
  try {
    return VxElementSet<T>(items.begin(), items.end());
  } catch (const platform::Exception&) {
    return std::nullopt;
  }
}

// The description text of one element, as componentsJoinedByString: joins them.
template <class T>
std::string vxElementText(const T& v) {
  return VxElementTraits<T>::asValue(v).stringValue();
}

// ---------------------------------------------------------------------------------------
// Snapshots.

// An immutable copy of a collection's elements, shared by whoever holds it.
template <class T>
using VxSnapshot = std::shared_ptr<const std::vector<T>>;

// Iterator of a for-each loop over a locked collection: it holds the snapshot taken when
// the loop began, so the loop never sees the live collection. The end is
// std::default_sentinel.
template <class T>
class VxSnapshotIterator {
 public:
  using value_type = T;
  using difference_type = std::ptrdiff_t;

  VxSnapshotIterator() = default;
  explicit VxSnapshotIterator(VxSnapshot<T> items) : items_(std::move(items)) {}

  const T& operator*() const { return (*items_)[index_]; }
  const T* operator->() const { return &(*items_)[index_]; }
  VxSnapshotIterator& operator++() {
    ++index_;
    return *this;
  }
  VxSnapshotIterator operator++(int) {
    VxSnapshotIterator old = *this;
    ++index_;
    return old;
  }
  friend bool operator==(const VxSnapshotIterator& it, std::default_sentinel_t) {
    return !it.items_ || it.index_ >= it.items_->size();
  }

 private:
  VxSnapshot<T> items_;
  size_t index_ = 0;
};

// The platform's enumerator over a snapshot, forward or backward. Not thread-safe itself;
// the collection it came from may change freely meanwhile.
//
//   auto e = array->reverseObjectEnumerator();
//   while (auto x = e.nextObject()) use(x);
template <class T>
class VxEnumerator {
 public:
  using Traits = VxElementTraits<T>;
  VxEnumerator(VxSnapshot<T> items, bool reverse) : items_(std::move(items)), reverse_(reverse) {}

  // The next element, or nil after the last.
  typename Traits::Answer nextObject() {
    if (!items_ || next_ >= items_->size()) return Traits::nil();
    size_t i = reverse_ ? items_->size() - 1 - next_ : next_;
    ++next_;
    return Traits::answer((*items_)[i]);
  }
  // The elements not yet enumerated, in enumeration order; the enumerator is used up.
  std::vector<T> allObjects() {
    std::vector<T> rest;
    if (!items_) return rest;
    for (; next_ < items_->size(); ++next_) rest.push_back((*items_)[reverse_ ? items_->size() - 1 - next_ : next_]);
    return rest;
  }

 private:
  VxSnapshot<T> items_;
  bool reverse_;
  size_t next_ = 0;
};

// ---------------------------------------------------------------------------------------
// The locked call: takes `lock`, runs `body`, releases the lock on every path. A failure
// in the platform's exception form is caught while the lock is held and `failure` is
// answered instead; any other failure travels on to the caller after the lock is free.
// Every body is a lambda marked REQUIRES(m_spinlock), which the analysis checks; that the
// call holds the lock around it is the one step it takes on trust (a lambda's requirement
// cannot be matched with the lock passed in).
template <class R, class F>
R vxLocked(platform::SpinLock& lock, R failure, F&& body) NO_THREAD_SAFETY_ANALYSIS {
  platform::MutexLock guard(lock);
  try {
    return body();
  } catch (const platform::Exception&) {
    return failure;
  }
}

template <class F>
void vxLockedVoid(platform::SpinLock& lock, F&& body) NO_THREAD_SAFETY_ANALYSIS {
  platform::MutexLock guard(lock);
  try {
    body();
  } catch (const platform::Exception&) {
  }
}

// Base of the three locked collections: the spin lock and the locked call over it.
class VxLockedCollectionBase : public platform::Object {
 protected:
  template <class R, class F>
  R locked(R failure, F&& body) const {
    return vxLocked(m_spinlock, std::move(failure), std::forward<F>(body));
  }
  template <class F>
  void lockedVoid(F&& body) const {
    vxLockedVoid(m_spinlock, std::forward<F>(body));
  }

  mutable platform::SpinLock m_spinlock;
};

// Per-element operations over a snapshot (no lock is held while elements run).
// Calls `add` with each element's non-nil value of the getter `key`, in order.
template <class T, class Add>
void vxValuesForKey(const std::vector<T>& items, std::string_view key, Add add) {
  for (const T& e : items) {
    platform::Value v = VxElementTraits<T>::valueForKey(e, key);
    if (!v.isNil()) add(std::move(v));
  }
}
// Sends the setter of `key` with `value` to every element that has one.
template <class T>
void vxSetValueForKeyOnEach(const std::vector<T>& items, const platform::Value& value, std::string_view key) {
  for (const T& e : items) VxElementTraits<T>::setValueForKey(e, value, key);
}
// Performs `selector` with `args` on every element that has it.
template <class T>
void vxPerformOnEach(const std::vector<T>& items, std::string_view selector, std::span<const platform::Value> args) {
  for (const T& e : items) VxElementTraits<T>::perform(e, selector, args);
}

// Sort functions of the collections: negative when a sorts before b, 0 when equal.
template <class T>
using VxSortFunction = int (*)(const T& a, const T& b, void* context);

// Turns a selector-like comparator (a member-function pointer such as &Value::compare, or
// any callable of two elements answering negative, 0 or positive) into a less-than.
template <class T, class Sel>
auto vxLessBySelector(Sel sel) {
  return [sel](const T& a, const T& b) { return std::invoke(sel, a, b) < 0; };
}

}  // namespace JVMB_QUILLA
