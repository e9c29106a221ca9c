#pragma once
// VxRidIndex: which rows hold a given value in a given field, from memory. For one field of
// one entity it keeps, for every value that occurs, the VxRidList of the ids of the rows
// holding it, keyed by the value's key text ("<*null*>" for nil, a number's text, a text
// itself: 5 and "5" share one list). The lists are stored in the entity's VxRidIndexEntity
// table and kept current by the entity's writes; dirty lists are stored when the database
// is saved. Other parts derive indexes from it (overriding loadIndex, saveIndex and
// removeFromIndex) and use the dictionary and the lock directly.
//
// Threading: the dictionary is a locked dictionary; the index lock serialises the changes
// of the lists and the storing of a list (it is held while a list is handed to the write
// path, so it is a mutex, not a spin lock).
//
//   auto idx = entity->ridIndexForFieldName("projectUuid");
//   auto ids = idx->indexForValue(Value("AbC..."));

#include <cstdint>
#include <mutex>
#include <string>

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
  // Key text -> VxRidList; nil until loadIndex.
  const Ref<VxRidIndexLists>& indexesByValue() const { return _indexesByValue; }
  bool allowsDuplicateIds() const { return _allowsDuplicateIds; }
  void setAllowsDuplicateIds(bool yes) { _allowsDuplicateIds = yes; }

  std::string convertValueToIndexKey(const Value& value) const;
  Value valueForModel(const VxModel* model) const;
  uint64_t idForModel(const VxModel* model) const;
  // The index's own list under the value's key, or nil.
  Ref<VxRidList> indexForValue(const Value& value) const;
  Ref<VxRidList> indexForValueCreateIfMissing(const Value& value, bool create);
  // Marks the list dirty and stores it (nil removes the key).
  void setIndexForValue(Ref<VxRidList> list, const Value& value);
  void dropIndexForValue(const Value& value);
  bool isEmpty() const;

  void addToIndex(const VxModel* model);
  void addToIndexForIdForValue(uint64_t modelId, const Value& value);
  void updateIndexForIdForValue(uint64_t modelId, const Value& value);
  void updateIndexForValue(const VxModel* model, const Value& newValue);
  virtual void removeFromIndex(const VxModel* model);
  void removeRidFromIndex(uint64_t modelId);
  void removeRidsFromIndex(VxRidList* ids);
  void andRids(VxRidList* ids);
  void copyFromIndex(VxRidIndex* other);
  virtual void loadIndex();
  virtual void saveIndex();
  void forceSaveIndex();
  std::string description() const override;

 protected:
  std::mutex _spinlock;   // the index lock (a mutex: held while a list goes to the write path)
  std::string _indexName;
  std::string _returnsIdColumn;
  Ref<VxRidIndexEntity> _indexEntity;
  Ref<VxValueSelector> _returnIdSelector;   // nil for "modelId"
  Ref<VxValueSelector> _valueSelector;
  Ref<VxRidIndexLists> _indexesByValue;
  bool _allowsDuplicateIds = false;
};

}  // namespace JVMB_QUILLA
