#include "query/WZStoredQueryAccess.h"

#include "library/database/WZDatabase.h"
#include "query/WZMultiItemQuery.h"
#include "query/WZSelect.h"
#include "query/WZSingleItemQuery.h"
#include "store/VxRidList.h"

namespace QZN {

bool WZStoredQueryAccess::isEnabled(const platform::Object& query) {
  const auto* q = dynamic_cast<const WZQuery*>(&query);
  return q && q->isEnabled();
}

platform::Ref<platform::Object> WZStoredQueryAccess::selectForQuery(platform::Object& query) {
  return selectForQueryInDatabase(query, nullptr);
}

platform::Ref<platform::Object> WZStoredQueryAccess::selectForQueryInDatabase(platform::Object& query,
                                                                              JVMB_QUILLA::VxDatabase* database) {
  auto* library = dynamic_cast<WZDatabase*>(database);
  if (auto* filter = dynamic_cast<WZMultiItemQuery*>(&query)) return filter->selectForQuery(library);
  if (auto* criterion = dynamic_cast<WZSingleItemQuery*>(&query))
    return WZSelect::selectFromSingleItemQuery(criterion, library);
  return nullptr;
}

platform::Ref<JVMB_QUILLA::VxRidList> WZStoredQueryAccess::matchingVersionIdsLimitedToFromDatabase(
    platform::Object& select, JVMB_QUILLA::VxRidList* limit, JVMB_QUILLA::VxDatabase* database) {
  auto* node = dynamic_cast<WZSelect*>(&select);
  auto* library = dynamic_cast<WZDatabase*>(database);
  if (!node || (database && !library)) return nullptr;
  return node->matchingVersionIdsLimitedToFromDatabase(limit, library);
}

void WZStoredQueryAccess::install() { WZAlbumQueryAccess::install(platform::makeRef<WZStoredQueryAccess>()); }

}  // namespace QZN
