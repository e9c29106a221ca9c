// The rating index of a library database.
#include "query/WZRatingIndex.h"

#include <array>

#include "library/database/WZDatabase.h"
#include "library/entities/WZSchemaChanges.h"
#include "library/entities/WZVersionEntity.h"
#include "library/model/WZMaster.h"
#include "library/model/WZVersion.h"
#include "platform/Class.h"
#include "platform/Exception.h"
#include "platform/Log.h"
#include "query/WZMainRatingIndex.h"
#include "sql/VxKPreparedSql.h"
#include "sql/VxKResultSet.h"
#include "store/VxAdminDataEntity.h"
#include "store/VxBoolRidIndex.h"
#include "store/VxEntity.h"
#include "store/VxModel.h"
#include "store/VxRidIndexEntity.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::VxBoolRidIndex;
using JVMB_QUILLA::VxEntity;
using JVMB_QUILLA::VxRidList;
using platform::makeRef;
using platform::Ref;
using platform::Value;

// Keeps cumulative lists of version ids per main rating, plus lists by whether the master is the
// placeholder. Loading creates the two indexes and rebuilds their lists from the version table
// when the list of all versions is empty. After that, storedAsRows decides in each reader whether
// the answer comes from the indexes or from decoded admin blobs, unless a rebuild has switched the
// older form to memory. Writers change the two indexes and do nothing to one that has not been
// created yet, so loading must come first. Repair and rebuild share one walk over the non-original
// rows.
QUILLAN_DEFINE_CLASS(WZRatingIndex, platform::Object, nullptr, nullptr)

namespace {

// The admin blobs of the lists below minor 92, by rating -1 to 5.
constexpr std::array<const char*, 7> kRatingBlobNames{"allVersionIds", "rl0OrMore", "rl1OrMore", "rl2OrMore",
                                                      "rl3OrMore",     "rl4OrMore", "rl5OrMore"};
constexpr const char* kBlankVersionsBlobName = "blankVersionIds";

// Gives the caller a list of its own in both cases: a copy, or a new empty list for null.
Ref<VxRidList> copyOrEmpty(const Ref<VxRidList>& list) { return list ? list->copy() : makeRef<VxRidList>(); }

}  // namespace

WZRatingIndex::WZRatingIndex(WZDatabase* database) : _database(database) {}

// Defined here because the header only forward-declares the index types that the Ref members hold.
WZRatingIndex::~WZRatingIndex() = default;

void WZRatingIndex::installFactory() {
  WZRatingIndexAccess::setFactory(
      [](WZDatabase* database) -> Ref<WZRatingIndexAccess> { return makeRef<WZRatingIndex>(database); });
}

// Without a database this answers false, so the readers take the blob path, which then yields
// empty lists.
bool WZRatingIndex::storedAsRows() const {
  return _database && _database->schemaMinorVersion() >= kSchemaChange_WZImageProxyStateRidIndexes;
}

// ----- loading and saving -----------------------------------------------------------------

void WZRatingIndex::loadIndexes() {
  if (!_database) return;
  // Both indexes are created together over the same row-id-index entity, which may be null when
  // the database has no version entity.
  if (!_mainRatingIndex) {
    Ref<VxEntity> versions = _database->versionEntity();
    Ref<JVMB_QUILLA::VxRidIndexEntity> rows = versions ? versions->ridIndexEntity() : nullptr;
    _mainRatingIndex = makeRef<WZMainRatingIndex>(kMainRatingIndexName, rows);
    _blankMasterVersionIds = makeRef<VxBoolRidIndex>(kBlankMasterVersionsIndexName, rows);
  }
  // The main index's loaded state makes a repeated call return here, before the blank-master index
  // or any rebuild is touched.
  if (_mainRatingIndex->isLoaded()) return;
  _mainRatingIndex->loadIndex();
  Ref<VxRidList> all = _mainRatingIndex->allModelIds();
  bool allEmpty = !all || all->isEmpty();
  if (!allEmpty) {
    _blankMasterVersionIds->loadIndex();
  } else {
    // An empty list is normal for a library without versions. This probe tells that case from a
    // lost index, and only the latter, in a writable library, leads to the database-wide repair.
    Ref<JVMB_QUILLA::VxModel> anyVersion =
        JVMB_QUILLA::VxModel::anyModelFromDatabaseWhere(WZVersion::staticClass(), _database, "");
    _blankMasterVersionIds->loadIndex();
    if (anyVersion && !_database->readOnly()) _database->repairIndexes();
  }
  // Without the list of all versions every inverted or unrestricted select would have an
  // empty universe and no media object would be listed: rebuild the lists from the table.
  bool universeMissing = storedAsRows() ? allEmpty : listFromAdminBlob(kRatingBlobNames[0])->isEmpty();
  // For the row form, allEmpty still holds the state from before repairIndexes, so the rebuild
  // runs after a repair as well. For the older form the decision rests on the "allVersionIds" blob
  // alone: missing, undecodable and empty all count as a missing universe.
  if (universeMissing) rebuildListsInMemory();
}

