#pragma once
// WZKeywordForVersionEntity: the keyword-for-version table "WZKeywordForVersion" of the
// library file, the keywords of each version. It makes no records: its rows are read as
// columns.
//
// Threading: as every entity.
//
//   Ref<VxRidList> ids = entity->selectDistinctListWhere("keywordId", "versionId=?", versionId);

#include <string>

#include "library/entities/WZTableEntity.h"

namespace QZN {

inline constexpr const char* WZKeywordForVersionTableName = "WZKeywordForVersion";
inline constexpr const char* WZKeywordForVersionVersionId = "versionId";
inline constexpr const char* WZKeywordForVersionKeywordId = "keywordId";

class WZKeywordForVersionEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZKeywordForVersionEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                            JVMB_QUILLA::VxDatabase* database);
  ~WZKeywordForVersionEntity() override;
};

}  // namespace QZN
