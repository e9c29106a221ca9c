#pragma once
// VxLockedArray<T>: a mutable array that many threads may use at once.
//
// One plain inner array and one spin lock: every operation takes the lock, performs the
// same operation on the inner array and releases the lock, on every path. Single elements
// are handed out as references of their own taken under the lock, so a concurrent removal
// cannot destroy them under the caller. Loops and enumerators run over a copy taken under
// the lock, so a loop body may read or change the same array. A failure inside an
// operation (an index or range outside the array, a nil argument, a platform exception from
// element code) leaves the lock free and answers nil, 0, NO or kVxNotFound; argument
// errors are found before anything changes.
//
// Operations that take another locked collection (by Ref; nil counts as empty) copy it
// first, under its own lock, and then take this one's lock: no thread ever holds two
// collections' locks at once, and a collection may be combined with itself.
//
// Threading: every member may be called from any thread. The lock is not re-entrant:
// element code called while it is held (equality, hash, comparators of sortUsing...) must
// not use the same array. Sorted copies, descriptions, file writes and per-element calls
// run over a copy after the lock is released.
//
//   auto names = VxLockedArray<std::string>::array();
//   names->addObject("a");
//   for (const std::string& n : *names) names->removeObject(n);  // visits each once

#include <algorithm>
#include <initializer_list>
#include <unordered_set>

#include "sql/VxLockedCollection.h"

namespace JVMB_QUILLA {

template <class T>
class VxLockedArray : public VxLockedCollectionBase {
 public:
  using Traits = VxElementTraits<T>;
  using Answer = typename Traits::Answer;
  using Array = std::vector<T>;

  // --- Construction. The create and array... factories answer a new Ref.

  VxLockedArray() = default;
  explicit VxLockedArray(size_t capacity) { m_array.reserve(capacity); }
  explicit VxLockedArray(const Array& array, bool copyItems = false) : m_array(array) {
    if (copyItems)
      for (T& e : m_array) e = Traits::copyItem(e);
  }
  // The first `count` elements at `objects` (none when `objects` is null).
  explicit VxLockedArray(const T* objects, size_t count) {
    if (objects) m_array.assign(objects, objects + count);
  }
  // The elements up to the first nil.
  explicit VxLockedArray(std::initializer_list<T> objects) {
    for (const T& o : objects) {
      if (Traits::isNil(o)) break;
      m_array.push_back(o);
    }
  }
  // The array of a property-list file whose root is an array; nil when the file cannot
  // be read, is no array, or holds an element that is no T.
  [[nodiscard]] static platform::Ref<VxLockedArray> createWithContentsOfFile(const std::string& path) {
    return fromPropertyList(vxReadPropertyList(path));
  }
  [[nodiscard]] static platform::Ref<VxLockedArray> createWithContentsOfURL(const std::string& url) {
    return fromPropertyList(vxReadPropertyListFromURL(url));
  }

  static platform::Ref<VxLockedArray> array() { return platform::makeRef<VxLockedArray>(); }
  static platform::Ref<VxLockedArray> arrayWithCapacity(size_t capacity) {
    return platform::makeRef<VxLockedArray>(capacity);
  }
  static platform::Ref<VxLockedArray> arrayWithArray(const Array& array) {
    return platform::makeRef<VxLockedArray>(array);
  }
  // An array of `object`; empty when it is nil.
  static platform::Ref<VxLockedArray> arrayWithObject(const T& object) {
    auto a = array();
    a->addObject(object);
    return a;
  }
  static platform::Ref<VxLockedArray> arrayWithObjects(std::initializer_list<T> objects) {
    return platform::Ref<VxLockedArray>(new VxLockedArray(objects));
  }
  static platform::Ref<VxLockedArray> arrayWithObjectsCount(const T* objects, size_t count) {
    return platform::makeRef<VxLockedArray>(objects, count);
  }
  static platform::Ref<VxLockedArray> arrayWithContentsOfFile(const std::string& path) {
    return createWithContentsOfFile(path);
  }
  static platform::Ref<VxLockedArray> arrayWithContentsOfURL(const std::string& url) {
    return createWithContentsOfURL(url);
  }

