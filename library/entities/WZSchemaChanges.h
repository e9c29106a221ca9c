#pragma once
// The schema constants of the library's table classes: the schema minor versions they test,
// and the names of tables that no table class owns.

#include <cstdint>

namespace QZN {

// From this schema minor version on, the tables with row-id indexes have their
// "_RidIndexes" table.
inline constexpr int64_t kSchemaChange_WZImageProxyStateRidIndexes = 92;

inline constexpr const char* WZImageProxyState_RidIndexesTableName = "WZImageProxyState_RidIndexes";

}  // namespace QZN
