#pragma once
// VxRidIndex: which rows hold a given value in a given field, from memory. For one field of
// one entity it keeps, for every value that occurs, the VxRidList of the ids of the rows
// holding it, keyed by the value's key text ("<*null*>" for nil, a number's text, a text
// itself: 5 and "5" share one list). The lists are stored in the entity's VxRidIndexEntity
// table and kept current by the entity's writes; dirty lists are stored when the database
// is saved. Other parts derive indexes from it (overriding loadIndex, saveIndex and
// removeFromIndex) and use the dictionary and the lock directly.
//
// Threading: any thread may use an index. The dictionary is a locked dictionary; the index
// lock (`_spinlock`, a mutex) is taken around every lookup of a list, every change of a list
// and every change of the dictionary's keys, so that a list is never changed or dropped
// between finding it and using it. It is never held while SQL runs: saveIndex copies each
// dirty list under the lock and hands the copy to the write path under `_saveLock`, which
// keeps the saves of one index in order. The lock order is _saveLock, then the connection
// lock; _spinlock is innermost (apart from the dictionary's and a locked list's own locks).
//
// Readers may run while the index changes (filters on one thread, record writes on
// another): indexForValue() and indexesByValue() answer copies of the lists taken under the
// index lock, which the reader may combine and change freely (a copy shares its blocks
// until one side writes, so it is cheap). The index's own lists are reached only by the
// index's operations, indexForValueCreateIfMissing() (a writer's handle) and subclasses.
//
//   auto idx = entity->ridIndexForFieldName("projectUuid");
//   Ref<VxRidList> ids = idx->indexForValue(Value("AbC..."));   // nil when no row has it

#include <cstdint>
#include <map>
#include <string>

#include "platform/Locks.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace JVMB_QUILLA {

template <class K, class V>
class VxLockedDictionary;
class VxModel;
class VxRidIndexEntity;
class VxRidList;
class VxValueSelector;

// The key of nil values.
inline constexpr const char* kRidIndexNullValue = "<*null*>";
// Key text -> list of one index.
using VxRidIndexLists = VxLockedDictionary<std::string, platform::Ref<VxRidList>>;

class VxRidIndex : public platform::Object {
  QUILLAN_CLASS
 public:
  using Value = platform::Value;
  template <class T>
  using Ref = platform::Ref<T>;

  // initWithIndexName:returnsIdColumn:forIndexEntity:. The dictionary is made by loadIndex.
  VxRidIndex(std::string indexName, std::string returnsIdColumn, Ref<VxRidIndexEntity> indexEntity);
  // initWithIndexName:forIndexEntity: (the id column "modelId").
  VxRidIndex(std::string indexName, Ref<VxRidIndexEntity> indexEntity);
  ~VxRidIndex() override;

  const std::string& indexName() const { return _indexName; }
  void setIndexName(std::string name) { _indexName = std::move(name); }
  const std::string& returnsIdColumn() const { return _returnsIdColumn; }
  const Ref<VxRidIndexEntity>& indexEntity() const { return _indexEntity; }
  const Ref<VxValueSelector>& valueSelector() const { return _valueSelector; }
  const Ref<VxValueSelector>& returnIdSelector() const { return _returnIdSelector; }
  // Key text -> a copy of each list, taken under the index lock; nil until loadIndex.
  Ref<VxRidIndexLists> indexesByValue() const EXCLUDES(_spinlock);
  bool allowsDuplicateIds() const { return _allowsDuplicateIds; }
  void setAllowsDuplicateIds(bool yes) { _allowsDuplicateIds = yes; }

  // ----- Keys and lookups -----------------------------------------------------------------

  // "<*null*>" for nil (and the null value); a number's canonical text (5 -> "5", YES ->
  // "1"); a text itself; any other value its text form.
  std::string convertValueToIndexKey(const Value& value) const;
  // The value getter on the model (nil for a nil model or a getter it lacks).
  Value valueForModel(const VxModel* model) const;
  // The model's id, or the unsigned value of the return-id getter when there is one.
  uint64_t idForModel(const VxModel* model) const;
  // A copy of the list under the value's key, taken under the index lock, or nil.
  Ref<VxRidList> indexForValue(const Value& value) const EXCLUDES(_spinlock);
  // The same (the name callers use where the copy matters).
  Ref<VxRidList> snapshotForValue(const Value& value) const { return indexForValue(value); }
  // The index's own list under the value's key (changes to it change the index: hold the
  // index lock, or use only from the thread that owns the index); when absent and
  // `create`, a new empty list is stored with setIndexForValue and answered (before
  // loadIndex a new list that is not stored). Without `create`: as indexForValue.
  Ref<VxRidList> indexForValueCreateIfMissing(const Value& value, bool create) EXCLUDES(_spinlock);
  // Marks the list dirty and stores it under the value's key (nil removes the key).
  void setIndexForValue(Ref<VxRidList> list, const Value& value) EXCLUDES(_spinlock);
  // Removes the key and deletes its stored row.
  void dropIndexForValue(const Value& value) EXCLUDES(_saveLock, _spinlock);
  // YES when the dictionary has no key (also before loadIndex).
  bool isEmpty() const EXCLUDES(_spinlock);

