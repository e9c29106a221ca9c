#pragma once
// VxLockedSet<T>: a mutable set that many threads may use at once, with a cached snapshot.
//
// One plain inner set, one spin lock and a cached array of the members: allObjects makes
// the array once and hands out the same one until the set changes (every change drops it
// under the lock before it touches the set). A member is handed out as a reference of its
// own taken under the lock; member() is how callers share one instance of equal values.
// Loops and enumerators run over the snapshot. A failure inside an operation leaves the
// lock free and answers nil, 0 or NO.
//
// Operations that take another locked collection (by Ref; nil counts as empty) copy it
// first, under its own lock, and then take this one's lock: no thread ever holds two
// collections' locks at once, and a collection may be combined with itself.
//
// Threading: every member may be called from any thread. The lock is not re-entrant:
// element code called while it is held (equality and hash) must not use the same set.
// Descriptions and per-element calls run over the snapshot after the lock is released.
//
//   auto names = VxLockedSet<std::string>::set();
//   names->addObject("a");
//   std::optional<std::string> shared = names->member("a");

#include <initializer_list>
#include <unordered_set>

#include "sql/VxLockedArray.h"
#include "sql/VxLockedCollection.h"

namespace JVMB_QUILLA {

template <class T>
class VxLockedSet : public VxLockedCollectionBase {
 public:
  using Traits = VxElementTraits<T>;
  using Answer = typename Traits::Answer;
  using Set = VxElementSet<T>;

  // --- Construction. The set... factories answer a new Ref.

  VxLockedSet() = default;
  explicit VxLockedSet(size_t capacity) { m_set.reserve(capacity); }
  explicit VxLockedSet(const Set& set, bool copyItems = false) {
    if (!copyItems) {
      m_set = set;
      return;
    }
    for (const T& e : set) m_set.insert(Traits::copyItem(e));
  }
  explicit VxLockedSet(const std::vector<T>& array) { insertAll(array); }
  // The first `count` elements at `objects` (none when `objects` is null).
  explicit VxLockedSet(const T* objects, size_t count) {
    if (objects) insertAll(std::span<const T>(objects, count));
  }
  // The elements up to the first nil.
  explicit VxLockedSet(std::initializer_list<T> objects) {
    for (const T& o : objects) {
      if (Traits::isNil(o)) break;
      m_set.insert(o);
    }
  }

  static platform::Ref<VxLockedSet> set() { return platform::makeRef<VxLockedSet>(); }
  static platform::Ref<VxLockedSet> setWithCapacity(size_t capacity) {
    return platform::makeRef<VxLockedSet>(capacity);
  }
  static platform::Ref<VxLockedSet> setWithSet(const Set& set) { return platform::makeRef<VxLockedSet>(set); }
  static platform::Ref<VxLockedSet> setWithArray(const std::vector<T>& array) {
    return platform::makeRef<VxLockedSet>(array);
  }
  // A set of `object`; empty when it is nil.
  static platform::Ref<VxLockedSet> setWithObject(const T& object) {
    auto s = set();
    s->addObject(object);
    return s;
  }
  static platform::Ref<VxLockedSet> setWithObjects(std::initializer_list<T> objects) {
    return platform::Ref<VxLockedSet>(new VxLockedSet(objects));
  }
  static platform::Ref<VxLockedSet> setWithObjectsCount(const T* objects, size_t count) {
    return platform::makeRef<VxLockedSet>(objects, count);
  }

  // A copy is always a new locked, mutable set, made from the snapshot.
  platform::Ref<VxLockedSet> copy() const { return setWithArray(*allObjects()); }
  platform::Ref<VxLockedSet> mutableCopy() const { return copy(); }

  // --- Reading.

