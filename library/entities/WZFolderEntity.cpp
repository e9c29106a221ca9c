// The folder table of the library file.
#include "library/entities/WZFolderEntity.h"

#include "library/model/WZFolder.h"
#include "sql/VxKDatabaseManager.h"
#include "store/VxModelFilter.h"

namespace QZN {

using JVMB_QUILLA::kBool;
using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kInteger;
using JVMB_QUILLA::kIntegerAsNumber;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kTimestamp;
using JVMB_QUILLA::kVarchar;
using JVMB_QUILLA::VxCreateDate;
using JVMB_QUILLA::VxIsInTrash;
using JVMB_QUILLA::VxModelId;
using JVMB_QUILLA::VxUuid;
using platform::Ref;

namespace {

using F = WZFolder;

// Describes the columns of a folder, then sets up the generic table entity with an index, an info
// dictionary and a fixed set of memory filters. Records are filled through the setters in the
// column table, while the filters are registered under the text of a where clause. Uuid, parent
// uuid and sort key path carry the trailing true of shared texts.
const WZTableEntity::Table& folderTable() {
  // The version count is stored as a plain integer but read as a number object, so its reader and
  // its AsNumber setter belong together.
  static const WZTableEntity::Table table{
      &WZTableEntity::makeRecord<F>,
      {},
      {
          {VxModelId, kIntegerPrimaryKey},
          {VxUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&F::cacheUuid>, true},
          {WZFolderFolderTypeKey, kInteger, kCreateIndex, 0, WZRead::Int, wzSetter<&F::cacheFolderType>},
          {WZFolderName, kVarchar, 0, 0, WZRead::String, wzSetter<&F::cacheName>},
          {WZFolderParentFolderUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&F::cacheParentFolderUuid>,
           true},
          {WZFolderImplicitAlbumUuid, kVarchar, 0, 0, WZRead::String, wzSetter<&F::cacheImplicitAlbumUuid>},
          {WZFolderPosterVersionUuid, kVarchar, 0, 0, WZRead::String, wzSetter<&F::cachePosterVersionUuid>},
          {WZFolderAutoGeneratePreviews, kBool, 0, 0, WZRead::Bool,
           wzSetter<&F::cacheAutomaticallyGenerateFullSizePreviews>},
          {WZFolderVersionCount, kInteger, 0, 0, WZRead::IntNumber, wzSetter<&F::cacheVersionCountAsNumber>},
          {WZFolderFolderPath, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&F::cacheFolderPath>},
          {VxCreateDate, kTimestamp, kCreateIndex, 0, WZRead::Date, wzSetter<&F::cacheCreateDate>},
          {WZFolderIsExpanded, kBool, 0, 0, WZRead::Bool, wzSetter<&F::cacheIsExpanded>},
          {WZFolderIsHidden, kBool, 0, 0, WZRead::Bool, wzSetter<&F::cacheIsHidden>},
          {WZFolderIsFavorite, kBool, 0, 0, WZRead::Bool, wzSetter<&F::cacheIsFavorite>},
          {VxIsInTrash, kBool, kCreateIndex, 0, WZRead::Bool, wzSetter<&F::cacheIsInTrash>},
          {WZFolderIsMagic, kBool, kCreateIndex, 0, WZRead::Bool, wzSetter<&F::cacheIsMagic>},
          {WZFolderColorLabelIndex, kIntegerAsNumber, 0, 0, WZRead::IntNumber, wzSetter<&F::cacheColorLabelIndex>},
          {WZFolderSortAscending, kBool, 0, 0, WZRead::Bool, wzSetter<&F::cacheSortAscending>},
          {WZFolderSortKeyPath, kVarchar, 0, 0, WZRead::String, wzSetter<&F::cacheSortKeyPath>, true},
      }};
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZFolderEntity, WZTableEntity, nullptr, nullptr)

WZFolderEntity::WZFolderEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                               JVMB_QUILLA::VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, folderTable()) {
  // Serves lookups of a folder by name within a parent. It is not unique, so two folders of the
  // same name under one parent do not break it.
  addMultiColumnIndexUnique({WZFolderName, WZFolderParentFolderUuid}, false);
  setModelClass(F::staticClass());
  setHasInfoDictionary(true);
  // Comes last, when the base part is already built, because the filters are registered on it.
  setupFilters();
}

WZFolderEntity::~WZFolderEntity() = default;

// Each text is a complete condition with question marks for the arguments. A query whose wording
// changes needs its text here changed as well.
void WZFolderEntity::setupFilters() {
  registerEntityMemoryFilterForWhere("isInTrash=1");
  registerEntityMemoryFilterForWhere("name=? and isMagic=1");
  // Lists the visible children of a parent; the trash state is an argument here, while most of the
  // other texts fix it.
  registerEntityMemoryFilterForWhere("parentFolderUuid=? and isInTrash=? and isHidden=0 and folderPath in (#?)");
  registerEntityMemoryFilterForWhere("isFavorite=1 and isInTrash=0");
  registerEntityMemoryFilterForWhere("folderType=2 and isHidden=0 and isMagic=0 and isInTrash=0");
  // Differs from the text above only in leaving out isHidden: a hidden folder of type 2 outside
  // the trash matches this one and not the other.
  registerEntityMemoryFilterForWhere("folderType=2 and isMagic=0 and isInTrash=0");
  // The doubled backslash is C++ spelling for a single one in the SQL text. It lets a pattern hold
  // a literal wildcard: 50\% matches the name 50% and not 500.
  registerEntityMemoryFilterForWhere("uuid in (#?) and name like ? escape '\\'");
  // Narrower than the favorite filter above, as it also leaves out hidden folders.
  registerEntityMemoryFilterForWhere("(isFavorite=1) and isInTrash=0 and isHidden=0");
  registerEntityMemoryFilterForWhere("uuid in (#?) and isInTrash=0 and isHidden=0");
  registerEntityMemoryFilterForWhere("isInTrash=0 and isHidden=0");
}

}  // namespace QZN
