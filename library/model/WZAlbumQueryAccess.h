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

#include <optional>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"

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
  // The query's compiled select for evaluation in `database`: the lookups the translation
  // makes go there (the standard form ignores the database).
  virtual platform::Ref<platform::Object> selectForQueryInDatabase(platform::Object& query,
                                                                   JVMB_QUILLA::VxDatabase* /*database*/) {
    return selectForQuery(query);
  }
  // The ids of the versions in `limit` that the select matches in `database`: a fresh list,
  // nil when it cannot be evaluated.
  virtual platform::Ref<JVMB_QUILLA::VxRidList> matchingVersionIdsLimitedToFromDatabase(
      platform::Object& select, JVMB_QUILLA::VxRidList* limit, JVMB_QUILLA::VxDatabase* database) = 0;

  // The calls below answer the failure value unless the query layer overrides them.

  // A query made from a stored query dictionary (a plain value; nil makes the default
  // album filter); nil when none can be made.
  virtual platform::Ref<platform::Object> queryWithInfoDictionary(const platform::Value& dictionary);
  // Whether the query has an enabled criterion.
  virtual bool hasEnabledPredicates(const platform::Object& query);
  virtual bool stackPicksOnly(const platform::Object& query);
  virtual void setStackPicksOnly(platform::Object& query, bool yes);
  // The legacy "ignore stack groupings" flag as stored; nullopt when the query has none.
  virtual std::optional<bool> preConversionIgnoreStackGroupings(const platform::Object& query);
  virtual std::vector<platform::Ref<platform::Object>> enabledSubqueries(platform::Object& query);
  virtual void setIsEnabled(platform::Object& query, bool yes);
  // Registers an observer of the query's changes (not retained).
  virtual void addChangeObserver(platform::Object& query, platform::Object* observer);
  // The select of a filter: nil for a disabled query or one without criteria.
  virtual platform::Ref<platform::Object> selectFromFilter(platform::Object& query);
  // The same for evaluation in `database`: the translation's lookups go there (the standard
  // form ignores the database).
  virtual platform::Ref<platform::Object> selectFromFilterInDatabase(platform::Object& query,
                                                                     JVMB_QUILLA::VxDatabase* /*database*/) {
    return selectFromFilter(query);
  }

  // Installs the access (nil removes it).
  static void install(platform::Ref<WZAlbumQueryAccess> access);
  // The installed access; nil when none is.
  static platform::Ref<WZAlbumQueryAccess> installed();
};

}  // namespace QZN
