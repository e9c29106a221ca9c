#pragma once
// VxLockedDictionary<K, V>: a mutable dictionary that many threads may use at once.
//
// One plain inner dictionary and one spin lock: every operation takes the lock, performs
// the same operation on the inner dictionary and releases the lock, on every path. A value
// is handed out as a reference of its own taken under the lock, so a concurrent removal
// cannot destroy it under the caller. Loops run over a copy of the keys, enumerators over
// copies of the keys or values, all taken under the lock. A failure inside an operation
// leaves the lock free and answers nil, 0 or NO.
//
// Operations that take another locked collection (by Ref; nil counts as empty) copy it
// first, under its own lock, and then take this one's lock: no thread ever holds two
// collections' locks at once, and a collection may be combined with itself.
//
// Threading: every member may be called from any thread. The lock is not re-entrant:
// element code called while it is held (equality and hash of keys and values) must not
// use the same dictionary. Sorting, descriptions and file writes run over a copy after the
// lock is released.
//
//   auto cache = VxLockedDictionary<int64_t, Ref<VxModel>>::dictionary();
//   cache->setObjectForKey(model, 42);
//   Ref<VxModel> m = cache->objectForKey(42);   // stays valid after a concurrent removal

#include <algorithm>
#include <initializer_list>
#include <unordered_map>

#include "sql/VxLockedArray.h"
#include "sql/VxLockedCollection.h"

namespace JVMB_QUILLA {

template <class K, class V>
class VxLockedDictionary : public VxLockedCollectionBase {
 public:
  using KeyTraits = VxElementTraits<K>;
  using ValueTraits = VxElementTraits<V>;
  using Answer = typename ValueTraits::Answer;
  using Map = std::unordered_map<K, V, VxElementHash<K>, VxElementEqual<K>>;

  // --- Construction. The create and dictionary... factories answer a new Ref.

  VxLockedDictionary() = default;
  explicit VxLockedDictionary(size_t capacity) { m_dictionary.reserve(capacity); }
  // With `copyItems`, the values are copies (the keys are shared: they are immutable).
  explicit VxLockedDictionary(const Map& dictionary, bool copyItems = false) : m_dictionary(dictionary) {
    if (copyItems)
      for (auto& [k, v] : m_dictionary) v = ValueTraits::copyItem(v);
  }
  // objects[i] under keys[i] for i below `count`; pairs with a nil member are skipped.
  explicit VxLockedDictionary(const V* objects, const K* keys, size_t count) {
    if (!objects || !keys) return;
    for (size_t i = 0; i < count; ++i)
      if (!ValueTraits::isNil(objects[i]) && !KeyTraits::isNil(keys[i]))
        m_dictionary.insert_or_assign(keys[i], objects[i]);
  }
  // Pairs of object and key, up to the first pair whose object or key is nil.
  explicit VxLockedDictionary(std::initializer_list<std::pair<V, K>> objectsAndKeys) {
    for (const auto& [object, key] : objectsAndKeys) {
      if (ValueTraits::isNil(object) || KeyTraits::isNil(key)) break;
      m_dictionary.insert_or_assign(key, object);
    }
  }
  // objects[i] under keys[i]; nil when the counts differ or a member is nil.
  [[nodiscard]] static platform::Ref<VxLockedDictionary> createWithObjectsForKeys(const std::vector<V>& objects,
                                                                                  const std::vector<K>& keys) {
    if (objects.size() != keys.size()) return nullptr;
    for (size_t i = 0; i < keys.size(); ++i)
      if (ValueTraits::isNil(objects[i]) || KeyTraits::isNil(keys[i])) return nullptr;
    return platform::makeRef<VxLockedDictionary>(objects.data(), keys.data(), keys.size());
  }
  // The dictionary of a property-list file whose root is a dictionary; nil when the file
  // cannot be read, is no dictionary, or holds a key that is no K or a value that is no V.
  [[nodiscard]] static platform::Ref<VxLockedDictionary> createWithContentsOfFile(const std::string& path) {
    return fromPropertyList(vxReadPropertyList(path));
  }
  [[nodiscard]] static platform::Ref<VxLockedDictionary> createWithContentsOfURL(const std::string& url) {
    return fromPropertyList(vxReadPropertyListFromURL(url));
  }

