// Album membership: member lists of one album or several, member counts and the albums of
// versions, through the "albumId" row-id index where the library has it, else SQL.
#include "library/model/WZAlbumVersion.h"

#include "library/database/WZDatabase.h"
#include "library/database/WZRatingIndexAccess.h"
#include "library/entities/WZAlbumVersionEntity.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZVersion.h"
#include "store/VxEntity.h"
#include "store/VxModel.h"
#include "store/VxRidIndex.h"

namespace QZN {

using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelSet;
using JVMB_QUILLA::VxRidIndex;
using JVMB_QUILLA::VxRidList;
using platform::Ref;
using platform::Value;

namespace {

const platform::Class* cls() { return WZAlbumVersion::staticClass(); }

// The "albumId" row-id index of the membership table, nil without one (below minor 92).
Ref<VxRidIndex> albumIndex(WZDatabase* database) {
  Ref<WZDatabase> db = WZDatabase::databaseOrDefault(database);
  Ref<JVMB_QUILLA::VxEntity> entity = db ? db->albumVersionEntity() : nullptr;
  return entity ? entity->ridIndexForFieldName(WZAlbumVersionAlbumId) : nullptr;
}

// Answers a list in every case, empty when the select gives none, so nil from the callers' index
// branch has no counterpart here.
Ref<VxRidList> membersFromSql(WZDatabase* database, const std::string& where, const Value& arg) {
  Ref<VxRidList> list =
      VxModel::selectDistinctListFromDatabaseWhere(cls(), WZAlbumVersionVersionId, database, where, arg);
  return list ? list : platform::makeRef<VxRidList>();
}

}  // namespace

Ref<VxRidList> WZAlbumVersion::versionIdListForAlbumIdFromDatabase(const Value& albumId, WZDatabase* database) {
  if (albumId.isNilOrNull()) return nullptr;
  // Callers such as versionIdsInAlbumIdInDatabase change the result in place, which works only
  // because the index gives out a copy.
  if (Ref<VxRidIndex> index = albumIndex(database)) return index->indexForValue(albumId);  // a copy
  return membersFromSql(database, std::string(WZAlbumVersionAlbumId) + "=?", albumId);
}

Ref<VxRidList> WZAlbumVersion::versionIdListForAlbum(const WZAlbum* album) {
  if (!album) return nullptr;
  return versionIdListForAlbumIdFromDatabase(album->modelIdAsNumber(), album->rkDatabase().get());
}

std::optional<VxModelSet> WZAlbumVersion::versionsForAlbum(const WZAlbum* album) {
  Ref<VxRidList> members = versionIdListForAlbum(album);
  // Both answers for no members are covered: nil from the index and an empty list from SQL. A nil
  // album also ends here, which is why album can be dereferenced below.
  if (!members || members->isEmpty()) return std::nullopt;
  std::optional<VxModelSet> versions =
      VxModel::modelsForIdListFromDatabase(WZVersion::staticClass(), members.get(), album->database().get());
  if (versions && versions->empty()) return std::nullopt;
  return versions;
}

Ref<VxRidList> WZAlbumVersion::versionIdsInAlbumIdInDatabase(const VxRidList* ids, const Value& albumId,
                                                             WZDatabase* database) {
  if (!ids || ids->isEmpty() || albumId.isNilOrNull()) return nullptr;
  Ref<VxRidList> members = versionIdListForAlbumIdFromDatabase(albumId, database);
  // Intersects in place: members 1, 2, 3 with ids 2, 3, 9 leaves 2, 3. Without common ids the
  // result is an empty list, not nil.
  if (members) members->andRids(ids);
  return members;
}

Ref<VxRidList> WZAlbumVersion::versionIdListForAlbumsIdsFromDatabase(const Value& albumIds, WZDatabase* database) {
  Ref<VxRidIndex> index = albumIndex(database);
  Ref<VxRidList> given = albumIds.objectAs<VxRidList>();
  if (!index) {
    // The SQL branch binds a collection of numbers to "in (#?)", so a row-id list is first turned
    // into a set; other values pass through as they came.
    Value ids = given ? Value::set(given->asSetOfNumbers()) : albumIds;
    return membersFromSql(database, std::string(WZAlbumVersionAlbumId) + " in (#?)", ids);
  }
  platform::ValueArray ids = given ? given->asArrayOfNumbers() : wzElementsOf(albumIds);
  Ref<VxRidList> all;
  for (const Value& id : ids) {
    Ref<VxRidList> members = index->indexForValue(id);
    // The index answers nil for an album without members; such albums add nothing to the union.
    if (!members) continue;
    // The first list found becomes the accumulator and later ones are merged into it, which is
    // allowed because each is a copy. Lists 5, 7 and 7, 9 give 5, 7, 9, and an id in several
    // albums appears once.
    if (!all)
      all = members;
    else
      all->orRids(members.get());
  }
  return all;
}

// Starts from the album's own member list and narrows it in place, first by trash and then by
// blank masters. With members 1, 2, 3, 4, trash 2, 3 and blank 3, the count is 1 in the trash (2)
// and 2 outside it (1, 4).
Value WZAlbumVersion::countOfVersionsForAlbumIdInTrashFromDatabase(const Value& albumId, bool inTrash,
                                                                   WZDatabase* database) {
  Ref<WZDatabase> db = WZDatabase::databaseOrDefault(database);
  // Below minor 92 the index is missing and the members come from SQL ("albumId=?").
  Ref<VxRidList> members = versionIdListForAlbumIdFromDatabase(albumId, db.get());
  if (!members || !db) return Value(uint64_t{0});
  Ref<VxRidList> trash = db->versionIdsInTrash();
  if (inTrash) {
    // Without a trash list nothing counts as trashed: the members in the trash become an empty
    // list, while the members outside it stay complete.
    if (trash)
      members->andRids(trash.get());
    else
      members = platform::makeRef<VxRidList>();
  } else if (trash) {
    members->diffRids(trash.get());
  }
  // Blank masters' versions are taken off for both values of inTrash; without a rating index or a
  // blank list the count stands as it is.
  if (Ref<WZRatingIndexAccess> rating = db->ratingIndex())
    if (Ref<VxRidList> blank = rating->blankMasterVersionIds()) members->diffRids(blank.get());
  return Value(members->count());
}

Value WZAlbumVersion::albumIdsForVersionIdsFromDatabase(const Value& versionIds, WZDatabase* database) {
  // A zero count ends the call only for values that are not row-id lists; those get their own
  // isEmpty test below.
  if (versionIds.count() == 0 && !versionIds.objectAs<VxRidList>()) return Value();
  Value ids = versionIds;
  if (Ref<VxRidList> list = versionIds.objectAs<VxRidList>()) {
    if (list->isEmpty()) return Value();
    // The set form is what "in (#?)" is given, as in versionIdListForAlbumsIdsFromDatabase.
    ids = Value::set(list->asSetOfNumbers());
  }
  // This direction goes through SQL at every schema version, since the row-id index is keyed by
  // album and not by version. The distinct select names an album once even when it holds several
  // of the versions.
  return VxModel::selectDistinctFromDatabaseWhere(cls(), WZAlbumVersionAlbumId, database,
                                                  std::string(WZAlbumVersionVersionId) + " in (#?)", ids);
}

// The single-id form compares with "=?" and needs no set; a nil or null id answers a nil value
// without running a query.
Value WZAlbumVersion::albumIdsForVersionIdFromDatabase(const Value& versionId, WZDatabase* database) {
  if (versionId.isNilOrNull()) return Value();
  return VxModel::selectDistinctFromDatabaseWhere(cls(), WZAlbumVersionAlbumId, database,
                                                  std::string(WZAlbumVersionVersionId) + "=?", versionId);
}

}  // namespace QZN
