// The album table of the library file.
#include "library/entities/WZAlbumEntity.h"

#include "library/model/WZAlbum.h"
#include "sql/VxKDatabaseManager.h"
#include "store/VxModelFilter.h"

namespace QZN {

using JVMB_QUILLA::kBool;
using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kDataBlob;
using JVMB_QUILLA::kInteger;
using JVMB_QUILLA::kIntegerAsNumber;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kLazyLoad;
using JVMB_QUILLA::kTimestamp;
using JVMB_QUILLA::kVarchar;
using JVMB_QUILLA::VxCreateDate;
using JVMB_QUILLA::VxIsInTrash;
using JVMB_QUILLA::VxModelId;
using JVMB_QUILLA::VxUuid;
using platform::Ref;

namespace {

using A = WZAlbum;

// Built once on first use and shared by all album entities. The empty second group means that no
// row-id index table is named. The four blob columns at the end have neither reader nor setter, so
// a value selected for them would not reach the album through this table.
const WZTableEntity::Table& albumTable() {
  static const WZTableEntity::Table table{
      &WZTableEntity::makeRecord<A>,
      {},
      {
          {VxModelId, kIntegerPrimaryKey},
          {VxUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&A::cacheUuid>},
          {WZAlbumAlbumTypeKey, kInteger, 0, 0, WZRead::Long, wzSetter<&A::cacheAlbumType>},
          {WZAlbumAlbumSubclassKey, kInteger, kCreateIndex, 0, WZRead::Long, wzSetter<&A::cacheAlbumSubclass>},
          {WZAlbumServiceName, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&A::cacheServiceName>},
          {WZAlbumServiceAccountName, kVarchar, 0, 0, WZRead::String, wzSetter<&A::cacheServiceAccountName>},
          {WZAlbumServiceFullName, kVarchar, 0, 0, WZRead::String, wzSetter<&A::cacheServiceFullName>},
          {WZAlbumName, kVarchar, 0, 0, WZRead::String, wzSetter<&A::cacheName>},
          {WZAlbumFolderUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&A::cacheFolderUuid>},
          {WZAlbumQueryFolderUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&A::cacheQueryFolderUuid>},
          {WZAlbumPosterVersionUuid, kVarchar, 0, 0, WZRead::String, wzSetter<&A::cachePosterVersionUuid>},
          {WZAlbumSelectedTrackPathUuid, kVarchar, 0, 0, WZRead::String, wzSetter<&A::cacheSelectedTrackPathUuid>},
          {WZAlbumSortKeyPath, kVarchar, 0, 0, WZRead::String, wzSetter<&A::cacheSortKeyPath>, true},
          {WZAlbumSortAscending, kBool, 0, 0, WZRead::Bool, wzSetter<&A::cacheSortAscending>},
          {WZAlbumCustomSortAvailable, kBool, 0, 0, WZRead::Bool, wzSetter<&A::cacheCustomSortAvailable>},
          {WZAlbumVersionCount, kInteger, 0, 0, WZRead::IntNumber, wzSetter<&A::cacheVersionCountAsNumber>},
          {VxCreateDate, kTimestamp, kCreateIndex, 0, WZRead::Date, wzSetter<&A::cacheCreateDate>},
          {WZAlbumIsFavorite, kBool, 0, 0, WZRead::Bool, wzSetter<&A::cacheIsFavorite>},
          {VxIsInTrash, kBool, kCreateIndex, 0, WZRead::Bool, wzSetter<&A::cacheIsInTrash>},
          {WZAlbumIsHidden, kBool, 0, 0, WZRead::Bool, wzSetter<&A::cacheIsHidden>},
          {WZAlbumIsMagic, kBool, 0, 0, WZRead::Bool, wzSetter<&A::cacheIsMagic>},
          {WZAlbumPublishSyncNeeded, kBool, 0, 0, WZRead::Bool, wzSetter<&A::cachePublishSyncNeeded>},
          {WZAlbumColorLabelIndex, kIntegerAsNumber, 0, 0, WZRead::IntNumber, wzSetter<&A::cacheColorLabelIndex>},
          {WZAlbumFilterData, kDataBlob, kLazyLoad},
          {WZAlbumQueryData, kDataBlob, kLazyLoad},
          {WZAlbumViewData, kDataBlob, kLazyLoad},
          {WZAlbumSelectedVersionIds, kDataBlob, kLazyLoad},
      }};
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZAlbumEntity, WZTableEntity, nullptr, nullptr)

WZAlbumEntity::WZAlbumEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                             JVMB_QUILLA::VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, albumTable()) {
  // The false makes this a plain index: it speeds lookups by name and folder together but does not
  // forbid two albums of the same name in one folder.
  addMultiColumnIndexUnique({WZAlbumName, WZAlbumFolderUuid}, false);
  setModelClass(A::staticClass());
  setHasInfoDictionary(true);
  setCanFlushModels(true);
  setFlushModelCount(2);
  setupFilters();
}

WZAlbumEntity::~WZAlbumEntity() = default;

void WZAlbumEntity::setupFilters() {
  // Takes trashed albums of subclass 2 or 3 only; a trashed album of subclass 1 does not match.
  registerEntityMemoryFilterForWhere("isInTrash=1 and albumSubclass in (2,3)");
  // The folder is tested against a list of uuids, while the subclass is one bound value. Hidden
  // albums still match, since isHidden is not tested here.
  registerEntityMemoryFilterForWhere("folderUuid in (#?) and albumSubclass=? and isInTrash=0");
  // Tests the type alone, so trashed and hidden albums match too, and a caller that doesn't want
  // them must leave them out itself.
  registerEntityMemoryFilterForWhere("albumType=?");
  // Unlike the subclass filter above, this one drops hidden albums and accepts any subclass.
  registerEntityMemoryFilterForWhere("folderUuid in (#?) and isInTrash=0 and isHidden=0");
  // The doubled backslash is C++ escaping, so the condition reads escape '\'. A pattern can then
  // hold a literal wildcard: 100\% matches the name 100%, whereas 100% matches any name starting
  // with 100. The uuid list narrows the candidates, and trashed albums are not excluded.
  registerEntityMemoryFilterForWhere("uuid in (#?) and name like ? escape '\\'");
  registerEntityMemoryFilterForWhere("folderUuid=? and uuid in (#?)");
  // This filter and the next differ in hidden albums: a favourite with isInTrash 0 and isHidden 1
  // matches here but fails the one below.
  registerEntityMemoryFilterForWhere("isFavorite=1 and isInTrash=0");
  registerEntityMemoryFilterForWhere("(isFavorite=1) and isInTrash=0 and isHidden=0");
  registerEntityMemoryFilterForWhere("(uuid in (#?)) and isInTrash=0 and isHidden=0");
}

}  // namespace QZN