  // --- Reading.

  size_t count() const {
    return locked(size_t{0}, [&]() REQUIRES(m_spinlock) { return m_array.size(); });
  }
  // The element at `index`, or nil when the index is not below the count.
  Answer objectAtIndex(size_t index) const {
    return locked(Traits::nil(), [&]() REQUIRES(m_spinlock) {
      checkIndex(index);
      return Traits::answer(m_array[index]);
    });
  }
  // The last element, or nil when empty.
  Answer lastObject() const {
    return locked(Traits::nil(), [&]() REQUIRES(m_spinlock) {
      return m_array.empty() ? Traits::nil() : Traits::answer(m_array.back());
    });
  }
  bool containsObject(const T& object) const {
    return locked(false, [&]() REQUIRES(m_spinlock) { return findEqual(object, 0, m_array.size()) != kVxNotFound; });
  }
  // The lowest index of an element equal to `object`, or kVxNotFound.
  size_t indexOfObject(const T& object) const {
    return locked(kVxNotFound, [&]() REQUIRES(m_spinlock) { return findEqual(object, 0, m_array.size()); });
  }
  // The same within `range`; kVxNotFound also when the range passes the end.
  size_t indexOfObjectInRange(const T& object, VxRange range) const {
    return locked(kVxNotFound, [&]() REQUIRES(m_spinlock) {
      checkRange(range);
      return findEqual(object, range.location, range.location + range.length);
    });
  }
  // The lowest index of `object` itself, or kVxNotFound.
  size_t indexOfObjectIdenticalTo(const T& object) const {
    return locked(kVxNotFound, [&]() REQUIRES(m_spinlock) { return findIdentical(object, 0, m_array.size()); });
  }
  size_t indexOfObjectIdenticalToInRange(const T& object, VxRange range) const {
    return locked(kVxNotFound, [&]() REQUIRES(m_spinlock) {
      checkRange(range);
      return findIdentical(object, range.location, range.location + range.length);
    });
  }
  // The first element of this array that `other` contains, or nil.
  Answer firstObjectCommonWithArray(const Array& other) const {
    std::optional<VxElementSet<T>> in = vxElementSetOf(other);
    if (!in) return Traits::nil();
    return locked(Traits::nil(), [&]() REQUIRES(m_spinlock) {
      for (const T& e : m_array)
        if (in->count(e)) return Traits::answer(e);
      return Traits::nil();
    });
  }
  Answer firstObjectCommonWithArray(const platform::Ref<VxLockedArray>& other) const {
    return firstObjectCommonWithArray(*snapshotOf(other));
  }
  bool isEqualToArray(const Array& other) const {
    return locked(false, [&]() REQUIRES(m_spinlock) { return equalElements(m_array, other); });
  }
  // NO for nil.
  bool isEqualToArray(const platform::Ref<VxLockedArray>& other) const {
    if (!other) return false;
    if (other.get() == this) return true;
    return isEqualToArray(*other->snapshot());
  }
  // Copies every element into `out`; NO (nothing copied) when they do not all fit.
  bool getObjects(std::span<T> out) const {
    return locked(false, [&]() REQUIRES(m_spinlock) {
      if (m_array.size() > out.size()) vxRaiseRange("buffer too small");
      std::copy(m_array.begin(), m_array.end(), out.begin());
      return true;
    });
  }
  // Copies the elements of `range` into `out`; NO when the range passes the end or the
  // elements do not fit.
  bool getObjectsRange(std::span<T> out, VxRange range) const {
    return locked(false, [&]() REQUIRES(m_spinlock) {
      checkRange(range);
      if (range.length > out.size()) vxRaiseRange("buffer too small");
      auto first = m_array.begin() + static_cast<std::ptrdiff_t>(range.location);
      std::copy(first, first + static_cast<std::ptrdiff_t>(range.length), out.begin());
      return true;
    });
  }
  // The elements at `indexes`, or nil when one of them is not below the count.
  std::optional<Array> objectsAtIndexes(const VxIndexSet& indexes) const {
    return locked(std::optional<Array>(), [&]() REQUIRES(m_spinlock) {
      if (!indexes.empty() && *indexes.rbegin() >= m_array.size()) vxRaiseRange("index beyond end");
      Array out;
      out.reserve(indexes.size());
      for (size_t i : indexes) out.push_back(m_array[i]);
      return std::optional<Array>(std::move(out));
    });
  }
  std::optional<Array> subarrayWithRange(VxRange range) const {
    return locked(std::optional<Array>(), [&]() REQUIRES(m_spinlock) {
      checkRange(range);
      auto first = m_array.begin() + static_cast<std::ptrdiff_t>(range.location);
      return std::optional<Array>(Array(first, first + static_cast<std::ptrdiff_t>(range.length)));
    });
  }
  // A plain copy with `object` appended; nil when `object` is nil.
  std::optional<Array> arrayByAddingObject(const T& object) const {
    return locked(std::optional<Array>(), [&]() REQUIRES(m_spinlock) {
      if (Traits::isNil(object)) vxRaiseInvalid("nil object");
      Array out = m_array;
      out.push_back(object);
      return std::optional<Array>(std::move(out));
    });
  }
  Array arrayByAddingObjectsFromArray(const Array& other) const {
    return locked(Array(), [&]() REQUIRES(m_spinlock) {
      Array out;
      out.reserve(m_array.size() + other.size());
      out.insert(out.end(), m_array.begin(), m_array.end());
      out.insert(out.end(), other.begin(), other.end());
      return out;
    });
  }
  Array arrayByAddingObjectsFromArray(const platform::Ref<VxLockedArray>& other) const {
    return arrayByAddingObjectsFromArray(*snapshotOf(other));
  }
  // The elements' texts joined by `separator`; nil when element code fails.
  std::optional<std::string> componentsJoinedByString(std::string_view separator) const {
    VxSnapshot<T> items = snapshot();
    try {
      std::string out;
      for (size_t i = 0; i < items->size(); ++i) {
        if (i) out += separator;
        out += vxElementText((*items)[i]);
      }
      return out;
    } catch (const platform::Exception&) {
      return std::nullopt;
    }
  }

