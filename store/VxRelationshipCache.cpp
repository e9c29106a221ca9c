// The relationship cache of one one-to-many relation.
#include "store/VxRelationshipCache.h"

#include "platform/Class.h"

#include "sql/VxLockedDictionary.h"
#include "sql/VxLockedSet.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxRelationshipCache, platform::Object, nullptr, nullptr)

VxRelationshipCache::VxRelationshipCache(std::string keyColumn, std::string foreignKeyColumn)
    : _keyColumn(std::move(keyColumn)), _foreignKeyColumn(std::move(foreignKeyColumn)) {
  _knownEmpty = VxForeignKeySet::set();
  _foreignKeysForKey = VxLockedDictionary<Value, Ref<VxForeignKeySet>>::dictionary();
}
VxRelationshipCache::~VxRelationshipCache() = default;

const Ref<VxForeignKeySet>& VxRelationshipCache::sharedEmptySet() {
  static const Ref<VxForeignKeySet> empty = VxForeignKeySet::set();
  return empty;
}
Ref<VxForeignKeySet> VxRelationshipCache::foreignKeysForKey(const Value&) const { return nullptr; }  // TODO(relationship cache)
platform::ValueSet VxRelationshipCache::foreignKeysForPrimaryKeysNotCached(const Value&, platform::ValueSet*) const {
  return {};  // TODO(relationship cache)
}
bool VxRelationshipCache::hasCacheForKey(const Value&) const { return false; }  // TODO(relationship cache)
platform::ValueSet VxRelationshipCache::allCachedKeys() const { return {}; }  // TODO(relationship cache)
uint64_t VxRelationshipCache::count() const { return 0; }  // TODO(relationship cache)
void VxRelationshipCache::cacheForeignKeysForKey(const Value&, const Value&) {}  // TODO(relationship cache)
void VxRelationshipCache::cacheForeignKeyDictionary(const Value&) {}  // TODO(relationship cache)
void VxRelationshipCache::addForeignKeyForKey(const Value&, const Value&) {}  // TODO(relationship cache)
void VxRelationshipCache::addForeignKeysForKey(const Value&, const Value&) {}  // TODO(relationship cache)
void VxRelationshipCache::removeForeignKeyForKey(const Value&, const Value&) {}  // TODO(relationship cache)
void VxRelationshipCache::removeForeignKeysForKey(const Value&, const Value&) {}  // TODO(relationship cache)
void VxRelationshipCache::clearForeignKeyCacheForKey(const Value&) {}  // TODO(relationship cache)
void VxRelationshipCache::clearForeignKeyCacheForKeys(const Value&) {}  // TODO(relationship cache)
void VxRelationshipCache::clearForeignKeyCacheForKeyList(VxRidList*) {}  // TODO(relationship cache)
void VxRelationshipCache::clear() {}  // TODO(relationship cache)
std::string VxRelationshipCache::description() const { return {}; }  // TODO(relationship cache)

}  // namespace JVMB_QUILLA
