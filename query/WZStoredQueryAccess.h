#pragma once
// WZStoredQueryAccess: the library's way to smart-album queries (WZAlbumQueryAccess), served
// by the stored query classes and the select tree. registerQueryClasses() installs it.
//
//   WZStoredQueryAccess::install();
//   WZAlbumQueryAccess::installed()->selectForQuery(*filter);   // the filter's cached select
//
// Thread safety: stateless; each call works on the objects it is given, which belong to the
// thread that evaluates them.

#include "library/model/WZAlbumQueryAccess.h"

namespace QZN {

class WZStoredQueryAccess : public WZAlbumQueryAccess {
 public:
  // A query of the query layer (a filter or a criterion); NO for any other object.
  bool isEnabled(const platform::Object& query) override;
  // A filter's cached select, a criterion's translation; nil for any other object.
  platform::Ref<platform::Object> selectForQuery(platform::Object& query) override;
  // The same, its lookups in `database` when that is a library database (else the default).
  platform::Ref<platform::Object> selectForQueryInDatabase(platform::Object& query,
                                                           JVMB_QUILLA::VxDatabase* database) override;
  // The select's matching version ids within `limit` in the library database `database`;
  // nil when the select is no select node or the database no library database.
  platform::Ref<JVMB_QUILLA::VxRidList> matchingVersionIdsLimitedToFromDatabase(
      platform::Object& select, JVMB_QUILLA::VxRidList* limit, JVMB_QUILLA::VxDatabase* database) override;

  // The album's calls on its user query and filter.
  // A filter read from the stored dictionary (nil or empty: the default album filter).
  platform::Ref<platform::Object> queryWithInfoDictionary(const platform::Value& dictionary) override;
  bool hasEnabledPredicates(const platform::Object& query) override;
  bool stackPicksOnly(const platform::Object& query) override;
  void setStackPicksOnly(platform::Object& query, bool yes) override;
  std::optional<bool> preConversionIgnoreStackGroupings(const platform::Object& query) override;
  std::vector<platform::Ref<platform::Object>> enabledSubqueries(platform::Object& query) override;
  void setIsEnabled(platform::Object& query, bool yes) override;
  // Registers nothing: the album's handler changes nothing it answers, and the seam has no
  // removal, so a registered album could outlive its registration.
  void addChangeObserver(platform::Object& query, platform::Object* observer) override;
  // A filter's select, translated with its lookups in `database` (a library database).
  platform::Ref<platform::Object> selectFromFilterInDatabase(platform::Object& query,
                                                             JVMB_QUILLA::VxDatabase* database) override;

  // Installs a new access behind the library's seam.
  static void install();
};

}  // namespace QZN
