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

  bool ignoreCurrentDatabaseChanges() const { return _ignoreCurrentDatabaseChanges; }
  void setIgnoreCurrentDatabaseChanges(bool yes) { _ignoreCurrentDatabaseChanges = yes; }

  // The new row's id number, or nil when nothing was written.
  Value createChangeForUuidTypeMaskChangeDateChangeDbUuid(const Value& uuid, int32_t type, uint64_t mask,
                                                          std::optional<platform::Date> changeDate,
                                                          const Value& changeDbUuid);
  // The ids of the written rows, as a set.
  Value createChangeForUuidsTypeMaskChangeDateChangeDbUuid(const Value& uuids, int32_t type, uint64_t mask,
                                                           std::optional<platform::Date> changeDate,
                                                           const Value& changeDbUuid);
  void updateChangeForModelIdNewMaskChangeDate(const Value& modelId, uint64_t mask,
                                               std::optional<platform::Date> changeDate);
  Value uuidsForChangeType(int32_t type);
  Value uuidsForChangeTypeAfterDateLimitToUuids(int32_t type, platform::Date date, const Value& limit);
  Value uuidToDbMapForChangeTypeAfterDateLimitToUuids(int32_t type, platform::Date date, const Value& limit);
  Value uuidsForConcatenatedChangeUuidChangeTypeAfterDateLimitToUuids(const std::string& expression, int32_t type,
                                                                     platform::Date date, const Value& limit);
  Value uuidToDbMapForConcatenatedChangeUuidChangeTypeAfterDateLimitToUuids(const std::string& expression,
                                                                           int32_t type, platform::Date date,
                                                                           const Value& limit);
  Value modifiedUuidsToMasksAfterDateLimitToUuids(platform::Date date, const Value& limit);
  Value modifiedUuidsForDbToMasksAfterDateLimitToUuidsExcludeDbUuid(platform::Date date, const Value& limit,
                                                                   const Value& excludeDbUuid);
  Value modifiedUuidsToMasksForConcatenatedChangeUuidAfterDateLimitToUuids(const std::string& expression,
                                                                          platform::Date date,
                                                                          const Value& limit);
  Value modifiedUuidsForDbToMasksForConcatenatedChangeUuidAfterDateLimitToUuidsExcludeDbUuid(
      const std::string& expression, platform::Date date, const Value& limit, const Value& excludeDbUuid);
  // Copied rows keep naming the database they came from.
  Ref<VxKPreparedSql> readForDupSqlWhere(const std::string& where) override;

  // nil when either is nil; else first "#" second.
  static Value concatenateUuidsSecondUuid(const Value& first, const Value& second);
  static Value concatenateUuidSetSecondSet(const Value& first, const Value& second);

 private:
  Ref<VxKPreparedSql> _updateMaskSql;
  bool _ignoreCurrentDatabaseChanges = false;
};

}  // namespace JVMB_QUILLA
