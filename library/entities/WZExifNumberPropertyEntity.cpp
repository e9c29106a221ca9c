// The property table "WZExifNumberProperty".
#include "library/entities/WZExifNumberPropertyEntity.h"

#include "library/model/WZPropertyKeys.h"
#include "sql/VxKDatabaseManager.h"

namespace QZN {

namespace {

// Adds a decimal value and a modification date, both indexed, to the table that the search
// property entity builds, and leaves the rest of the work to that class. The constructor also
// passes it the property key and version id columns, in that order.
const WZTableEntity::Table& exifNumberPropertyTable() {
  // Built once on first use; the base constructor receives a reference to this lasting object.
  static const WZTableEntity::Table table = WZSearchPropertyEntity::propertyTable({
      {WZPropertyNumberValue, JVMB_QUILLA::kDecimal, JVMB_QUILLA::kCreateIndex},
      {JVMB_QUILLA::VxModDate, JVMB_QUILLA::kTimestamp, JVMB_QUILLA::kCreateIndex},
  });
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZExifNumberPropertyEntity, WZSearchPropertyEntity, nullptr, nullptr)

WZExifNumberPropertyEntity::WZExifNumberPropertyEntity(std::string tableName,
                                                       Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                                                       JVMB_QUILLA::VxDatabase* database)
    : WZSearchPropertyEntity(std::move(tableName), std::move(databaseManager), database, exifNumberPropertyTable(),
                             {WZPropertyPropertyKey, WZPropertyVersionId}) {}

WZExifNumberPropertyEntity::~WZExifNumberPropertyEntity() = default;

}  // namespace QZN
