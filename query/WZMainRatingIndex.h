#pragma once
// WZMainRatingIndex: the version lists by main rating, a row-id index named "mainRating" on
// the version table's row-id-index table. It keeps exactly seven lists: "all" (every
// non-original version added), ">=0" ... ">=4" (rated k or more) and "=5" (rated 5). Every
// list is a subset of "all" and the level lists are nested. Unlike a field index it always
// keeps its seven rows: an empty list is stored as such.
//
// Threading: as VxRidIndex: every change and every lookup of a list runs under the index
// lock; readers get copies.
//
//   auto ratings = makeRef<WZMainRatingIndex>(WZVersionMainRating, versions->ridIndexEntity());
//   ratings->loadIndex();
//   ratings->addModelId(42);
//   ratings->setMainRatingForModelId(3, 42);   // YES: 42 joins ">=0" to ">=3"

#include <array>
#include <cstdint>
#include <string>

#include "store/VxRidIndex.h"

namespace QZN {

class WZMainRatingIndex : public JVMB_QUILLA::VxRidIndex {
  QUILLAN_CLASS
 public:
  using VxRidList = JVMB_QUILLA::VxRidList;

  // The keys, in the order of the ratings -1 ("all") to 5 ("=5").
  static const std::array<std::string, 7>& ratingKeys();

  // initWithIndexName:forIndexEntity: (id column "modelId"; the entity may be nil: then the
  // lists live in memory only).
  WZMainRatingIndex(std::string indexName, Ref<JVMB_QUILLA::VxRidIndexEntity> indexEntity);
  ~WZMainRatingIndex() override;

  // YES once the dictionary of lists exists (after loadIndex).
  bool isLoaded() const EXCLUDES(_spinlock);
  // A copy of the list of rating -1 ("all") to 5 ("=5"); nil outside -1..5 or before load.
  Ref<VxRidList> indexForRatingOrMore(int64_t rating) const EXCLUDES(_spinlock);

  // Copies of the seven lists (nil before load).
  Ref<VxRidList> allModelIds() const { return indexForRatingOrMore(-1); }
  Ref<VxRidList> index0OrMore() const { return indexForRatingOrMore(0); }
  Ref<VxRidList> index1OrMore() const { return indexForRatingOrMore(1); }
  Ref<VxRidList> index2OrMore() const { return indexForRatingOrMore(2); }
  Ref<VxRidList> index3OrMore() const { return indexForRatingOrMore(3); }
  Ref<VxRidList> index4OrMore() const { return indexForRatingOrMore(4); }
  Ref<VxRidList> index5() const { return indexForRatingOrMore(5); }
  // Each stores a copy of the list (see setIndexForKey).
  void setAllModelIds(const VxRidList* list) { setIndexForKey(list, ratingKeys()[0]); }
  void setIndex0OrMore(const VxRidList* list) { setIndexForKey(list, ratingKeys()[1]); }
  void setIndex1OrMore(const VxRidList* list) { setIndexForKey(list, ratingKeys()[2]); }
  void setIndex2OrMore(const VxRidList* list) { setIndexForKey(list, ratingKeys()[3]); }
  void setIndex3OrMore(const VxRidList* list) { setIndexForKey(list, ratingKeys()[4]); }
  void setIndex4OrMore(const VxRidList* list) { setIndexForKey(list, ratingKeys()[5]); }
  void setIndex5(const VxRidList* list) { setIndexForKey(list, ratingKeys()[6]); }

  // Sets the id in "all" (nothing before load).
  void addModelId(uint64_t modelId) EXCLUDES(_spinlock);
  // For an id in "all": sets it in each level list it reaches and clears it from the
  // others; YES when a list changed. NO, changing nothing, for an id not in "all".
  bool setMainRatingForModelId(int64_t rating, uint64_t modelId) EXCLUDES(_spinlock);
  // Stores a copy of the list (a new empty list for nil) under the key, marked dirty
  // (nothing before load).
  void setIndexForKey(const VxRidList* list, const std::string& key) EXCLUDES(_spinlock);

  // The stored lists, then an empty dirty list under each of the seven keys without one.
  void loadIndex() override EXCLUDES(_saveLock, _spinlock);
  // Writes every dirty list, empty ones included, and marks it clean. Nothing is written
  // without an index entity or on a read-only file.
  void saveIndex() override EXCLUDES(_saveLock, _spinlock);
  // Clears the model's id from every list.
  void removeFromIndex(const JVMB_QUILLA::VxModel* model) override EXCLUDES(_spinlock);
  // YES when any list is dirty.
  bool isDirty() const EXCLUDES(_spinlock);
};

}  // namespace QZN
