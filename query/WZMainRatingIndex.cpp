// The main-rating lists of the versions.
#include "query/WZMainRatingIndex.h"

#include "platform/Class.h"
#include "sql/VxLockedDictionary.h"
#include "store/VxModel.h"
#include "store/VxRidIndexEntity.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::VxRidList;
using platform::makeRef;
using platform::Ref;

QUILLAN_DEFINE_CLASS(WZMainRatingIndex, JVMB_QUILLA::VxRidIndex, nullptr, nullptr)

const std::array<std::string, 7>& WZMainRatingIndex::ratingKeys() {
  // A rating's key sits at index rating + 1, an offset the lookups and setMainRatingForModelId
  // count on, so the order here must not change.
  static const std::array<std::string, 7> keys{"all", ">=0", ">=1", ">=2", ">=3", ">=4", "=5"};
  return keys;
}

WZMainRatingIndex::WZMainRatingIndex(std::string indexName, Ref<JVMB_QUILLA::VxRidIndexEntity> indexEntity)
    : VxRidIndex(std::move(indexName), std::move(indexEntity)) {}

WZMainRatingIndex::~WZMainRatingIndex() = default;

bool WZMainRatingIndex::isLoaded() const {
  platform::MutexLock g(_spinlock);
  return _indexesByValue != nullptr;
}

Ref<VxRidList> WZMainRatingIndex::indexForRatingOrMore(int64_t rating) const {
  // The bounds check comes before the array access: -1 maps to slot 0 and 5 to slot 6, the last
  // one. For example, rating 3 reads slot 4, ">=3".
  if (rating < -1 || rating > 5) return nullptr;
  platform::MutexLock g(_spinlock);
  Ref<VxRidList> list = listForKeyLocked(ratingKeys()[static_cast<size_t>(rating + 1)]);
  return list ? list->copy() : nullptr;
}

void WZMainRatingIndex::addModelId(uint64_t modelId) {
  platform::MutexLock g(_spinlock);
  if (Ref<VxRidList> all = listForKeyCreatingLocked(ratingKeys()[0])) {
    // Only an id that was not yet set makes the list dirty, so adding the same id twice causes no
    // extra write.
    if (all->setRid(modelId)) all->setIsDirty(true);
  }
}

bool WZMainRatingIndex::setMainRatingForModelId(int64_t rating, uint64_t modelId) {
  platform::MutexLock g(_spinlock);
  Ref<VxRidList> all = listForKeyLocked(ratingKeys()[0]);
  // Being in "all" is the precondition for the level lists, which keeps each of them a subset of
  // it. An id has to go through addModelId first.
  if (!all || !all->isSet(modelId)) return false;
  bool changed = false;
  // Rating 3 sets the id in levels 0 to 3 and clears it from 4 and 5. Rating -1 clears all six
  // levels and leaves the id in "all". Handling every level in one pass under the lock keeps the
  // lists nested for readers.
  for (int64_t level = 0; level <= 5; ++level) {
    Ref<VxRidList> list = listForKeyCreatingLocked(ratingKeys()[static_cast<size_t>(level + 1)]);
    bool bitChanged = rating >= level ? list->setRid(modelId) : list->clearRid(modelId);
    if (bitChanged) {
      list->setIsDirty(true);
      changed = true;
    }
  }
  return changed;
}

void WZMainRatingIndex::setIndexForKey(const VxRidList* list, const std::string& key) {
  Ref<VxRidList> stored = list ? list->copy() : makeRef<VxRidList>();
  stored->setIsDirty(true);
  platform::MutexLock g(_spinlock);
  if (_indexesByValue) _indexesByValue->setObjectForKey(stored, key);
}

void WZMainRatingIndex::loadIndex() {
  VxRidIndex::loadIndex();
  for (const std::string& key : ratingKeys()) {
    // The lock covers only the test, because setIndexForKey takes the same lock itself.
    bool missing;
    {
      platform::MutexLock g(_spinlock);
      missing = !listForKeyLocked(key);
    }
    if (missing) setIndexForKey(nullptr, key);
  }
}

void WZMainRatingIndex::saveIndex() {
  // Held for the whole save, so two saves cannot interleave and put an older copy of a list over a
  // newer one.
  platform::MutexLock save(_saveLock);
  Ref<JVMB_QUILLA::VxRidIndexLists> lists;
  {
    platform::MutexLock g(_spinlock);
    lists = _indexesByValue;
  }
  if (!lists) return;
  for (const std::string& key : lists->allKeys()) {
    // Tested, marked clean and copied under the index lock; written outside it.
    Ref<VxRidList> stored;
    {
      platform::MutexLock g(_spinlock);
      Ref<VxRidList> list = lists->objectForKey(key);
      if (!list || !list->isDirty()) continue;
      // The flag is cleared before the write, so a change made while the copy is being written
      // marks the list dirty again and the next save picks it up.
      list->setIsDirty(false);
      stored = list->copy();
    }
    if (_indexEntity) _indexEntity->updateRidIndexIndexNameValue(stored.get(), _indexName, key);
  }
}

void WZMainRatingIndex::removeFromIndex(const JVMB_QUILLA::VxModel* model) {
  if (model) removeRidFromIndex(model->modelId());
}

bool WZMainRatingIndex::isDirty() const {
  platform::MutexLock g(_spinlock);
  if (!_indexesByValue) return false;
  for (const std::string& key : _indexesByValue->allKeys()) {
    Ref<VxRidList> list = _indexesByValue->objectForKey(key);
    if (list && list->isDirty()) return true;
  }
  return false;
}

}  // namespace QZN