  // ----- Changes ---------------------------------------------------------------------------

  // Nil: nothing; else addToIndexForIdForValue with the model's id and value.
  void addToIndex(const VxModel* model);
  // Sets the id in the value's list (made when missing).
  void addToIndexForIdForValue(uint64_t modelId, const Value& value) EXCLUDES(_spinlock);
  // Clears the id from every list (unless duplicates are allowed), then sets it in the
  // value's list.
  void updateIndexForIdForValue(uint64_t modelId, const Value& value) EXCLUDES(_spinlock);
  // Moves the model's id from the list of its current value to the new value's list (with
  // a target list that is the current one: as updateIndexForIdForValue).
  void updateIndexForValue(const VxModel* model, const Value& newValue) EXCLUDES(_spinlock);
  // Clears the model's id from the list of its current value.
  virtual void removeFromIndex(const VxModel* model) EXCLUDES(_spinlock);
  // Clears the id / the list's ids from every list.
  void removeRidFromIndex(uint64_t modelId) EXCLUDES(_spinlock);
  void removeRidsFromIndex(VxRidList* ids) EXCLUDES(_spinlock);
  // Keeps in every list only the ids of `ids` (nil empties every list); lists that become
  // empty stay until saved.
  void andRids(VxRidList* ids) EXCLUDES(_spinlock);
  // Merges the other index key by key (union into an existing list, a copy of a missing
  // one); nothing for the receiver itself.
  void copyFromIndex(VxRidIndex* other) EXCLUDES(_spinlock);

  // ----- Storage ---------------------------------------------------------------------------

  // The dictionary becomes the stored lists of the index, or an empty one when none was
  // read (unsaved changes are discarded).
  virtual void loadIndex() EXCLUDES(_saveLock, _spinlock);
  // Stores the dirty lists and marks them clean; a dirty list without ids leaves the
  // dictionary and its row is deleted. Read-only: nothing is written, the rest holds.
  virtual void saveIndex() EXCLUDES(_saveLock, _spinlock);
  // Marks every list dirty, then saveIndex.
  void forceSaveIndex() EXCLUDES(_saveLock, _spinlock);
  std::string description() const override;

 protected:
  friend class VxEntity;  // the repair installs the lists it rebuilt

  // Key text -> a copy of each list, taken under the index lock (empty before loadIndex).
  std::map<std::string, Ref<VxRidList>> snapshotOfLists() const EXCLUDES(_spinlock);
  // The list under `key`, or nil (also before loadIndex).
  Ref<VxRidList> listForKeyLocked(const std::string& key) const REQUIRES(_spinlock);
  // The list under `key`, made (dirty) and stored when missing; nil before loadIndex.
  Ref<VxRidList> listForKeyCreatingLocked(const std::string& key) REQUIRES(_spinlock);
  // Clears the id from every list.
  void clearRidFromAllLocked(uint64_t modelId) REQUIRES(_spinlock);
  // The dictionary becomes `lists` (rebuilt from the table), every list dirty, and the
  // index's stored rows are deleted; both under _saveLock, so that no save of the old
  // lists can land after the delete. forceSaveIndex then stores the new lists.
  void replaceListsDeletingStoredRows(Ref<VxRidIndexLists> lists) EXCLUDES(_saveLock, _spinlock);

  platform::Mutex _saveLock;                                    // serialises loading, saving, dropping and replacing
  mutable platform::Mutex _spinlock ACQUIRED_AFTER(_saveLock);  // the index lock: see the class comment
  std::string _indexName;
  std::string _returnsIdColumn;
  Ref<VxRidIndexEntity> _indexEntity;
  Ref<VxValueSelector> _returnIdSelector;  // nil for "modelId"
  Ref<VxValueSelector> _valueSelector;
  Ref<VxRidIndexLists> _indexesByValue GUARDED_BY(_spinlock);
  bool _allowsDuplicateIds = false;
};

}  // namespace JVMB_QUILLA
