// The version-face-content table of the library file.
#include "library/entities/WZVersionFaceContentEntity.h"

#include "sql/VxKDatabaseManager.h"

namespace QZN {

using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kInteger;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kLazyLoad;
using platform::Ref;

namespace {

// The table is a function-local static, built on the first call and kept for the life of the
// process, so every instance passes the same description to the base constructor. The leading null
// stands where a table with models gives its record maker. For the same reason the columns name no
// read kind and no setter: nothing here is loaded into an object.
const WZTableEntity::Table& faceContentTable() {
  static const WZTableEntity::Table table{nullptr,
                                          {},
                                          {
                                              {JVMB_QUILLA::VxModelId, kIntegerPrimaryKey, kLazyLoad},
                                              {WZVersionFaceContentVersionId, kInteger},
                                              {WZVersionFaceContentMasterId, kInteger},
                                              {WZVersionFaceContentIsNamed, kInteger, kCreateIndex},
                                              {WZVersionFaceContentFaceKey, kInteger},
                                              {WZVersionFaceContentFaceIndex, kInteger},
                                          }};
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZVersionFaceContentEntity, WZTableEntity, nullptr, nullptr)

WZVersionFaceContentEntity::WZVersionFaceContentEntity(std::string tableName,
                                                       Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                                                       JVMB_QUILLA::VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, faceContentTable()) {
  // Goes together with the null record maker in faceContentTable(): giving this table models would
  // mean changing both.
  setCanCreateModels(false);
}

WZVersionFaceContentEntity::~WZVersionFaceContentEntity() = default;

// The list is kept by hand beside the column table, in the same order. A column added to
// faceContentTable() does not appear here by itself.
std::vector<std::string> WZVersionFaceContentEntity::persistFields() {
  return {WZVersionFaceContentVersionId, WZVersionFaceContentMasterId, WZVersionFaceContentIsNamed,
          WZVersionFaceContentFaceKey, WZVersionFaceContentFaceIndex};
}

}  // namespace QZN
