#pragma once
// WZStatisticEntity: the property table "WZStatistic" of the properties file: numeric
// statistics of versions ("numberProperty"), by property key. See WZSearchPropertyEntity.
//
// Threading: as every entity.
//
//   uint64_t n = statistics->statisticForKeyVersionId("PlayCount", Value(int64_t{12}));

#include <cstdint>
#include <string>

#include "library/entities/WZSearchPropertyEntity.h"

namespace QZN {

inline constexpr const char* WZStatisticTableName = "WZStatistic";

class WZStatisticEntity : public WZSearchPropertyEntity {
  QUILLAN_CLASS
 public:
  WZStatisticEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                    JVMB_QUILLA::VxDatabase* database);
  ~WZStatisticEntity() override;

  // Version id -> "numberProperty" of the key's rows of the versions (a collection of ids a
  // "#?" takes: an array, a set or a row-id list); rows without a value are left out. Empty
  // when none matches; nil when the query fails.
  Value statisticsForKeyForVersionIds(const std::string& propertyKey, const Value& versionIds);
  // The value of the key's row of the version as an unsigned integer (the fraction dropped):
  // 0 when there is none, and for a negative value or one that is no number.
  uint64_t statisticForKeyVersionId(const std::string& propertyKey, const Value& versionId);
};

}  // namespace QZN