void WZRatingIndex::saveIndexes() {
  if (_mainRatingIndex) _mainRatingIndex->saveIndex();
  if (_blankMasterVersionIds) _blankMasterVersionIds->saveIndex();
}

// The column reads below depend on the order of the selected fields: id, rating, master uuid.
// Originals are filtered out by the statement, so visitors need no check of their own.
void WZRatingIndex::walkNonOriginalVersions(const std::function<void(uint64_t, int64_t, bool)>& visit) const {
  Ref<VxEntity> versions = _database ? _database->versionEntity() : nullptr;
  if (!versions) return;
  Ref<JVMB_QUILLA::VxKPreparedSql> sql =
      versions->sqlForSelectOfWhere({JVMB_QUILLA::VxModelId, WZVersionMainRating, WZVersionMasterUuid}, "isOriginal=0");
  if (!sql) return;
  Ref<JVMB_QUILLA::VxKResultSet> rs = sql->queryWithArgs(Value::array());
  if (!rs) return;
  // Visitors run inside this block too, so their exceptions also end the walk with a log line. Ids
  // visited before that stay in whatever the visitor filled, and the result set is closed either
  // way.
  try {
    while (rs->next()) {
      // Ids are 64-bit; the rating fits the engine's 32-bit read.
      auto id = static_cast<uint64_t>(rs->longLongForColumnIndex(0));
      int64_t rating = rs->intForColumnIndex(1);
      visit(id, rating, rs->stringForColumnIndex(2) == std::optional<std::string>(WZBlankMasterUuid));
    }
  } catch (const platform::Exception& e) {
    platform::consoleLog("Caught exception while recreating rating index: " + e.name() + ": " + e.reason());
  } catch (const std::exception& e) {
    platform::consoleLog(std::string("Caught exception while recreating rating index: ") + e.what());
  }
  rs->close();
}

void WZRatingIndex::rebuildListsInMemory() {
  // Slot 0 holds every visited version and slot n + 1 those rated n or more, the same layout as
  // kRatingBlobNames.
  std::array<Ref<VxRidList>, 7> levels;
  for (auto& list : levels) list = makeRef<VxRidList>();
  auto blank = makeRef<VxRidList>();
  auto notBlank = makeRef<VxRidList>();
  walkNonOriginalVersions([&](uint64_t id, int64_t rating, bool blankMaster) {
    levels[0]->setRid(id);
    // The lists are cumulative: a version rated 3 enters slots 1 to 4 besides slot 0, while one
    // rated -1 stays in slot 0 only.
    for (int64_t level = 0; level <= 5; ++level)
      if (rating >= level) levels[static_cast<size_t>(level + 1)]->setRid(id);
    (blankMaster ? blank : notBlank)->setRid(id);
  });
  // With no non-original version, the indexes keep their lists and the older form goes on reading
  // its blobs.
  if (levels[0]->isEmpty()) return;
  // Slots are paired with ratingKeys() by position, so both must keep the order from -1 up to 5.
  for (size_t i = 0; i < levels.size(); ++i)
    _mainRatingIndex->setIndexForKey(levels[i].get(), WZMainRatingIndex::ratingKeys()[i]);
  _blankMasterVersionIds->setIndexForBoolValue(blank.get(), true);
  _blankMasterVersionIds->setIndexForBoolValue(notBlank.get(), false);
  // From here on the older form's readers use the indexes. Nothing in this class resets the flag.
  if (!storedAsRows()) _answersFromMemory = true;
}

