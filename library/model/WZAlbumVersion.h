#pragma once
// WZAlbumVersion: the key class of the album-version table (the members of manual albums).
// It has no members of its own and no instances: the table is read as columns and row-id
// lists. From schema minor 92 the "albumId" row-id index answers the member lists without
// SQL; below it the lists come from SQL. Every list answered is the caller's own copy.
//
// Threading: any thread; the index answers copies taken under its lock.
//
//   Ref<VxRidList> members = WZAlbumVersion::versionIdListForAlbum(album);

#include <cstdint>
#include <optional>

#include "library/model/WZModel.h"
#include "store/VxModelCollections.h"
#include "store/VxRidList.h"

namespace QZN {

class WZAlbum;

class WZAlbumVersion : public WZModel {
  QUILLAN_CLASS
 public:
  WZAlbumVersion() = delete;

  // The album's member ids: nil for a nil id; with the index a copy of its list (nil for
  // an album without members), else a new list from SQL (empty for none).
  static Ref<JVMB_QUILLA::VxRidList> versionIdListForAlbumIdFromDatabase(const Value& albumId, WZDatabase* database);
  static Ref<JVMB_QUILLA::VxRidList> versionIdListForAlbum(const WZAlbum* album);
  // The member versions; nil for nil or none.
  static std::optional<JVMB_QUILLA::VxModelSet> versionsForAlbum(const WZAlbum* album);
  // The album's members among `ids`; nil for no ids or a nil album id.
  static Ref<JVMB_QUILLA::VxRidList> versionIdsInAlbumIdInDatabase(const JVMB_QUILLA::VxRidList* ids,
                                                                   const Value& albumId, WZDatabase* database);
  // The union of the members of the albums (a row-id list or a collection of numbers); with
  // the index nil when none has members.
  static Ref<JVMB_QUILLA::VxRidList> versionIdListForAlbumsIdsFromDatabase(const Value& albumIds, WZDatabase* database);
  // The members in (YES) or outside the trash, less the versions of blank masters. Below
  // minor 92 the members come from SQL.
  static Value countOfVersionsForAlbumIdInTrashFromDatabase(const Value& albumId, bool inTrash, WZDatabase* database);
  // The ids of the albums holding any of the versions (nil for none given) or the one.
  static Value albumIdsForVersionIdsFromDatabase(const Value& versionIds, WZDatabase* database);
  static Value albumIdsForVersionIdFromDatabase(const Value& versionId, WZDatabase* database);
};

}  // namespace QZN
