// Stack entries: making one in memory, its description, and the lookups of a stack's
// entries.
#include "library/model/WZStackEntry.h"

#include "library/entities/WZStackEntryEntity.h"
#include "platform/TextFormat.h"
#include "store/VxDatabase.h"
#include "store/VxModel.h"

namespace QZN {

using platform::Ref;
using platform::Value;

using JVMB_QUILLA::VxDatabase;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelSet;

Ref<WZStackEntry> WZStackEntry::createWithStackUuidVersionUuidOrderNumberInDatabase(const Value& stackUuid,
                                                                                    const Value& versionUuid,
                                                                                    uint64_t orderNumber,
                                                                                    VxDatabase* database) {
  if (stackUuid.isNil()) return nullptr;
  // The nil id lets the store choose one; a nil result, with no entry made, is passed on to the
  // caller before any field is touched.
  Ref<WZStackEntry> entry = VxModel::createWithModelIdInDatabase<WZStackEntry>(Value(), database);
  if (!entry) return nullptr;
  // Each setter takes the entry's lock on its own. The form without an order number arrives here
  // with 0, so entries made that way share one order number until it is set.
  entry->cacheStackUuid(stackUuid);
  entry->cacheVersionUuid(versionUuid);
  entry->cacheOrderNumber(orderNumber);
  return entry;
}

std::optional<VxModelSet> WZStackEntry::stackEntriesWithStackUuidFromDatabase(const Value& stackUuid,
                                                                              VxDatabase* database) {
  return VxModel::modelsFromDatabaseWhere(staticClass(), database, std::string(WZStackEntryStackUuid) + "=?",
                                          stackUuid);
}

std::optional<VxModelSet> WZStackEntry::stackEntriesWithStackUuidIn(const Value& stackUuids) {
  // An empty collection is answered before any query text is built, so no "in" list without
  // members reaches the store.
  if (stackUuids.count() == 0) return std::nullopt;
  // The whole collection goes in as the one argument of "#?", however many uuids it holds.
  return VxModel::modelsWhere(staticClass(), std::string(WZStackEntryStackUuid) + " in (#?)", stackUuids);
}

std::string WZStackEntry::description() const {
  std::string out;
  out.reserve(100);
  if (!isPersisted()) out += "TEMPORARY ";
  // The arguments must follow the directives: the number for %lu, then the uuid for %@. An unsaved
  // entry with order 256 prints "TEMPORARY WZStackEntry order: 256 for version uuid: " and its
  // uuid.
  Value args[] = {Value(orderNumber()), versionUuid()};
  out += platform::TextFormat::format("WZStackEntry order: %lu for version uuid: %@", args);
  if (isDeleted()) out += " (DELETED) ";
  return out;
}

}  // namespace QZN
