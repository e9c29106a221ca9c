#pragma once
// WZKeywordEntity: the keyword table "WZKeyword" of the library file, one WZKeyword per row
// (the keyword tree: each keyword names its parent). Below schema minor version 90 the table
// has no "shortcut".
//
// Threading: as every entity.
//
//   auto roots = entity->modelsWhere("parentId is null");

#include <string>

#include "library/entities/WZTableEntity.h"

namespace QZN {

inline constexpr const char* WZKeywordTableName = "WZKeyword";
inline constexpr const char* WZKeywordName = "name";
inline constexpr const char* WZKeywordParentId = "parentId";
inline constexpr const char* WZKeywordHasChildren = "hasChildren";
inline constexpr const char* WZKeywordShortcut = "shortcut";

class WZKeywordEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZKeywordEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                  JVMB_QUILLA::VxDatabase* database);
  ~WZKeywordEntity() override;

  // Registers the in-memory filters, in order (the constructor's last step).
  void setupFilters();
};

}  // namespace QZN
