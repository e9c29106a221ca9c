#pragma once
// VxRelationshipCache: for a one-to-many relation between two tables, which foreign keys
// belong to each key (the versions of a master, the keywords of a version). It runs no SQL:
// its users ask it first, go to the database for keys it does not know, and hand the answer
// back. A key is not cached, known empty (no foreign keys), or cached (its set).
//
// Threading: no lock of its own; each container is a locked collection, so every single
// read or change is safe from any thread. Operations that look at one container and then
// change the other are not atomic as a whole: callers that share a cache serialise them.
//
//   VxRelationshipCache c("masterId", "modelId");
//   if (!c.foreignKeysForKey(7)) c.cacheForeignKeysForKey(idsFromSql, 7);

#include <cstdint>
#include <string>

#include "platform/Object.h"
#include "platform/Value.h"

namespace JVMB_QUILLA {

template <class K, class V>
class VxLockedDictionary;
template <class T>
class VxLockedSet;
class VxRidList;

using VxForeignKeySet = VxLockedSet<platform::Value>;

class VxRelationshipCache : public platform::Object {
  QUILLAN_CLASS
 public:
  using Value = platform::Value;
  template <class T>
  using Ref = platform::Ref<T>;

  // initForPrimaryKeyColumn:foreignKeyColumn:.
  VxRelationshipCache(std::string keyColumn, std::string foreignKeyColumn);
  ~VxRelationshipCache() override;

  const std::string& keyColumn() const { return _keyColumn; }
  const std::string& foreignKeyColumn() const { return _foreignKeyColumn; }
  // The key's cached set itself (live; copy before changing it), the one shared empty set
  // for a known-empty key (never to be changed), nil for a key that is not cached.
  Ref<VxForeignKeySet> foreignKeysForKey(const Value& key) const;
  // The union of the cached keys' sets; keys not cached are added to *notCached when given.
  // `keys`: an array or set, or a VxRidList held in the Value.
  platform::ValueSet foreignKeysForPrimaryKeysNotCached(const Value& keys, platform::ValueSet* notCached) const;
  bool hasCacheForKey(const Value& key) const;
  platform::ValueSet allCachedKeys() const;
  uint64_t count() const;
  // A non-empty set is cached (as a copy); a nil or empty set marks the key known empty.
  void cacheForeignKeysForKey(const Value& foreignKeys, const Value& key);
  void cacheForeignKeyDictionary(const Value& dictionary);
  void addForeignKeyForKey(const Value& foreignKey, const Value& key);
  void addForeignKeysForKey(const Value& foreignKeys, const Value& key);
  void removeForeignKeyForKey(const Value& foreignKey, const Value& key);
  void removeForeignKeysForKey(const Value& foreignKeys, const Value& key);
  void clearForeignKeyCacheForKey(const Value& key);
  void clearForeignKeyCacheForKeys(const Value& keys);
  void clearForeignKeyCacheForKeyList(VxRidList* keys);
  void clear();
  std::string description() const override;

  // The one shared immutable empty set of every known-empty key.
  static const Ref<VxForeignKeySet>& sharedEmptySet();

 private:
  std::string _keyColumn;
  std::string _foreignKeyColumn;
  Ref<VxForeignKeySet> _knownEmpty;
  Ref<VxLockedDictionary<platform::Value, Ref<VxForeignKeySet>>> _foreignKeysForKey;
};

}  // namespace JVMB_QUILLA
