// The property table "WZExifStringProperty".
#include "library/entities/WZExifStringPropertyEntity.h"

#include "library/model/WZPropertyKeys.h"
#include "sql/VxKDatabaseManager.h"

namespace QZN {

namespace {

// Adds a string id and a modification date, both indexed, to the table that the search property
// entity builds. The row holds an integer id in place of the text itself, so comparing values here
// means comparing ids. Everything else is left to the base class.
const WZTableEntity::Table& exifStringPropertyTable() {
  // Built once on first use, so the reference passed to the base constructor stays valid.
  static const WZTableEntity::Table table = WZSearchPropertyEntity::propertyTable({
      {WZPropertyStringId, JVMB_QUILLA::kInteger, JVMB_QUILLA::kCreateIndex},
      {JVMB_QUILLA::VxModDate, JVMB_QUILLA::kTimestamp, JVMB_QUILLA::kCreateIndex},
  });
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZExifStringPropertyEntity, WZSearchPropertyEntity, nullptr, nullptr)

WZExifStringPropertyEntity::WZExifStringPropertyEntity(std::string tableName,
                                                       Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                                                       JVMB_QUILLA::VxDatabase* database)
    : WZSearchPropertyEntity(std::move(tableName), std::move(databaseManager), database, exifStringPropertyTable(),
                             {WZPropertyPropertyKey, WZPropertyVersionId}) {}

WZExifStringPropertyEntity::~WZExifStringPropertyEntity() = default;

}  // namespace QZN
