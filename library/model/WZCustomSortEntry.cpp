// Custom sort entries: making one, its description, and the containers of given objects.
#include "library/model/WZCustomSortEntry.h"

#include "library/database/WZDatabase.h"
#include "library/entities/WZCustomSortEntryEntity.h"
#include "platform/TextFormat.h"
#include "store/VxModel.h"

namespace QZN {

using platform::Ref;
using platform::Value;

using JVMB_QUILLA::VxDatabase;
using JVMB_QUILLA::VxModel;

// Makes new entry records and finds the containers whose orders mention given objects. A new
// record starts without a model id, takes its four columns through the locked setters, and is
// persisted last, so the row-id indexes take it in with its columns set. The metadata change is
// noted after that, and a call that makes no entry notes nothing. The container lookup goes the
// other way, from object uuids to container uuids, straight through the table.
Ref<WZCustomSortEntry> WZCustomSortEntry::createWithContainerUuidPurposeObjectUuidOrderNumberInDatabase(
    const Value& containerUuid, const Value& purpose, const Value& objectUuid, uint64_t orderNumber,
    WZDatabase* database) {
  if (containerUuid.isNil() || objectUuid.isNil()) return nullptr;
  Ref<VxDatabase> db = database ? Ref<VxDatabase>(database) : WZDatabase::database();
  if (!db) return nullptr;
  Ref<WZCustomSortEntry> entry = VxModel::createWithModelIdInDatabase<WZCustomSortEntry>(Value(), db.get());
  if (!entry) return nullptr;
  entry->cacheContainerUuid(containerUuid);
  entry->cachePurpose(purpose);
  entry->cacheObjectUuid(objectUuid);
  entry->cacheOrderNumber(orderNumber);
  // The table has no writer of its own: persisting writes no row and only joins the
  // entity's row-id indexes.
  entry->persist();
  // db is held as the general VxDatabase; the note exists on WZDatabase, so a database of another
  // class is passed over and the entry is still returned.
  if (Ref<WZDatabase> library = platform::refCast<WZDatabase>(db)) library->setNeedToNoteMetadataChange();
  return entry;
}

Value WZCustomSortEntry::containerUuidsForCustomSortsContainingUuidsInFromDatabase(const Value& objectUuids,
                                                                                   WZDatabase* database) {
  if (objectUuids.count() == 0) return Value();
  return VxModel::selectDistinctFromDatabaseWhere(staticClass(), WZCustomSortEntryContainerUuid, database,
                                                  std::string(WZCustomSortEntryObjectUuid) + " in (#?)", objectUuids);
}

std::string WZCustomSortEntry::description() const {
  Value args[] = {Value(orderNumber()), objectUuid()};
  return platform::TextFormat::format("WZCustomSortEntry order: %lu for object uuid: %@", args);
}

}  // namespace QZN
