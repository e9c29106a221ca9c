#pragma once
// WZRatingIndex: the library's in-memory answer to which versions have at least a given
// main rating and which have the placeholder master. Each library database owns one
// (through the WZRatingIndexAccess seam): made with the database, loaded by its open, saved
// before each save, dropped by its close.
//
// Two stored forms, by the library's schema minor version: from 92 on, the rows "mainRating"
// and "blankMasterVersions" of the version table's row-id-index table, kept live by a
// WZMainRatingIndex and a VxBoolRidIndex; below 92, admin-data blobs ("allVersionIds",
// "rl0OrMore" ... "rl5OrMore", "blankVersionIds"), decoded afresh on each request and never
// written. When the list of all versions is missing or empty the open rebuilds the lists
// from the version table in memory (written back only by a writable library's save).
//
// Readers answer copies: no reader can change the index.
//
// Threading: loadIndexes runs once, during the database's open, before other use; then the
// readers and writers may come from any thread (the two indexes' locks guard the lists).
//
//   auto ratings = platform::refCast<WZRatingIndex>(db->ratingIndex());
//   Ref<VxRidList> threeStars = ratings->indexForRatingOrMore(3);

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "library/database/WZRatingIndexAccess.h"

namespace JVMB_QUILLA {
class VxBoolRidIndex;
class VxRidList;
}  // namespace JVMB_QUILLA

namespace QZN {

class WZDatabase;
class WZMainRatingIndex;
class WZVersion;

// The index name of the main-rating lists and the blank-master lists.
inline constexpr const char* kMainRatingIndexName = "mainRating";
inline constexpr const char* kBlankMasterVersionsIndexName = "blankMasterVersions";

class WZRatingIndex : public WZRatingIndexAccess {
  QUILLAN_CLASS
 public:
  using VxRidList = JVMB_QUILLA::VxRidList;
  template <class T>
  using Ref = platform::Ref<T>;

  // initWithDatabase: keeps the database (a back reference); the indexes come with
  // loadIndexes.
  explicit WZRatingIndex(WZDatabase* database);
  ~WZRatingIndex() override;

  // Makes every library database made from now on create a rating index (once is enough).
  static void installFactory();

  WZDatabase* database() const { return _database; }
  const Ref<WZMainRatingIndex>& mainRatingIndex() const { return _mainRatingIndex; }
  const Ref<JVMB_QUILLA::VxBoolRidIndex>& blankMasterIndex() const { return _blankMasterVersionIds; }

  // ----- Loading and saving ----------------------------------------------------------------

  // Makes and loads both indexes (once); see the class comment for the rebuild.
  void loadIndexes() override;
  // saveIndex of the main index, then of the blank-master index.
  void saveIndexes() override;

  // ----- Readers (copies) ------------------------------------------------------------------

  // The versions rated `rating` or more (-1: all). Outside -1..5: nil from 92 on, an empty
  // list below.
  Ref<VxRidList> indexForRatingOrMore(int64_t rating) override;
  // Every non-original version.
  Ref<VxRidList> allVersionIds() override;
  // The versions whose master is the placeholder; from 92 on nil when the index has no
  // such list, below an empty list when the blob is missing or does not decode.
  Ref<VxRidList> blankMasterVersionIds() override;

  // ----- Writers ---------------------------------------------------------------------------

  // Nothing for an original; else the id with its main rating, and into the blank-master
  // list when its master is the placeholder.
  void addVersionToIndex(const WZVersion* version);
  void addVersionsToIndex(const std::vector<Ref<WZVersion>>& versions);
  // Marks the admin data dirty, adds the id to "all", then sets its rating.
  void addVersionIdWithMainRating(uint64_t versionId, int64_t rating);
  // The main index's setMainRatingForModelId.
  bool setMainRatingForVersionId(int64_t rating, uint64_t versionId);
  // Marks the admin data dirty, then removes the id(s) from every list of both indexes.
  void dropVersionId(uint64_t versionId);
  void dropVersionIds(const VxRidList* versionIds);
  // Merges both indexes into the target database's, keeps there only the ids of `subset`,
  // then saves the target's.
  void copyIndexSubsetToDatabase(const VxRidList* subset, WZDatabase* target);
  // Empties "all" and saves the main index (the next writable load rebuilds).
  void invalidateRatingIndexes();
  // Rebuilds both indexes from the version table and saves them.
  void repairRatingIndexes();

  std::string description() const override;

 private:
  // Whether the lists are the live row-id-index rows (minor 92 and later).
  bool storedAsRows() const;
  // The decoded admin blob; an empty list when missing or undecodable.
  Ref<VxRidList> listFromAdminBlob(const char* name) const;
  // The admin data marked dirty.
  void markAdminDataDirty() const;
  // Runs `visit` on each non-original version's id, rating and whether its master is the
  // placeholder.
  void walkNonOriginalVersions(const std::function<void(uint64_t id, int64_t rating, bool blank)>& visit) const;
  // Builds the lists from the version table into the indexes (replacing theirs); nothing
  // when the table has no non-original version.
  void rebuildListsInMemory();

  WZDatabase* _database;  // the owner; not retained
  Ref<WZMainRatingIndex> _mainRatingIndex;
  Ref<JVMB_QUILLA::VxBoolRidIndex> _blankMasterVersionIds;
  bool _answersFromMemory = false;  // below 92: the lists were rebuilt and are read in place of the blobs
};

}  // namespace QZN
