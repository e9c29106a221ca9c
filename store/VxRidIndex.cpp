// Row-id indexes: lists of ids keyed by a field value.
#include "store/VxRidIndex.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "sql/VxLockedDictionary.h"
#include "sql/VxValueSelector.h"
#include "store/VxModel.h"
#include "store/VxRidIndexEntity.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

// Files row ids under the text of a field value and answers which ids share a value. A value is
// turned into its key text before _spinlock is taken; under the lock the key's list is then found
// or made and changed, or copied for a reader. loadIndex must run first: until it installs a
// dictionary, changes do nothing and lookups find no list. Changes touch memory only, and
// saveIndex later carries the dirty lists to the entity, with _saveLock held from the copying to
// the write.
QUILLAN_DEFINE_CLASS(VxRidIndex, platform::Object, nullptr, nullptr)

namespace {

// The target of a value selector: a Ref made from the model, which its caller holds.
Ref<platform::Object> targetOf(const VxModel* model) { return Ref<platform::Object>(const_cast<VxModel*>(model)); }

}  // namespace

// ----- creation -------------------------------------------------------------------------

VxRidIndex::VxRidIndex(std::string indexName, std::string returnsIdColumn, Ref<VxRidIndexEntity> indexEntity)
    : _indexName(std::move(indexName)),
      _returnsIdColumn(std::move(returnsIdColumn)),
      _indexEntity(std::move(indexEntity)) {
  // Read once, here. Without an entity the flag stays false, so an update first clears the id from
  // the other lists.
  if (_indexEntity) _allowsDuplicateIds = _indexEntity->allowsDuplicateIds();
  _valueSelector = platform::makeRef<VxValueSelector>(_indexName);
  // A missing selector is the sign for idForModel to call modelId() directly.
  if (_returnsIdColumn != VxModelId) _returnIdSelector = platform::makeRef<VxValueSelector>(_returnsIdColumn);
}

VxRidIndex::VxRidIndex(std::string indexName, Ref<VxRidIndexEntity> indexEntity)
    : VxRidIndex(std::move(indexName), VxModelId, std::move(indexEntity)) {}

VxRidIndex::~VxRidIndex() = default;

Ref<VxRidIndexLists> VxRidIndex::indexesByValue() const {
  {
    platform::MutexLock g(_spinlock);
    // Keeps "not loaded" (nil) apart from "loaded but without keys" (an empty dictionary). The
    // block then gives up the lock, because snapshotOfLists takes it itself.
    if (!_indexesByValue) return nullptr;
  }
  auto copies = VxRidIndexLists::dictionary();
  for (auto& [key, list] : snapshotOfLists()) copies->setObjectForKey(list, key);
  return copies;
}

// ----- keys and lookups -----------------------------------------------------------------

std::string VxRidIndex::convertValueToIndexKey(const Value& value) const {
  if (value.isNilOrNull()) return kRidIndexNullValue;
  return value.stringValue();
}

Value VxRidIndex::valueForModel(const VxModel* model) const {
  if (!model || !_valueSelector) return Value();
  return _valueSelector->valueFromTarget(targetOf(model));
}

uint64_t VxRidIndex::idForModel(const VxModel* model) const {
  if (!model) return 0;
  if (!_returnIdSelector) return model->modelId();
  return _returnIdSelector->valueFromTarget(targetOf(model)).unsignedLongLongValue();
}

Ref<VxRidList> VxRidIndex::listForKeyLocked(const std::string& key) const {
  return _indexesByValue ? _indexesByValue->objectForKey(key) : nullptr;
}

Ref<VxRidList> VxRidIndex::listForKeyCreatingLocked(const std::string& key) {
  if (!_indexesByValue) return nullptr;
  Ref<VxRidList> list = _indexesByValue->objectForKey(key);
  if (list) return list;
  list = platform::makeRef<VxRidList>();
  // Dirty from the start, so that the next saveIndex looks at the list: with ids it is written,
  // and if still empty its key is dropped again.
  list->setIsDirty(true);
  _indexesByValue->setObjectForKey(list, key);
  return list;
}

void VxRidIndex::clearRidFromAllLocked(uint64_t modelId) {
  if (!_indexesByValue) return;
  // Nothing records which keys an id is filed under, so the lists are all visited; the cost grows
  // with the number of distinct values.
  for (const Ref<VxRidList>& list : _indexesByValue->allValues()) list->clearRid(modelId);
}

void VxRidIndex::replaceListsDeletingStoredRows(Ref<VxRidIndexLists> lists) {
  if (!lists) return;
  // saveIndex passes over clean lists, and the stored rows are deleted below, so a list left clean
  // here would have no row afterwards. No index lock is needed yet, as the lists are not
  // installed.
  for (const Ref<VxRidList>& list : lists->allValues()) list->setIsDirty(true);
  platform::MutexLock save(_saveLock);
  {
    platform::MutexLock g(_spinlock);
    _indexesByValue = std::move(lists);
  }
  if (_indexEntity) _indexEntity->deleteForIndexName(_indexName);
}