  // --- Sorting. A hint is opaque; the sorts accept it and need none. The sorted copies
  // sort after the lock is released; nil when the comparator fails.

  platform::Bytes sortedArrayHint() const {
    return locked(platform::Bytes(), [&]() REQUIRES(m_spinlock) {
      platform::Bytes hint;
      hint.reserve(m_array.size() * sizeof(uint64_t));
      for (const T& e : m_array) {
        uint64_t h = Traits::hash(e);
        for (int b = 0; b < 8; ++b) hint.push_back(static_cast<uint8_t>(h >> (8 * b)));
      }
      return hint;
    });
  }
  std::optional<Array> sortedArrayUsingFunctionContext(VxSortFunction<T> fn, void* context) const {
    if (!fn) return std::nullopt;
    return sortedCopy([fn, context](const T& a, const T& b) { return fn(a, b, context) < 0; });
  }
  std::optional<Array> sortedArrayUsingFunctionContextHint(VxSortFunction<T> fn, void* context,
                                                           const platform::Bytes& /*hint*/) const {
    return sortedArrayUsingFunctionContext(fn, context);
  }
  // `selector`: a member-function pointer of the elements (such as &Value::compare) or a
  // callable of two elements, answering negative, 0 or positive.
  template <class Sel>
  std::optional<Array> sortedArrayUsingSelector(Sel selector) const {
    return sortedCopy(vxLessBySelector<T>(selector));
  }

