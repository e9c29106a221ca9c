#pragma once
// VxChangeEntity: an entity for a change-log table: each row says that the record with a
// uuid changed in a way (a type, a 64-bit field mask) at a time, in this database or in
// another one named by its uuid. A change of a relation is logged under the two uuids joined
// by "#". Queries answer which uuids changed after a date, of which type, in which database
// and with which fields (masks OR-ed per uuid in VxCombinedMask boxes).
//
// Threading: as every entity.
//
//   auto changes = platform::makeRef<VxChangeEntity>("Changes", manager, db);
//   changes->createChangeForUuidTypeMaskChangeDateChangeDbUuid(uuid, 0, 4, std::nullopt, std::nullopt);

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "store/VxEntity.h"

namespace JVMB_QUILLA {

inline constexpr const char* VxChangeUuid = "changeUuid";
inline constexpr const char* VxChangeType = "changeType";
inline constexpr const char* VxChangeMask = "changeMask";
inline constexpr const char* VxChangeDate = "changeDate";
inline constexpr const char* VxChangeDbUuid = "changeDbUuid";

class VxChangeEntity : public VxEntity {
  QUILLAN_CLASS
 public:
  // The base initializer, the six change columns, no models.
  VxChangeEntity(std::string tableName, Ref<VxKDatabaseManager> databaseManager, VxDatabase* database);
  // initWithJoinTableName:forDatabaseManager:forDatabase: (without the change columns).
  struct JoinTable {};
  VxChangeEntity(JoinTable, std::string tableName, Ref<VxKDatabaseManager> databaseManager, VxDatabase* database);
  ~VxChangeEntity() override;

  // While set, changes of this database (no database uuid) are not written and no mask
  // update runs.
  bool ignoreCurrentDatabaseChanges() const { return _ignoreCurrentDatabaseChanges.load(); }
  void setIgnoreCurrentDatabaseChanges(bool yes) { _ignoreCurrentDatabaseChanges.store(yes); }

  // The new row's id number, or nil when nothing was written (nil uuid, read-only file,
  // ignored change). Type 0 and mask 0 are stored as NULL; the mask keeps all 64 bits.
  Value createChangeForUuidTypeMaskChangeDateChangeDbUuid(const Value& uuid, int32_t type, uint64_t mask,
                                                          std::optional<platform::Date> changeDate,
                                                          const Value& changeDbUuid);
  // The ids of the written rows, as a set (a uuid whose change is not written adds none).
  Value createChangeForUuidsTypeMaskChangeDateChangeDbUuid(const Value& uuids, int32_t type, uint64_t mask,
                                                           std::optional<platform::Date> changeDate,
                                                           const Value& changeDbUuid);
  // Sets mask (0 written as 0) and date (nil: now) of one row.
  void updateChangeForModelIdNewMaskChangeDate(const Value& modelId, uint64_t mask,
                                               std::optional<platform::Date> changeDate);

  // Type queries: distinct uuids (a set, or nil) or uuid -> database uuid (NULL answered as
  // this database's uuid). A limit (array or set) restricts the uuids; nil limits nothing.
  // `expression` is a select expression of the caller's code over "changeUuid", put into
  // the SQL as it is (never outside input); its forms apply a limit with members in memory.
  Value uuidsForChangeType(int32_t type);
  Value uuidsForChangeTypeAfterDateLimitToUuids(int32_t type, platform::Date date, const Value& limit);
  Value uuidToDbMapForChangeTypeAfterDateLimitToUuids(int32_t type, platform::Date date, const Value& limit);
  Value uuidsForConcatenatedChangeUuidChangeTypeAfterDateLimitToUuids(const std::string& expression, int32_t type,
                                                                      platform::Date date, const Value& limit);
  Value uuidToDbMapForConcatenatedChangeUuidChangeTypeAfterDateLimitToUuids(const std::string& expression, int32_t type,
                                                                            platform::Date date, const Value& limit);
  // Modifications (rows without a type) from `date` on: uuid -> VxCombinedMask, or, in the
  // forms with a database, uuid -> database uuid -> VxCombinedMask; masks OR-ed. An empty
  // limit matches nothing in the plain forms and limits nothing in the expression forms.
  // Each waits for the entity's queued writes; a failure answers what was gathered.
  Value modifiedUuidsToMasksAfterDateLimitToUuids(platform::Date date, const Value& limit);
  Value modifiedUuidsForDbToMasksAfterDateLimitToUuidsExcludeDbUuid(platform::Date date, const Value& limit,
                                                                    const Value& excludeDbUuid);
  Value modifiedUuidsToMasksForConcatenatedChangeUuidAfterDateLimitToUuids(const std::string& expression,
                                                                           platform::Date date, const Value& limit);
  Value modifiedUuidsForDbToMasksForConcatenatedChangeUuidAfterDateLimitToUuidsExcludeDbUuid(
      const std::string& expression, platform::Date date, const Value& limit, const Value& excludeDbUuid);
  // Copied rows keep naming the database they came from.
  Ref<VxKPreparedSql> readForDupSqlWhere(const std::string& where) override;

  // nil when either is nil; else first "#" second.
  static Value concatenateUuidsSecondUuid(const Value& first, const Value& second);
  static Value concatenateUuidSetSecondSet(const Value& first, const Value& second);

 private:
  Ref<VxKPreparedSql> _updateMaskSql GUARDED_BY(_spinlock);
  std::atomic<bool> _ignoreCurrentDatabaseChanges{false};
};

}  // namespace JVMB_QUILLA
