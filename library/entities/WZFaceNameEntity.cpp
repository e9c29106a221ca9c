// The face-name table of the face file.
#include "library/entities/WZFaceNameEntity.h"

#include "library/model/WZFaceName.h"
#include "sql/VxKDatabaseManager.h"

namespace QZN {

using JVMB_QUILLA::kBool;
using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kDataBlob;
using JVMB_QUILLA::kIntegerAsNumber;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kLazyLoad;
using JVMB_QUILLA::kVarchar;
using JVMB_QUILLA::VxDatabase;
using JVMB_QUILLA::VxKDatabaseManager;
using JVMB_QUILLA::VxModelId;
using JVMB_QUILLA::VxUuid;
using platform::Ref;

namespace {

using N = WZFaceName;

// Describes the columns of a named face and passes them to the generic table entity, which loads
// and queries the records. Uuid, face key and key version uuid are indexed for lookups; the name,
// full name and email columns are not. The attribute blob has neither reader nor setter here, so
// loading a row does not fill it.
const WZTableEntity::Table& faceNameTable() {
  // Built on the first call and kept for the life of the program, because the base constructor is
  // given a reference to it.
  static const WZTableEntity::Table table{
      &WZTableEntity::makeRecord<N>,
      {},
      {
          {VxModelId, kIntegerPrimaryKey},
          {VxUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&N::cacheUuid>},
          {WZFaceNameFaceKey, kIntegerAsNumber, kCreateIndex, 0, WZRead::IntNumber, wzSetter<&N::cacheFaceKey>},
          {WZFaceNameKeyVersionUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&N::cacheKeyVersionUuid>},
          {WZFaceNameName, kVarchar, 0, 0, WZRead::String, wzSetter<&N::cacheName>},
          {WZFaceNameFullName, kVarchar, 0, 0, WZRead::String, wzSetter<&N::cacheFullName>},
          {WZFaceNameEmail, kVarchar, 0, 0, WZRead::String, wzSetter<&N::cacheEmail>},
          {WZFaceNameSimilarFacesCached, kBool, 0, 0, WZRead::Bool, wzSetter<&N::cacheSimilarFacesCached>},
          {WZFaceNameSimilarFacesOpen, kBool, 0, 0, WZRead::Bool, wzSetter<&N::cacheSimilarFacesOpen>},
          {WZFaceNameManualOrder, kIntegerAsNumber, 0, 0, WZRead::IntNumber, wzSetter<&N::cacheManualOrder>},
          {WZFaceNameAttrs, kDataBlob, kLazyLoad},
      }};
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZFaceNameEntity, WZTableEntity, nullptr, nullptr)

WZFaceNameEntity::WZFaceNameEntity(std::string tableName, Ref<VxKDatabaseManager> databaseManager, VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, faceNameTable()) {
  // Names the record class of this table. It should stay the same class that makeRecord creates
  // above, since the setters in the column table belong to it.
  setModelClass(N::staticClass());
  setCanFlushModels(true);
}

WZFaceNameEntity::~WZFaceNameEntity() = default;

}  // namespace QZN