  // --- Descriptions and files (over a copy; the lock is free while they run).

  std::string description() const override { return descriptionWithLocaleIndent(platform::Value(), 0); }
  std::string descriptionWithLocale(const platform::Value& locale) const {
    return descriptionWithLocaleIndent(locale, 0);
  }
  // Numbers and texts have no locale-dependent form here, so `locale` changes nothing.
  std::string descriptionWithLocaleIndent(const platform::Value& /*locale*/, size_t level) const {
    return vxDescribeValue(asValue(), level);
  }
  // Writes the array as a property list; NO when it is not one (objects) or the write fails.
  [[nodiscard]] bool writeToFileAtomically(const std::string& path, bool atomically) const {
    return vxWritePropertyList(asValue(), path, atomically);
  }
  [[nodiscard]] bool writeToURLAtomically(const std::string& url, bool atomically) const {
    return vxWritePropertyListToURL(asValue(), url, atomically);
  }

  // --- Changing.

  // Appends `object`; a nil object is ignored.
  void addObject(const T& object) {
    if (Traits::isNil(object)) return;
    lockedVoid([&]() REQUIRES(m_spinlock) { m_array.push_back(object); });
  }
  // Inserts at `index`; nothing when `object` is nil or `index` is above the count.
  void insertObjectAtIndex(const T& object, size_t index) {
    if (Traits::isNil(object)) return;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      if (index > m_array.size()) vxRaiseRange("index beyond end");
      m_array.insert(m_array.begin() + static_cast<std::ptrdiff_t>(index), object);
    });
  }
  // Nothing on an empty array.
  void removeLastObject() {
    Array removed;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      if (m_array.empty()) vxRaiseRange("empty array");
      removed.push_back(std::move(m_array.back()));
      m_array.pop_back();
    });
  }
  void removeObjectAtIndex(size_t index) {
    Array removed;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      checkIndex(index);
      removed.push_back(std::move(m_array[index]));
      m_array.erase(m_array.begin() + static_cast<std::ptrdiff_t>(index));
    });
  }
  // A nil replacement is ignored.
  void replaceObjectAtIndexWithObject(size_t index, const T& object) {
    if (Traits::isNil(object)) return;
    Array removed;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      checkIndex(index);
      removed.push_back(std::move(m_array[index]));
      m_array[index] = object;
    });
  }
  // An empty array is ignored.
  void addObjectsFromArray(const Array& other) {
    if (other.empty()) return;
    lockedVoid([&]() REQUIRES(m_spinlock) { m_array.insert(m_array.end(), other.begin(), other.end()); });
  }
  void addObjectsFromArray(const platform::Ref<VxLockedArray>& other) { addObjectsFromArray(*snapshotOf(other)); }
  void exchangeObjectAtIndexWithObjectAtIndex(size_t a, size_t b) {
    lockedVoid([&]() REQUIRES(m_spinlock) {
      checkIndex(a);
      checkIndex(b);
      std::swap(m_array[a], m_array[b]);
    });
  }
  void removeAllObjects() {
    Array removed;
    lockedVoid([&]() REQUIRES(m_spinlock) { removed.swap(m_array); });
  }
  // Removes every element equal to `object`.
  void removeObject(const T& object) {
    Array removed;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      eraseIf(
          0, m_array.size(), [&](const T& e) { return Traits::equal(e, object); }, removed);
    });
  }
  void removeObjectInRange(const T& object, VxRange range) {
    Array removed;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      checkRange(range);
      eraseIf(
          range.location, range.location + range.length, [&](const T& e) { return Traits::equal(e, object); }, removed);
    });
  }
  // Removes every occurrence of `object` itself.
  void removeObjectIdenticalTo(const T& object) {
    Array removed;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      eraseIf(
          0, m_array.size(), [&](const T& e) { return Traits::identical(e, object); }, removed);
    });
  }
  void removeObjectIdenticalToInRange(const T& object, VxRange range) {
    Array removed;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      checkRange(range);
      eraseIf(
          range.location, range.location + range.length, [&](const T& e) { return Traits::identical(e, object); },
          removed);
    });
  }
  // Removes the elements at the `numIndices` indexes at `indices` (any order, repeats
  // allowed); nothing when one is not below the count.
  void removeObjectsFromIndicesNumIndices(const size_t* indices, size_t numIndices) {
    if (numIndices == 0) return;
    VxIndexSet set;
    if (indices) set.insert(indices, indices + numIndices);
    Array removed;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      if (!indices) vxRaiseInvalid("nil indices");
      removeAt(set, removed);
    });
  }
  // Removes every element equal to one of `other`.
  void removeObjectsInArray(const Array& other) {
    std::optional<VxElementSet<T>> out = vxElementSetOf(other);
    if (!out) return;
    Array removed;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      eraseIf(
          0, m_array.size(), [&](const T& e) { return out->count(e) > 0; }, removed);
    });
  }
  void removeObjectsInArray(const platform::Ref<VxLockedArray>& other) { removeObjectsInArray(*snapshotOf(other)); }
  void removeObjectsInRange(VxRange range) {
    Array removed;
    lockedVoid([&]() REQUIRES(m_spinlock) { replaceRange(range, m_array.end(), m_array.end(), removed); });
  }
  // Replaces the elements of `range` with those of `other`.
  void replaceObjectsInRangeWithObjectsFromArray(VxRange range, const Array& other) {
    Array removed;
    lockedVoid([&]() REQUIRES(m_spinlock) { replaceRange(range, other.begin(), other.end(), removed); });
  }
  void replaceObjectsInRangeWithObjectsFromArray(VxRange range, const platform::Ref<VxLockedArray>& other) {
    replaceObjectsInRangeWithObjectsFromArray(range, *snapshotOf(other));
  }
  // Replaces the elements of `range` with those of `otherRange` in `other`; nothing when
  // either range passes its array's end.
  void replaceObjectsInRangeWithObjectsFromArrayRange(VxRange range, const Array& other, VxRange otherRange) {
    Array removed;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      if (!vxRangeFits(otherRange, other.size())) vxRaiseRange("range beyond end");
      auto first = other.begin() + static_cast<std::ptrdiff_t>(otherRange.location);
      replaceRange(range, first, first + static_cast<std::ptrdiff_t>(otherRange.length), removed);
    });
  }
  void replaceObjectsInRangeWithObjectsFromArrayRange(VxRange range, const platform::Ref<VxLockedArray>& other,
                                                      VxRange otherRange) {
    replaceObjectsInRangeWithObjectsFromArrayRange(range, *snapshotOf(other), otherRange);
  }
  void setArray(const Array& other) {
    Array removed;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      Array items = other;
      removed.swap(m_array);
      m_array.swap(items);
    });
  }
  void setArray(const platform::Ref<VxLockedArray>& other) {
    if (other.get() != this) setArray(*snapshotOf(other));
  }
  // Sorts in place under the lock; the array is unchanged when the comparator fails.
  void sortUsingFunctionContext(VxSortFunction<T> fn, void* context) {
    if (!fn) return;
    sortInPlace([fn, context](const T& a, const T& b) { return fn(a, b, context) < 0; });
  }
  template <class Sel>
  void sortUsingSelector(Sel selector) {
    sortInPlace(vxLessBySelector<T>(selector));
  }
  // Inserts objects[i] at the i-th lowest of `indexes`, each index counted in the array as
  // it grows; nothing when the counts differ or an index lies beyond the end.
  void insertObjectsAtIndexes(const Array& objects, const VxIndexSet& indexes) {
    lockedVoid([&]() REQUIRES(m_spinlock) {
      if (objects.size() != indexes.size()) vxRaiseInvalid("counts differ");
      size_t i = 0;
      for (size_t index : indexes)
        if (index > m_array.size() + i++) vxRaiseRange("index beyond end");
      i = 0;
      for (size_t index : indexes) m_array.insert(m_array.begin() + static_cast<std::ptrdiff_t>(index), objects[i++]);
    });
  }
  void removeObjectsAtIndexes(const VxIndexSet& indexes) {
    Array removed;
    lockedVoid([&]() REQUIRES(m_spinlock) { removeAt(indexes, removed); });
  }
  // Replaces the element at the i-th lowest of `indexes` with objects[i].
  void replaceObjectsAtIndexesWithObjects(const VxIndexSet& indexes, const Array& objects) {
    Array removed;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      if (objects.size() != indexes.size()) vxRaiseInvalid("counts differ");
      if (!indexes.empty() && *indexes.rbegin() >= m_array.size()) vxRaiseRange("index beyond end");
      size_t i = 0;
      for (size_t index : indexes) {
        removed.push_back(std::move(m_array[index]));
        m_array[index] = objects[i++];
      }
    });
  }

  // --- Iteration over copies taken under the lock.

  // An immutable copy of the elements.
  VxSnapshot<T> snapshot() const {
    platform::MutexLock guard(m_spinlock);
    return std::make_shared<const Array>(m_array);
  }
  // The snapshot of `array`, or an empty one for nil.
  static VxSnapshot<T> snapshotOf(const platform::Ref<VxLockedArray>& array) {
    return array ? array->snapshot() : std::make_shared<const Array>();
  }
  VxEnumerator<T> objectEnumerator() const { return VxEnumerator<T>(snapshot(), false); }
  VxEnumerator<T> reverseObjectEnumerator() const { return VxEnumerator<T>(snapshot(), true); }
  // for (const T& e : *array): over a copy taken when the loop begins.
  VxSnapshotIterator<T> begin() const { return VxSnapshotIterator<T>(snapshot()); }
  std::default_sentinel_t end() const { return std::default_sentinel; }

  // --- Per-element operations (the lock is free while elements run).

  // The values of the elements' getter `key`, in order; elements answering nil are skipped.
  std::vector<platform::Value> valueForKey(std::string_view key) const {
    VxSnapshot<T> items = snapshot();
    std::vector<platform::Value> out;
    out.reserve(items->size());
    vxValuesForKey(*items, key, [&](platform::Value v) { out.push_back(std::move(v)); });
    return out;
  }
  // Sends the setter of `key` with `value` to every element that has one.
  void setValueForKey(const platform::Value& value, std::string_view key) const {
    vxSetValueForKeyOnEach(*snapshot(), value, key);
  }
  void makeObjectsPerformSelector(std::string_view selector) const { vxPerformOnEach(*snapshot(), selector, {}); }
  void makeObjectsPerformSelectorWithObject(std::string_view selector, const platform::Value& object) const {
    platform::Value args[] = {object};
    vxPerformOnEach(*snapshot(), selector, args);
  }

 private:
  static platform::Ref<VxLockedArray> fromPropertyList(const platform::Value& root) {
    if (!root.isArray()) return nullptr;
    Array items;
    items.reserve(root.count());
    for (const platform::Value& v : root.arrayValue()) {
      std::optional<T> e = Traits::fromValue(v);
      if (!e) return nullptr;
      items.push_back(std::move(*e));
    }
    return platform::makeRef<VxLockedArray>(items);
  }
  platform::Value asValue() const {
    platform::ValueArray values;
    VxSnapshot<T> items = snapshot();
    for (const T& e : *items) values.push_back(Traits::asValue(e));
    return platform::Value::array(std::move(values));
  }
  static bool equalElements(const Array& a, const Array& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), Traits::equal);
  }

  // The helpers below run with m_spinlock held.
  void checkIndex(size_t index) const REQUIRES(m_spinlock) {
    if (index >= m_array.size()) vxRaiseRange("index beyond end");
  }
  void checkRange(VxRange range) const REQUIRES(m_spinlock) {
    if (!vxRangeFits(range, m_array.size())) vxRaiseRange("range beyond end");
  }
  size_t findEqual(const T& object, size_t from, size_t to) const REQUIRES(m_spinlock) {
    for (size_t i = from; i < to; ++i)
      if (Traits::equal(m_array[i], object)) return i;
    return kVxNotFound;
  }
  size_t findIdentical(const T& object, size_t from, size_t to) const REQUIRES(m_spinlock) {
    for (size_t i = from; i < to; ++i)
      if (Traits::identical(m_array[i], object)) return i;
    return kVxNotFound;
  }
  // Moves the elements of [from, to) that `pred` holds for into `removed`, keeping the
  // order of the rest. A failure of `pred` leaves the array whole, less the elements
  // removed so far.
  template <class Pred>
  void eraseIf(size_t from, size_t to, Pred pred, Array& removed) REQUIRES(m_spinlock) {
    size_t out = from, i = from;
    try {
      for (; i < to; ++i) {
        if (pred(m_array[i])) {
          removed.push_back(std::move(m_array[i]));
          continue;
        }
        if (out != i) m_array[out] = std::move(m_array[i]);
        ++out;
      }
    } catch (...) {
      closeGap(out, i, to);
      throw;
    }
    closeGap(out, to, to);
  }
  // Moves [from, to) down to `out` and drops what is left between the moved part and `to`.
  void closeGap(size_t out, size_t from, size_t to) REQUIRES(m_spinlock) {
    for (size_t i = from; i < to; ++i, ++out)
      if (out != i) m_array[out] = std::move(m_array[i]);
    m_array.erase(m_array.begin() + static_cast<std::ptrdiff_t>(out),
                  m_array.begin() + static_cast<std::ptrdiff_t>(to));
  }
  void removeAt(const VxIndexSet& indexes, Array& removed) REQUIRES(m_spinlock) {
    if (!indexes.empty() && *indexes.rbegin() >= m_array.size()) vxRaiseRange("index beyond end");
    size_t out = 0;
    auto next = indexes.begin();
    for (size_t i = 0; i < m_array.size(); ++i) {
      if (next != indexes.end() && *next == i) {
        ++next;
        removed.push_back(std::move(m_array[i]));
        continue;
      }
      if (out != i) m_array[out] = std::move(m_array[i]);
      ++out;
    }
    m_array.resize(out);
  }
  // Replaces the elements of `range` with [first, last), moving the old ones to `removed`.
  template <class It>
  void replaceRange(VxRange range, It first, It last, Array& removed) REQUIRES(m_spinlock) {
    checkRange(range);
    auto at = m_array.begin() + static_cast<std::ptrdiff_t>(range.location);
    auto stop = at + static_cast<std::ptrdiff_t>(range.length);
    Array added(first, last);
    removed.insert(removed.end(), std::make_move_iterator(at), std::make_move_iterator(stop));
    at = m_array.erase(at, stop);
    m_array.insert(at, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  }
  template <class Less>
  std::optional<Array> sortedCopy(Less less) const {
    Array items = *snapshot();
    try {
      std::stable_sort(items.begin(), items.end(), less);
    } catch (const platform::Exception&) {
      return std::nullopt;
    }
    return items;
  }
  // Sorts a copy and puts it in place only when the sort completed, so a failing
  // comparator cannot lose elements.
  template <class Less>
  void sortInPlace(Less less) {
    Array old;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      Array items = m_array;
      std::stable_sort(items.begin(), items.end(), less);
      old.swap(m_array);
      m_array.swap(items);
    });
  }

  Array m_array GUARDED_BY(m_spinlock);
};

extern template class VxLockedArray<platform::Value>;
extern template class VxLockedArray<platform::Ref<platform::Object>>;
extern template class VxLockedArray<std::string>;
extern template class VxLockedArray<int64_t>;

}  // namespace JVMB_QUILLA