  static platform::Ref<VxLockedDictionary> dictionary() { return platform::makeRef<VxLockedDictionary>(); }
  static platform::Ref<VxLockedDictionary> dictionaryWithCapacity(size_t capacity) {
    return platform::makeRef<VxLockedDictionary>(capacity);
  }
  static platform::Ref<VxLockedDictionary> dictionaryWithDictionary(const Map& dictionary) {
    return platform::makeRef<VxLockedDictionary>(dictionary);
  }
  // A dictionary of the one pair, stored with setValueForKey (so a nil object gives an
  // empty dictionary).
  static platform::Ref<VxLockedDictionary> dictionaryWithObjectForKey(const V& object, const K& key) {
    auto d = dictionary();
    d->setValueForKey(object, key);
    return d;
  }
  static platform::Ref<VxLockedDictionary> dictionaryWithObjectsForKeys(const std::vector<V>& objects,
                                                                        const std::vector<K>& keys) {
    return createWithObjectsForKeys(objects, keys);
  }
  static platform::Ref<VxLockedDictionary> dictionaryWithObjectsForKeysCount(const V* objects, const K* keys,
                                                                             size_t count) {
    return platform::makeRef<VxLockedDictionary>(objects, keys, count);
  }
  static platform::Ref<VxLockedDictionary> dictionaryWithObjectsAndKeys(
      std::initializer_list<std::pair<V, K>> objectsAndKeys) {
    return platform::Ref<VxLockedDictionary>(new VxLockedDictionary(objectsAndKeys));
  }
  static platform::Ref<VxLockedDictionary> dictionaryWithContentsOfFile(const std::string& path) {
    return createWithContentsOfFile(path);
  }
  static platform::Ref<VxLockedDictionary> dictionaryWithContentsOfURL(const std::string& url) {
    return createWithContentsOfURL(url);
  }

  // A copy is always a new locked, mutable dictionary of the same entries.
  platform::Ref<VxLockedDictionary> copy() const { return dictionaryWithDictionary(plainDictionary()); }
  platform::Ref<VxLockedDictionary> mutableCopy() const { return copy(); }

  // --- Reading.

