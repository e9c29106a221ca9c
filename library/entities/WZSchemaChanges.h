#pragma once
// WZSchemaChanges: the schema minor versions at which the library files changed, and the
// names of the library tables that no table class of its own declares.
//
// The table classes test a database's `schemaMinorVersion()` against these numbers: a
// column or row-id-index table of a later minor version does not exist for the program.
//
//   if (database->schemaMinorVersion() >= kSchemaChange_WZVersionMasterId) ...

#include <cstdint>

namespace QZN {

// ===== Minor versions tested by the table classes ===========================================

// Keywords have "shortcut".
inline constexpr int64_t kSchemaChange_WZKeywordShortcut = 90;
// Versions have "masterId".
inline constexpr int64_t kSchemaChange_WZVersionMasterId = 90;
// The row-id-index tables exist: every table class that keeps one tests this number.
inline constexpr int64_t kSchemaChange_WZImageProxyStateRidIndexes = 92;

// ===== Minor versions no table class tests ==================================================

inline constexpr int64_t kSchemaChange_WZMasterRidIndexes = 90;
inline constexpr int64_t kSchemaChange_WZVersionRidIndexes = 90;
inline constexpr int64_t kSchemaChange_WZImageProxyStateThumbnailRotation = 90;
inline constexpr int64_t kSchemaChange_WZMasterOriginalVersionUuid = 90;
inline constexpr int64_t kSchemaChange_WZAlbumFaceSortKeyPath = 107;

// ===== Tables without a table class of their own ============================================

// The object store's admin-data table.
inline constexpr const char* WZAdminDataTableName = "WZAdminData";
// The row-id-index tables: the indexed table's name followed by "_RidIndexes".
inline constexpr const char* WZAlbumVersion_RidIndexesTableName = "WZAlbumVersion_RidIndexes";
inline constexpr const char* WZImageProxyState_RidIndexesTableName = "WZImageProxyState_RidIndexes";
inline constexpr const char* WZMaster_RidIndexesTableName = "WZMaster_RidIndexes";
inline constexpr const char* WZVersion_RidIndexesTableName = "WZVersion_RidIndexes";
// Tables of the library that nothing here reads or creates.
inline constexpr const char* WZAttachmentTableName = "WZAttachment";
inline constexpr const char* WZImageAdjustmentTableName = "WZImageAdjustment";
inline constexpr const char* WZAlbumChangeTableName = "WZAlbumChange";

}  // namespace QZN