Ref<VxRidList> VxRidIndex::indexForValue(const Value& value) const {
  std::string key = convertValueToIndexKey(value);
  platform::MutexLock g(_spinlock);
  Ref<VxRidList> list = listForKeyLocked(key);
  return list ? list->copy() : nullptr;
}

Ref<VxRidList> VxRidIndex::indexForValueCreateIfMissing(const Value& value, bool create) {
  std::string key = convertValueToIndexKey(value);
  platform::MutexLock g(_spinlock);
  if (!create) {
    Ref<VxRidList> list = listForKeyLocked(key);
    return list ? list->copy() : nullptr;
  }
  if (!_indexesByValue) {
    auto list = platform::makeRef<VxRidList>();
    list->setIsDirty(true);
    return list;
  }
  return listForKeyCreatingLocked(key);
}

void VxRidIndex::setIndexForValue(Ref<VxRidList> list, const Value& value) {
  std::string key = convertValueToIndexKey(value);
  platform::MutexLock g(_spinlock);
  if (!_indexesByValue) return;
  if (!list) {
    // Only the key in memory goes. saveIndex walks the keys still present, so it will not delete
    // this key's row; dropIndexForValue does both.
    _indexesByValue->removeObjectForKey(key);
    return;
  }
  list->setIsDirty(true);
  _indexesByValue->setObjectForKey(list, key);
}

void VxRidIndex::dropIndexForValue(const Value& value) {
  std::string key = convertValueToIndexKey(value);
  // Held over both steps: a save that had already copied this list could otherwise write it after
  // the delete and bring the row back.
  platform::MutexLock save(_saveLock);
  {
    platform::MutexLock g(_spinlock);
    if (_indexesByValue) _indexesByValue->removeObjectForKey(key);
  }
  if (_indexEntity) _indexEntity->deleteForIndexNameValue(_indexName, key);
}

bool VxRidIndex::isEmpty() const {
  platform::MutexLock g(_spinlock);
  return !_indexesByValue || _indexesByValue->count() == 0;
}

std::map<std::string, Ref<VxRidList>> VxRidIndex::snapshotOfLists() const {
  std::map<std::string, Ref<VxRidList>> lists;
  platform::MutexLock g(_spinlock);
  if (!_indexesByValue) return lists;
  for (const auto& [key, list] : _indexesByValue->plainDictionary()) lists.emplace(key, list->copy());
  return lists;
}

// ----- changes --------------------------------------------------------------------------

void VxRidIndex::addToIndex(const VxModel* model) {
  if (!model) return;
  addToIndexForIdForValue(idForModel(model), valueForModel(model));
}

void VxRidIndex::addToIndexForIdForValue(uint64_t modelId, const Value& value) {
  std::string key = convertValueToIndexKey(value);
  platform::MutexLock g(_spinlock);
  // Other lists are left alone, so an id already filed under another value is then in both. Use an
  // update method to move an id.
  if (Ref<VxRidList> list = listForKeyCreatingLocked(key)) list->setRid(modelId);
}

void VxRidIndex::updateIndexForIdForValue(uint64_t modelId, const Value& value) {
  std::string key = convertValueToIndexKey(value);
  platform::MutexLock g(_spinlock);
  // Clearing must come before setting, since the target list is among those cleared. With id 7
  // moving from "A" to "B", 7 leaves both lists and is then set in "B".
  if (!_allowsDuplicateIds) clearRidFromAllLocked(modelId);
  if (Ref<VxRidList> list = listForKeyCreatingLocked(key)) list->setRid(modelId);
}

void VxRidIndex::updateIndexForValue(const VxModel* model, const Value& newValue) {
  if (!model) return;
  // The model's getters take its own lock: read them before the index lock.
  uint64_t modelId = idForModel(model);
  // The old key comes from the model as it is now, so call this before the model takes the new
  // value if the id is to be moved directly from its old list.
  std::string oldKey = convertValueToIndexKey(valueForModel(model));
  std::string newKey = convertValueToIndexKey(newValue);
  platform::MutexLock g(_spinlock);
  Ref<VxRidList> oldList = listForKeyLocked(oldKey);
  Ref<VxRidList> newList = listForKeyCreatingLocked(newKey);
  // The model already has the new value, so its current key does not tell where a stale entry may
  // be. Unless duplicates are allowed, the id is therefore cleared everywhere before it is set
  // again.
  if (oldList && oldList == newList) {
    if (!_allowsDuplicateIds) clearRidFromAllLocked(modelId);
    newList->setRid(modelId);
    return;
  }
  if (oldList) oldList->clearRid(modelId);
  if (newList) newList->setRid(modelId);
}

void VxRidIndex::removeFromIndex(const VxModel* model) {
  if (!model) return;
  uint64_t modelId = idForModel(model);
  // The model must still hold the value it was indexed under; after a change of value the id would
  // be looked for in the wrong list and stay in the old one.
  std::string key = convertValueToIndexKey(valueForModel(model));
  platform::MutexLock g(_spinlock);
  if (Ref<VxRidList> list = listForKeyLocked(key)) list->clearRid(modelId);
}

