// The relationship cache of one one-to-many relation.
#include "store/VxRelationshipCache.h"

#include <cstdio>

#include "platform/Class.h"
#include "sql/VxLockedDictionary.h"
#include "sql/VxLockedSet.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxRelationshipCache, platform::Object, nullptr, nullptr)

namespace {

// Calls `visit` with each element of a set or an array; other values have none.
template <class F>
void forEachMember(const Value& collection, F visit) {
  // A repeated array element is visited each time; the callers here only add to or remove from
  // collections that hold a value once, so repeats do no harm.
  if (const auto* set = collection.setIf()) {
    for (const auto& v : *set) visit(v);
  } else if (const auto* array = collection.arrayIf()) {
    for (const auto& v : *array) visit(v);
  }
}

}  // namespace

VxRelationshipCache::VxRelationshipCache(std::string keyColumn, std::string foreignKeyColumn)
    : _keyColumn(std::move(keyColumn)), _foreignKeyColumn(std::move(foreignKeyColumn)) {
  // Both containers live as long as the cache, so the methods use them without a nil test. Outside
  // a running change a key is in at most one of them.
  _knownEmpty = VxForeignKeySet::set();
  _foreignKeysForKey = VxLockedDictionary<Value, Ref<VxForeignKeySet>>::dictionary();
}

VxRelationshipCache::~VxRelationshipCache() = default;

const Ref<VxForeignKeySet>& VxRelationshipCache::sharedEmptySet() {
  static const Ref<VxForeignKeySet> empty = VxForeignKeySet::set();
  return empty;
}

Ref<VxForeignKeySet> VxRelationshipCache::foreignKeysForKey(const Value& key) const {
  if (key.isNil()) return nullptr;
  // The sets are asked first: a key on its way from known empty to cached is briefly in both
  // containers, and its set must win.
  if (Ref<VxForeignKeySet> set = _foreignKeysForKey->objectForKey(key)) return set;
  return _knownEmpty->containsObject(key) ? sharedEmptySet() : nullptr;
}

// With 1 cached as {10, 11}, 2 known empty and 3 not cached, asking for 1, 2 and 3 gives {10, 11}
// and adds 3 to notCached. Without notCached the caller cannot tell that the union is incomplete.
platform::ValueSet VxRelationshipCache::foreignKeysForPrimaryKeysNotCached(const Value& keys,
                                                                           platform::ValueSet* notCached) const {
  platform::ValueSet result;
  auto visit = [&](const Value& key) {
    if (Ref<VxForeignKeySet> set = _foreignKeysForKey->objectForKey(key)) {
      for (const auto& fk : *set->allObjects()) result.insert(fk);
    } else if (!_knownEmpty->containsObject(key) && notCached) {
      notCached->insert(key);
    }
  };
  // Ids from the list are wrapped as values, so they find the keys cached under equal values.
  if (Ref<VxRidList> ids = keys.objectAs<VxRidList>()) {
    result.reserve(ids->count());
    ids->forEachId([&](uint64_t id) {
      visit(Value(id));
      return true;
    });
  } else {
    result.reserve(keys.count());
    forEachMember(keys, visit);
  }
  return result;
}

bool VxRelationshipCache::hasCacheForKey(const Value& key) const {
  return _foreignKeysForKey->objectForKey(key) || _knownEmpty->containsObject(key);
}

platform::ValueSet VxRelationshipCache::allCachedKeys() const {
  platform::ValueSet keys;
  for (const auto& k : *_knownEmpty->allObjects()) keys.insert(k);
  for (const auto& k : _foreignKeysForKey->allKeys()) keys.insert(k);
  return keys;
}

// The sum counts no key twice while callers serialise changes; the two counts are read one after
// the other, so a change in between can show.
uint64_t VxRelationshipCache::count() const { return _knownEmpty->count() + _foreignKeysForKey->count(); }

void VxRelationshipCache::cacheForeignKeysForKey(const Value& foreignKeys, const Value& key) {
  if (key.isNil()) return;
  // The type is tested beside the count because forEachMember finds members only in sets and
  // arrays; a value of another type marks the key known empty.
  if (foreignKeys.count() > 0 && (foreignKeys.isSet() || foreignKeys.isArray())) {
    // The new set is filled before it is stored, so a reader never gets a half-filled one, and
    // holders of the replaced set keep its old contents.
    auto set = VxForeignKeySet::set();
    forEachMember(foreignKeys, [&](const Value& fk) { set->addObject(fk); });
    _foreignKeysForKey->setObjectForKey(set, key);
    _knownEmpty->removeObject(key);
  } else {
    _foreignKeysForKey->removeObjectForKey(key);
    _knownEmpty->addObject(key);
  }
}

