// The place-for-version table of the library file: the places of each version.
#include "library/entities/WZPlaceForVersionEntity.h"

#include "library/model/WZPlaceForVersion.h"
#include "sql/VxKDatabaseManager.h"

namespace QZN {

using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kInteger;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kLazyLoad;
using platform::Ref;

namespace {

const WZTableEntity::Table& placeForVersionTable() {
  static const WZTableEntity::Table table{nullptr,
                                          {},
                                          {
                                              {JVMB_QUILLA::VxModelId, kIntegerPrimaryKey, kLazyLoad},
                                              {WZPlaceForVersionVersionId, kInteger, kCreateIndex},
                                              {WZPlaceForVersionPlaceId, kInteger},
                                          }};
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZPlaceForVersionEntity, WZTableEntity, nullptr, nullptr)

WZPlaceForVersionEntity::WZPlaceForVersionEntity(std::string tableName,
                                                 Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                                                 JVMB_QUILLA::VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, placeForVersionTable()) {
  addMultiColumnIndexUnique({WZPlaceForVersionPlaceId, WZPlaceForVersionVersionId}, false);
  setCanCreateModels(false);
  setModelClass(WZPlaceForVersion::staticClass());
}

WZPlaceForVersionEntity::~WZPlaceForVersionEntity() = default;

}  // namespace QZN
