#pragma once
// WZAlbumQueryAccess: the calls the library records make on smart-album queries and their
// selects, whose classes live in the query layer. The query layer installs one access; with
// none installed there is no query (so no select), and the callers answer as for a missing
// query. Queries and selects travel as plain objects of the query layer's classes.
//
// Threading: install before the records are used; a later install replaces the access.
// The access itself may be called from any thread.
//
//   if (Ref<WZAlbumQueryAccess> access = WZAlbumQueryAccess::installed())
//     Ref<platform::Object> select = access->selectForQuery(*query);

#include "platform/Object.h"

namespace JVMB_QUILLA {
class VxDatabase;
class VxRidList;
}  // namespace JVMB_QUILLA

namespace QZN {

class WZAlbumQueryAccess : public platform::Object {
 public:
  // The query's enabled flag.
  virtual bool isEnabled(const platform::Object& query) = 0;
  // The query's compiled select, nil when it has none.
  virtual platform::Ref<platform::Object> selectForQuery(platform::Object& query) = 0;
  // The ids of the versions in `limit` that the select matches in `database`: a fresh list,
  // nil when it cannot be evaluated.
  virtual platform::Ref<JVMB_QUILLA::VxRidList> matchingVersionIdsLimitedToFromDatabase(
      platform::Object& select, JVMB_QUILLA::VxRidList* limit, JVMB_QUILLA::VxDatabase* database) = 0;

  // Installs the access (nil removes it).
  static void install(platform::Ref<WZAlbumQueryAccess> access);
  // The installed access; nil when none is.
  static platform::Ref<WZAlbumQueryAccess> installed();
};

}  // namespace QZN