  size_t count() const {
    return locked(size_t{0}, [&]() REQUIRES(m_spinlock) { return m_dictionary.size(); });
  }
  // The value under `key`, or nil.
  Answer objectForKey(const K& key) const {
    return locked(ValueTraits::nil(), [&]() REQUIRES(m_spinlock) {
      auto it = m_dictionary.find(key);
      return it == m_dictionary.end() ? ValueTraits::nil() : ValueTraits::answer(it->second);
    });
  }
  Answer valueForKey(const K& key) const { return objectForKey(key); }
  std::vector<K> allKeys() const {
    return locked(std::vector<K>(), [&]() REQUIRES(m_spinlock) {
      std::vector<K> keys;
      keys.reserve(m_dictionary.size());
      for (const auto& [k, v] : m_dictionary) keys.push_back(k);
      return keys;
    });
  }
  std::vector<V> allValues() const {
    return locked(std::vector<V>(), [&]() REQUIRES(m_spinlock) {
      std::vector<V> values;
      values.reserve(m_dictionary.size());
      for (const auto& [k, v] : m_dictionary) values.push_back(v);
      return values;
    });
  }
  // The keys whose value equals `object`.
  std::vector<K> allKeysForObject(const V& object) const {
    return locked(std::vector<K>(), [&]() REQUIRES(m_spinlock) {
      std::vector<K> keys;
      for (const auto& [k, v] : m_dictionary)
        if (ValueTraits::equal(v, object)) keys.push_back(k);
      return keys;
    });
  }
  // The values under `keys`, `marker` for keys without one; nil when `marker` is nil.
  std::optional<std::vector<V>> objectsForKeysNotFoundMarker(const std::vector<K>& keys, const V& marker) const {
    return locked(std::optional<std::vector<V>>(), [&]() REQUIRES(m_spinlock) {
      if (ValueTraits::isNil(marker)) vxRaiseInvalid("nil marker");
      std::vector<V> values;
      values.reserve(keys.size());
      for (const K& key : keys) {
        auto it = m_dictionary.find(key);
        values.push_back(it == m_dictionary.end() ? marker : it->second);
      }
      return std::optional<std::vector<V>>(std::move(values));
    });
  }
  // The keys in the order of their values; `selector` as for VxLockedArray's sorts. Nil
  // when the comparator fails.
  template <class Sel>
  std::optional<std::vector<K>> keysSortedByValueUsingSelector(Sel selector) const {
    Map entries = plainDictionary();
    std::vector<std::pair<K, V>> pairs(entries.begin(), entries.end());
    auto less = vxLessBySelector<V>(selector);
    try {
      std::stable_sort(pairs.begin(), pairs.end(),
                       [&](const auto& a, const auto& b) { return less(a.second, b.second); });
    } catch (const platform::Exception&) {
      return std::nullopt;
    }
    std::vector<K> keys;
    keys.reserve(pairs.size());
    for (auto& p : pairs) keys.push_back(std::move(p.first));
    return keys;
  }
  bool isEqualToDictionary(const Map& other) const {
    return locked(false, [&]() REQUIRES(m_spinlock) {
      if (m_dictionary.size() != other.size()) return false;
      for (const auto& [k, v] : m_dictionary) {
        auto it = other.find(k);
        if (it == other.end() || !ValueTraits::equal(v, it->second)) return false;
      }
      return true;
    });
  }
  // NO for nil.
  bool isEqualToDictionary(const platform::Ref<VxLockedDictionary>& other) const {
    if (!other) return false;
    if (other.get() == this) return true;
    return isEqualToDictionary(other->plainDictionary());
  }
  // A plain copy of the entries, taken under the lock.
  Map plainDictionary() const {
    return locked(Map(), [&]() REQUIRES(m_spinlock) { return m_dictionary; });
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
  std::string descriptionInStringsFileFormat() const { return vxDescribeStringsFile(asValue()); }
  // Writes the dictionary as a property list; NO when it is not one or the write fails.
  [[nodiscard]] bool writeToFileAtomically(const std::string& path, bool atomically) const {
    return vxWritePropertyList(asValue(), path, atomically);
  }
  [[nodiscard]] bool writeToURLAtomically(const std::string& url, bool atomically) const {
    return vxWritePropertyListToURL(asValue(), url, atomically);
  }

  // --- Changing. A replaced or removed value is released after the lock is free.

  // Ignored when the object or the key is nil.
  void setObjectForKey(const V& object, const K& key) {
    if (ValueTraits::isNil(object) || KeyTraits::isNil(key)) return;
    std::optional<V> old;
    lockedVoid([&]() REQUIRES(m_spinlock) { store(object, key, old); });
  }
  // A nil object removes the key; a nil key changes nothing.
  void setValueForKey(const V& object, const K& key) {
    if (ValueTraits::isNil(object)) {
      removeObjectForKey(key);
      return;
    }
    std::optional<V> old;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      if (KeyTraits::isNil(key)) vxRaiseInvalid("nil key");
      store(object, key, old);
    });
  }
  // A nil key is ignored.
  void removeObjectForKey(const K& key) {
    if (KeyTraits::isNil(key)) return;
    typename Map::node_type removed;
    lockedVoid([&]() REQUIRES(m_spinlock) { removed = m_dictionary.extract(key); });
  }
  void removeObjectsForKeys(const std::vector<K>& keys) {
    std::vector<typename Map::node_type> removed;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      for (const K& key : keys) {
        auto node = m_dictionary.extract(key);
        if (!node.empty()) removed.push_back(std::move(node));
      }
    });
  }
  void removeObjectsForKeys(const platform::Ref<VxLockedArray<K>>& keys) {
    if (keys) removeObjectsForKeys(*keys->snapshot());
  }
  // Makes room for `count` entries in all, so that adding up to that many rehashes nothing.
  void reserveCapacity(size_t count) {
    lockedVoid([&]() REQUIRES(m_spinlock) { m_dictionary.reserve(count); });
  }
  void removeAllObjects() {
    Map removed;
    lockedVoid([&]() REQUIRES(m_spinlock) { removed.swap(m_dictionary); });
  }
  // An empty dictionary is ignored.
  void addEntriesFromDictionary(const Map& other) {
    if (other.empty()) return;
    std::vector<V> replaced;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      for (const auto& [k, v] : other) {
        auto [it, inserted] = m_dictionary.try_emplace(k, v);
        if (!inserted) {
          replaced.push_back(std::move(it->second));
          it->second = v;
        }
      }
    });
  }
  void addEntriesFromDictionary(const platform::Ref<VxLockedDictionary>& other) {
    if (!other || other.get() == this) return;  // nothing, or entries that are ours already
    addEntriesFromDictionary(other->plainDictionary());
  }
  void setDictionary(const Map& other) {
    Map removed;
    lockedVoid([&]() REQUIRES(m_spinlock) {
      Map entries = other;
      removed.swap(m_dictionary);
      m_dictionary.swap(entries);
    });
  }
  void setDictionary(const platform::Ref<VxLockedDictionary>& other) {
    if (other.get() != this) setDictionary(other ? other->plainDictionary() : Map());
  }

  // --- Iteration over copies taken under the lock.

  VxEnumerator<K> keyEnumerator() const {
    return VxEnumerator<K>(std::make_shared<const std::vector<K>>(allKeys()), false);
  }
  VxEnumerator<V> objectEnumerator() const {
    return VxEnumerator<V>(std::make_shared<const std::vector<V>>(allValues()), false);
  }
  // for (const K& key : *dictionary): over a copy of the keys taken when the loop begins.
  VxSnapshotIterator<K> begin() const {
    return VxSnapshotIterator<K>(std::make_shared<const std::vector<K>>(allKeys()));
  }
  std::default_sentinel_t end() const { return std::default_sentinel; }

 private:
  // Keeps a replaced value in `old`.
  void store(const V& object, const K& key, std::optional<V>& old) REQUIRES(m_spinlock) {
    auto [it, inserted] = m_dictionary.try_emplace(key, object);
    if (!inserted) {
      old = std::move(it->second);
      it->second = object;
    }
  }

  static platform::Ref<VxLockedDictionary> fromPropertyList(const platform::Value& root) {
    if (!root.isDictionary()) return nullptr;
    Map entries(root.count());
    for (const auto& [k, v] : root.dictionaryValue()) {
      std::optional<K> key = KeyTraits::fromValue(k);
      std::optional<V> value = ValueTraits::fromValue(v);
      if (!key || !value) return nullptr;
      entries.insert_or_assign(std::move(*key), std::move(*value));
    }
    return platform::makeRef<VxLockedDictionary>(entries);
  }
  platform::Value asValue() const {
    platform::ValueDictionary values;
    for (const auto& [k, v] : plainDictionary()) values.emplace(KeyTraits::asValue(k), ValueTraits::asValue(v));
    return platform::Value::dictionary(std::move(values));
  }

  Map m_dictionary GUARDED_BY(m_spinlock);
};

extern template class VxLockedDictionary<platform::Value, platform::Value>;
extern template class VxLockedDictionary<std::string, platform::Value>;
extern template class VxLockedDictionary<std::string, std::string>;
extern template class VxLockedDictionary<std::string, platform::Ref<platform::Object>>;
extern template class VxLockedDictionary<int64_t, platform::Ref<platform::Object>>;

}  // namespace JVMB_QUILLA