  size_t count() const {
    return locked(size_t{0}, [&]() REQUIRES(m_spinlock) { return m_set.size(); });
  }
  // The member equal to `object`, or nil.
  Answer member(const T& object) const {
    return locked(Traits::nil(), [&]() REQUIRES(m_spinlock) {
      auto it = m_set.find(object);
      return it == m_set.end() ? Traits::nil() : Traits::answer(*it);
    });
  }
  bool containsObject(const T& object) const {
    return locked(false, [&]() REQUIRES(m_spinlock) { return m_set.count(object) > 0; });
  }
  // Some member, or nil when empty.
  Answer anyObject() const {
    return locked(Traits::nil(), [&]() REQUIRES(m_spinlock) {
      return m_set.empty() ? Traits::nil() : Traits::answer(*m_set.begin());
    });
  }
  bool isSubsetOfSet(const Set& other) const {
    return locked(false, [&]() REQUIRES(m_spinlock) { return subset(m_set, other); });
  }
  bool isSubsetOfSet(const platform::Ref<VxLockedSet>& other) const {
    if (other.get() == this) return true;
    return isSubsetOfSet(plainSetOf(other));
  }
  bool isEqualToSet(const Set& other) const {
    return locked(false, [&]() REQUIRES(m_spinlock) { return m_set.size() == other.size() && subset(m_set, other); });
  }
  // NO for nil.
  bool isEqualToSet(const platform::Ref<VxLockedSet>& other) const {
    if (!other) return false;
    if (other.get() == this) return true;
    return isEqualToSet(other->plainSet());
  }
  bool intersectsSet(const Set& other) const {
    return locked(false, [&]() REQUIRES(m_spinlock) {
      for (const T& e : other)
        if (m_set.count(e)) return true;
      return false;
    });
  }
  bool intersectsSet(const platform::Ref<VxLockedSet>& other) const {
    if (other.get() == this) return count() > 0;
    return intersectsSet(plainSetOf(other));
  }
  // The snapshot: an array of the members, cached until the next change, so two calls
  // without a change in between answer the same array.
  VxSnapshot<T> allObjects() const {
    platform::MutexLock guard(m_spinlock);
    return lockedAllObjects();
  }
  // A plain copy of the members.
  Set plainSet() const {
    VxSnapshot<T> items = allObjects();
    return Set(items->begin(), items->end());
  }

  // --- Descriptions (over the snapshot).

  std::string description() const override { return descriptionWithLocale(platform::Value()); }
  // Numbers and texts have no locale-dependent form here, so `locale` changes nothing.
  std::string descriptionWithLocale(const platform::Value& /*locale*/) const {
    platform::ValueSet values;
    VxSnapshot<T> items = allObjects();
    for (const T& e : *items) values.insert(Traits::asValue(e));
    return vxDescribeValue(platform::Value::set(std::move(values)), 0);
  }

  // --- Changing. Each drops the snapshot first; removed members are released after the
  // lock is free.