void VxRidIndex::removeRidFromIndex(uint64_t modelId) {
  platform::MutexLock g(_spinlock);
  clearRidFromAllLocked(modelId);
}

void VxRidIndex::removeRidsFromIndex(VxRidList* ids) {
  if (!ids) return;
  platform::MutexLock g(_spinlock);
  if (!_indexesByValue) return;
  // A copy, so that one of this index's own lists can be the argument.
  Ref<VxRidList> removed = ids->copy();
  for (const Ref<VxRidList>& list : _indexesByValue->allValues()) list->diffRids(removed.get());
}

void VxRidIndex::andRids(VxRidList* ids) {
  platform::MutexLock g(_spinlock);
  if (!_indexesByValue) return;
  // One copy serves the whole pass, so the ids to keep stay fixed even when the argument is one of
  // the lists being changed.
  Ref<VxRidList> kept = ids ? ids->copy() : nullptr;
  for (const Ref<VxRidList>& list : _indexesByValue->allValues()) list->andRids(kept.get());
}

void VxRidIndex::copyFromIndex(VxRidIndex* other) {
  if (!other || other == this) return;
  // Copies taken under the other index's lock; the two locks are never held together.
  std::map<std::string, Ref<VxRidList>> lists = other->snapshotOfLists();
  platform::MutexLock g(_spinlock);
  if (!_indexesByValue) return;
  for (auto& [key, list] : lists) {
    if (Ref<VxRidList> mine = _indexesByValue->objectForKey(key)) {
      mine->orRids(list.get());
    } else {
      // The snapshot already made this a private copy, so it can be stored as it is. It is new to
      // this index and must be dirty for saveIndex to write it.
      list->setIsDirty(true);
      _indexesByValue->setObjectForKey(list, key);
    }
  }
}

// ----- storage --------------------------------------------------------------------------

void VxRidIndex::loadIndex() {
  platform::MutexLock save(_saveLock);
  Ref<VxRidIndexLists> lists = _indexEntity ? _indexEntity->ridIndexesByValueForIndexName(_indexName) : nullptr;
  // An empty dictionary, not nil, marks the index as loaded, so that later changes take effect.
  if (!lists) lists = VxRidIndexLists::dictionary();
  platform::MutexLock g(_spinlock);
  _indexesByValue = std::move(lists);
}

void VxRidIndex::saveIndex() {
  platform::MutexLock save(_saveLock);
  Ref<VxRidIndexLists> lists;
  {
    platform::MutexLock g(_spinlock);
    // This shares the dictionary itself, not a copy, so removing a key below also removes it from
    // the index.
    lists = _indexesByValue;
  }
  if (!lists) return;
  // The keys are a snapshot: one added during the loop waits for the next save, and one removed
  // meanwhile gives no list and is skipped.
  for (const std::string& key : lists->allKeys()) {
    // Under the index lock the list is tested, and either dropped with its key or marked
    // clean and copied; no change can come in between. The write runs outside the lock.
    Ref<VxRidList> stored;
    {
      platform::MutexLock g(_spinlock);
      Ref<VxRidList> list = lists->objectForKey(key);
      if (!list || !list->isDirty()) continue;
      if (list->count() == 0) {
        lists->removeObjectForKey(key);
      } else {
        // Cleared together with the copy and not after the write, which would wipe out a dirty
        // mark set while the write was running.
        list->setIsDirty(false);
        stored = list->copy();
      }
    }
    if (!_indexEntity) continue;
    // Clean lists never get here, so no copy means the key was just dropped. With dirty "A" {3,
    // 9}, dirty "B" {} and clean "C", "A" is written, the row of "B" is deleted and "C" is
    // untouched.
    if (stored) {
      _indexEntity->updateRidIndexIndexNameValue(stored.get(), _indexName, key);
    } else {
      _indexEntity->deleteForIndexNameValue(_indexName, key);
    }
  }
}

void VxRidIndex::forceSaveIndex() {
  {
    // The lock must be released before saveIndex, which takes _saveLock first and then this one.
    platform::MutexLock g(_spinlock);
    if (_indexesByValue)
      for (const Ref<VxRidList>& list : _indexesByValue->allValues()) list->setIsDirty(true);
  }
  saveIndex();
}

std::string VxRidIndex::description() const {
  std::string text;
  text.reserve(400);
  char address[32];
  std::snprintf(address, sizeof address, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
  text += getClass()->name() + "<" + address + ">: Index for " + _indexName + " (returning " + _returnsIdColumn +
          ") in table " + (_indexEntity ? _indexEntity->tableName() : std::string()) + "\n";
  // Works on copies, so the text is built without holding the index lock; the map gives the keys
  // in sorted order. Before loadIndex only the heading line appears.
  for (const auto& [key, list] : snapshotOfLists())
    text += "Index Key: " + key + " with contents: " + list->description();
  return text;
}

}  // namespace JVMB_QUILLA