// ----- readers ------------------------------------------------------------------------------

Ref<VxRidList> WZRatingIndex::listFromAdminBlob(const char* name) const {
  Ref<JVMB_QUILLA::VxAdminDataEntity> admin = _database ? _database->adminDataEntity() : nullptr;
  std::optional<platform::Bytes> blob = admin ? admin->blobPropertyForAreaPropertyName("database", name) : std::nullopt;
  Ref<VxRidList> list = blob ? VxRidList::createWithData(*blob) : nullptr;
  return list ? list : makeRef<VxRidList>();
}

Ref<VxRidList> WZRatingIndex::indexForRatingOrMore(int64_t rating) {
  if (storedAsRows()) return _mainRatingIndex ? _mainRatingIndex->indexForRatingOrMore(rating) : nullptr;
  // Keeps the subscript below within the seven names: -1 maps to slot 0 and 5 to slot 6, while 6
  // would reach past the end.
  if (rating < -1 || rating > 5) return makeRef<VxRidList>();
  // The index needs no null check, because only rebuildListsInMemory sets the flag, after it has
  // used both indexes.
  if (_answersFromMemory) return copyOrEmpty(_mainRatingIndex->indexForRatingOrMore(rating));
  return listFromAdminBlob(kRatingBlobNames[static_cast<size_t>(rating + 1)]);
}

Ref<VxRidList> WZRatingIndex::allVersionIds() {
  if (storedAsRows()) return _mainRatingIndex ? _mainRatingIndex->allModelIds() : nullptr;
  return indexForRatingOrMore(-1);
}

Ref<VxRidList> WZRatingIndex::blankMasterVersionIds() {
  if (storedAsRows()) return _blankMasterVersionIds ? _blankMasterVersionIds->indexForBoolValue(true) : nullptr;
  if (_answersFromMemory) return copyOrEmpty(_blankMasterVersionIds->indexForBoolValue(true));
  return listFromAdminBlob(kBlankVersionsBlobName);
}

// ----- writers ------------------------------------------------------------------------------

void WZRatingIndex::markAdminDataDirty() const {
  // Applies to both stored forms and does nothing without an admin entity.
  if (Ref<JVMB_QUILLA::VxAdminDataEntity> admin = _database ? _database->adminDataEntity() : nullptr)
    admin->markAsDirty(true);
}

void WZRatingIndex::addVersionToIndex(const WZVersion* version) {
  if (!version || version->isOriginal()) return;
  markAdminDataDirty();
  addVersionIdWithMainRating(version->modelId(), version->mainRating());
  if (version->hasBlankMaster() && _blankMasterVersionIds)
    _blankMasterVersionIds->setReturnIdForValue(version->modelId(), true);
}

void WZRatingIndex::addVersionsToIndex(const std::vector<Ref<WZVersion>>& versions) {
  for (const Ref<WZVersion>& v : versions) addVersionToIndex(v.get());
}

// The admin data is marked even when the index does not exist yet and the id is therefore not
// recorded.
void WZRatingIndex::addVersionIdWithMainRating(uint64_t versionId, int64_t rating) {
  markAdminDataDirty();
  if (!_mainRatingIndex) return;
  _mainRatingIndex->addModelId(versionId);
  _mainRatingIndex->setMainRatingForModelId(rating, versionId);
}

// Unlike the add and drop methods, this leaves the admin data unmarked. It answers false when the
// index has not been created.
bool WZRatingIndex::setMainRatingForVersionId(int64_t rating, uint64_t versionId) {
  return _mainRatingIndex && _mainRatingIndex->setMainRatingForModelId(rating, versionId);
}

void WZRatingIndex::dropVersionId(uint64_t versionId) {
  markAdminDataDirty();
  if (_mainRatingIndex) _mainRatingIndex->removeRidFromIndex(versionId);
  if (_blankMasterVersionIds) _blankMasterVersionIds->removeRidFromIndex(versionId);
}

void WZRatingIndex::dropVersionIds(const VxRidList* versionIds) {
  markAdminDataDirty();
  if (!versionIds) return;
  // Both removals work from one private copy, so they see the same ids even if the caller's list
  // changes in between.
  Ref<VxRidList> ids = versionIds->copy();
  if (_mainRatingIndex) _mainRatingIndex->removeRidsFromIndex(ids.get());
  if (_blankMasterVersionIds) _blankMasterVersionIds->removeRidsFromIndex(ids.get());
}