  // A nil object is ignored.
  void addObject(const T& object) {
    if (Traits::isNil(object)) return;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      mutate();
      m_set.insert(object);
    });
  }
  // A nil object is ignored.
  void removeObject(const T& object) {
    if (Traits::isNil(object)) return;
    typename Set::node_type removed;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      mutate();
      removed = m_set.extract(object);
    });
  }
  // An empty array is ignored.
  void addObjectsFromArray(const std::vector<T>& array) {
    if (array.empty()) return;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      mutate();
      insertAll(array);
    });
  }
  void addObjectsFromArray(const platform::Ref<VxLockedArray<T>>& array) {
    if (array) addObjectsFromArray(*array->snapshot());
  }
  void unionSet(const Set& other) {
    lockedVoid([&]() REQUIRES(m_spinlock) {
      mutate();
      m_set.insert(other.begin(), other.end());
    });
  }
  void unionSet(const platform::Ref<VxLockedSet>& other) {
    if (other.get() != this) unionSet(plainSetOf(other));
  }
  void minusSet(const Set& other) {
    std::vector<typename Set::node_type> removed;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      mutate();
      for (const T& e : other) {
        auto node = m_set.extract(e);
        if (!node.empty()) removed.push_back(std::move(node));
      }
    });
  }
  void minusSet(const platform::Ref<VxLockedSet>& other) {
    if (other.get() == this)
      removeAllObjects();
    else
      minusSet(plainSetOf(other));
  }
  void intersectSet(const Set& other) {
    std::vector<typename Set::node_type> removed;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      mutate();
      for (auto it = m_set.begin(); it != m_set.end();) {
        auto next = std::next(it);
        if (!other.count(*it)) removed.push_back(m_set.extract(it));
        it = next;
      }
    });
  }
  void intersectSet(const platform::Ref<VxLockedSet>& other) {
    if (other.get() != this) intersectSet(plainSetOf(other));
  }
  void setSet(const Set& other) {
    Set removed;
    VxSnapshot<T> dropped;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      Set members = other;
      dropped = std::move(m_cachedAllObjects);
      removed.swap(m_set);
      m_set.swap(members);
    });
  }
  void setSet(const platform::Ref<VxLockedSet>& other) {
    if (other.get() != this) setSet(plainSetOf(other));
  }
  void removeAllObjects() {
    Set removed;
    VxSnapshot<T> dropped;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      dropped = std::move(m_cachedAllObjects);
      removed.swap(m_set);
    });
  }

  // --- Iteration over the snapshot.

  VxEnumerator<T> objectEnumerator() const { return VxEnumerator<T>(allObjects(), false); }
  // for (const T& e : *set): over the snapshot taken when the loop begins.
  VxSnapshotIterator<T> begin() const { return VxSnapshotIterator<T>(allObjects()); }
  std::default_sentinel_t end() const { return std::default_sentinel; }

  // --- Per-element operations (the lock is free while members run).

  // The set of the non-nil values of the members' getter `key`.
  platform::ValueSet valueForKey(std::string_view key) const {
    platform::ValueSet out;
    vxValuesForKey(*allObjects(), key, [&](platform::Value v) { out.insert(std::move(v)); });
    return out;
  }
  void setValueForKey(const platform::Value& value, std::string_view key) const {
    vxSetValueForKeyOnEach(*allObjects(), value, key);
  }
  void makeObjectsPerformSelector(std::string_view selector) const { vxPerformOnEach(*allObjects(), selector, {}); }
  void makeObjectsPerformSelectorWithObject(std::string_view selector, const platform::Value& object) const {
    platform::Value args[] = {object};
    vxPerformOnEach(*allObjects(), selector, args);
  }

 private:
  // The snapshot, made and cached when absent.
  VxSnapshot<T> lockedAllObjects() const REQUIRES(m_spinlock) {
    if (!m_cachedAllObjects) m_cachedAllObjects = std::make_shared<const std::vector<T>>(m_set.begin(), m_set.end());
    return m_cachedAllObjects;
  }
  // Drops the snapshot; called before every change of m_set. The snapshot holds only
  // members of m_set, so dropping it releases no element.
  void mutate() REQUIRES(m_spinlock) { m_cachedAllObjects.reset(); }

  static Set plainSetOf(const platform::Ref<VxLockedSet>& set) { return set ? set->plainSet() : Set(); }

  template <class Range>
  void insertAll(const Range& items) REQUIRES(m_spinlock) {
    for (const T& e : items)
      if (!Traits::isNil(e)) m_set.insert(e);
  }
  static bool subset(const Set& a, const Set& b) {
    for (const T& e : a)
      if (!b.count(e)) return false;
    return true;
  }

  Set m_set GUARDED_BY(m_spinlock);
  mutable VxSnapshot<T> m_cachedAllObjects GUARDED_BY(m_spinlock);  // members of m_set
};

extern template class VxLockedSet<platform::Value>;
extern template class VxLockedSet<platform::Ref<platform::Object>>;
extern template class VxLockedSet<std::string>;
extern template class VxLockedSet<int64_t>;

}  // namespace JVMB_QUILLA