void VxRelationshipCache::cacheForeignKeyDictionary(const Value& dictionary) {
  if (const auto* d = dictionary.dictionaryIf()) {
    // An entry with an empty collection marks its key known empty, just as a direct call would.
    for (const auto& [key, set] : *d) cacheForeignKeysForKey(set, key);
  }
}

void VxRelationshipCache::addForeignKeyForKey(const Value& foreignKey, const Value& key) {
  if (foreignKey.isNil() || key.isNil()) return;
  if (Ref<VxForeignKeySet> set = _foreignKeysForKey->objectForKey(key)) {
    set->addObject(foreignKey);
  } else if (_knownEmpty->containsObject(key)) {
    // Known empty is a complete answer, so one added foreign key gives a complete set of one. For
    // a key not cached, such a set would pass for the whole list.
    auto fresh = VxForeignKeySet::set();
    fresh->addObject(foreignKey);
    _foreignKeysForKey->setObjectForKey(fresh, key);
    _knownEmpty->removeObject(key);
  }
  // A key that is not cached stays not cached.
}

void VxRelationshipCache::addForeignKeysForKey(const Value& foreignKeys, const Value& key) {
  if (foreignKeys.isNil() || key.isNil()) return;
  Ref<VxForeignKeySet> set = _foreignKeysForKey->objectForKey(key);
  if (!set) {
    set = VxForeignKeySet::set();
    _foreignKeysForKey->setObjectForKey(set, key);
    _knownEmpty->removeObject(key);
  }
  forEachMember(foreignKeys, [&](const Value& fk) { set->addObject(fk); });
}

// After a removal: an emptied set is dropped and its key becomes known empty.
static void settleEmptied(const Ref<VxLockedDictionary<Value, Ref<VxForeignKeySet>>>& sets,
                          const Ref<VxForeignKeySet>& knownEmpty, const Ref<VxForeignKeySet>& set, const Value& key) {
  // With {10} cached, removing 10 leaves the key known empty, so the next lookup gets the shared
  // empty set and needs no query. Between the two steps the key briefly looks not cached.
  if (set->count() != 0) return;
  sets->removeObjectForKey(key);
  knownEmpty->addObject(key);
}

void VxRelationshipCache::removeForeignKeyForKey(const Value& foreignKey, const Value& key) {
  if (foreignKey.isNil() || key.isNil()) return;
  Ref<VxForeignKeySet> set = _foreignKeysForKey->objectForKey(key);
  if (!set) return;
  set->removeObject(foreignKey);
  settleEmptied(_foreignKeysForKey, _knownEmpty, set, key);
}

void VxRelationshipCache::removeForeignKeysForKey(const Value& foreignKeys, const Value& key) {
  if (foreignKeys.isNil() || key.isNil()) return;
  Ref<VxForeignKeySet> set = _foreignKeysForKey->objectForKey(key);
  if (!set) return;
  // All removals come before the single check, so the key changes state once at most.
  forEachMember(foreignKeys, [&](const Value& fk) { set->removeObject(fk); });
  settleEmptied(_foreignKeysForKey, _knownEmpty, set, key);
}

void VxRelationshipCache::clearForeignKeyCacheForKey(const Value& key) {
  if (key.isNil()) return;
  // Forgetting a key differs from caching an empty set: afterwards foreignKeysForKey answers nil,
  // which sends the caller to the database.
  _knownEmpty->removeObject(key);
  _foreignKeysForKey->removeObjectForKey(key);
}

void VxRelationshipCache::clearForeignKeyCacheForKeys(const Value& keys) {
  forEachMember(keys, [&](const Value& key) { clearForeignKeyCacheForKey(key); });
}

void VxRelationshipCache::clearForeignKeyCacheForKeyList(VxRidList* keys) {
  if (!keys) return;
  keys->forEachId([&](uint64_t id) {
    clearForeignKeyCacheForKey(Value(id));
    return true;
  });
}

void VxRelationshipCache::clear() {
  _knownEmpty->removeAllObjects();
  _foreignKeysForKey->removeAllObjects();
}

std::string VxRelationshipCache::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return std::string("VxRelationshipCache<") + address + "> for " + _keyColumn + " -> " + _foreignKeyColumn +
         ": (Known empty: " + _knownEmpty->description() + "\nCached: " + _foreignKeysForKey->description() + ")";
}

}  // namespace JVMB_QUILLA