void WZRatingIndex::copyIndexSubsetToDatabase(const VxRidList* subset, WZDatabase* target) {
  auto other = target ? platform::refCast<WZRatingIndex>(target->ratingIndex()) : nullptr;
  // Copying onto itself would cut this index down to the subset, so that case ends here, as does a
  // target without an index of this class.
  if (!other || other.get() == this) return;
  Ref<VxRidList> ids = subset ? subset->copy() : nullptr;
  if (other->_mainRatingIndex && _mainRatingIndex) {
    other->_mainRatingIndex->copyFromIndex(_mainRatingIndex.get());
    // Narrowing follows the merge, so ids the target already had are filtered too: source 1, 2, 3
    // merged into target 9 with subset 2, 3 leaves 2, 3.
    other->_mainRatingIndex->andRids(ids.get());
  }
  if (other->_blankMasterVersionIds && _blankMasterVersionIds) {
    other->_blankMasterVersionIds->copyFromIndex(_blankMasterVersionIds.get());
    other->_blankMasterVersionIds->andRids(ids.get());
  }
  other->saveIndexes();
}

void WZRatingIndex::invalidateRatingIndexes() {
  if (!_mainRatingIndex) return;
  // Only the list of all versions is cleared here, and the blank-master index is neither changed
  // nor saved.
  _mainRatingIndex->setAllModelIds(nullptr);
  _mainRatingIndex->saveIndex();
}

void WZRatingIndex::repairRatingIndexes() {
  if (!_mainRatingIndex || !_blankMasterVersionIds) return;
  Ref<VxEntity> versions = _database ? _database->versionEntity() : nullptr;
  // The isOriginal index supplies the ids that may stay. Intersecting with them first removes ids
  // of originals and of deleted versions, which the walk below never visits and so could not
  // remove.
  Ref<JVMB_QUILLA::VxRidIndex> originals = versions ? versions->ridIndexForFieldName(WZVersionIsOriginal) : nullptr;
  Ref<VxRidList> nonOriginals = originals ? originals->indexForValue(Value(false)) : nullptr;
  // Without the list every list is emptied; the rows below fill them again.
  _mainRatingIndex->andRids(nonOriginals.get());
  _blankMasterVersionIds->andRids(nonOriginals.get());
  // The blank-master writes skip a missing list: make both first.
  (void)_blankMasterVersionIds->indexForValueCreateIfMissing(Value(true), true);
  (void)_blankMasterVersionIds->indexForValueCreateIfMissing(Value(false), true);
  // Existing entries are updated in place: each row's current rating and blank-master state are
  // set again, so outdated values are corrected along with missing ids.
  walkNonOriginalVersions([&](uint64_t id, int64_t rating, bool blankMaster) {
    _mainRatingIndex->addModelId(id);
    setMainRatingForVersionId(rating, id);
    _blankMasterVersionIds->setReturnIdForValue(id, blankMaster);
  });
  saveIndexes();
}

std::string WZRatingIndex::description() const {
  // Reads the main index directly, whatever the stored form, and puts an empty list in place of a
  // missing one so that count and description can be called on it.
  auto list = [this](int64_t rating) {
    Ref<VxRidList> l = _mainRatingIndex ? _mainRatingIndex->indexForRatingOrMore(rating) : nullptr;
    return l ? l : makeRef<VxRidList>();
  };
  Ref<VxRidList> all = list(-1);
  Ref<VxRidList> unrated = list(0);
  // The sections overlap because the lists are cumulative: a version rated 4 appears in every
  // section except the last.
  std::string text = "All Version Ids (" + std::to_string(all->count()) + "):\n" + all->description() + "\n";
  text += "Unrated or better (" + std::to_string(unrated->count()) + "):\n" + unrated->description() + "\n";
  text += "One or more stars:\n" + list(1)->description() + "\n";
  text += "Two or more stars:\n" + list(2)->description() + "\n";
  text += "Three or more stars:\n" + list(3)->description() + "\n";
  text += "Four or more stars:\n" + list(4)->description() + "\n";
  text += "Five stars:\n" + list(5)->description() + "\n";
  return text;
}

}  // namespace QZN
