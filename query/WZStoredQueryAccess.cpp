/*
 * Answers album-query calls on untyped platform objects by casting each one to the query or select
 * class that can serve it and forwarding the call. An object of an unsuited class is no error:
 * getters answer nil, false or an empty list, and setters do nothing. Control usually runs from a
 * query to its select, and from that select to the matching version ids. The calls share no state
 * here, so what they change or keep lives in the query and select objects passed in.
 */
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
  // The cast gives null for a null database and for one of another class, so both are served alike
  // here. matchingVersionIdsLimitedToFromDatabase is stricter and tells the two apart.
  auto* library = dynamic_cast<WZDatabase*>(database);
  if (auto* filter = dynamic_cast<WZMultiItemQuery*>(&query)) return filter->selectForQuery(library);
  // A criterion has no select of its own to ask, so WZSelect translates it, where a filter answers
  // for itself.
  if (auto* criterion = dynamic_cast<WZSingleItemQuery*>(&query))
    return WZSelect::selectFromSingleItemQuery(criterion, library);
  return nullptr;
}

platform::Ref<JVMB_QUILLA::VxRidList> WZStoredQueryAccess::matchingVersionIdsLimitedToFromDatabase(
    platform::Object& select, JVMB_QUILLA::VxRidList* limit, JVMB_QUILLA::VxDatabase* database) {
  auto* node = dynamic_cast<WZSelect*>(&select);
  auto* library = dynamic_cast<WZDatabase*>(database);
  // A null database may pass, but one of another class is refused. Its failed cast would otherwise
  // look the same as no database at all, and the select would run as if none had been named.
  if (!node || (database && !library)) return nullptr;
  return node->matchingVersionIdsLimitedToFromDatabase(limit, library);
}

platform::Ref<platform::Object> WZStoredQueryAccess::queryWithInfoDictionary(const platform::Value& dictionary) {
  return WZMultiItemQuery::createWithInfoDictionary(dictionary);
}

// A filter can be asked about its predicates. A criterion has none below it, so its own enabled
// flag is the answer, and an object that is no query gets false from isEnabled.
bool WZStoredQueryAccess::hasEnabledPredicates(const platform::Object& query) {
  if (const auto* filter = dynamic_cast<const WZMultiItemQuery*>(&query)) return filter->hasEnabledPredicates();
  return isEnabled(query);
}

bool WZStoredQueryAccess::stackPicksOnly(const platform::Object& query) {
  const auto* filter = dynamic_cast<const WZMultiItemQuery*>(&query);
  return filter && filter->stackPicksOnly();
}

void WZStoredQueryAccess::setStackPicksOnly(platform::Object& query, bool yes) {
  if (auto* filter = dynamic_cast<WZMultiItemQuery*>(&query)) filter->setStackPicksOnly(yes);
}

// The answer has three states: true, false, and nothing when the object is no filter or the
// filter's value is nil. Callers must not read nothing as false.
std::optional<bool> WZStoredQueryAccess::preConversionIgnoreStackGroupings(const platform::Object& query) {
  const auto* filter = dynamic_cast<const WZMultiItemQuery*>(&query);
  if (!filter || filter->preConversionIgnoreStackGroupings().isNil()) return std::nullopt;
  return filter->preConversionIgnoreStackGroupings().boolValue();
}

// Each subquery is handed out as a plain object with its own reference, in the filter's order. A
// criterion gives an empty list.
std::vector<platform::Ref<platform::Object>> WZStoredQueryAccess::enabledSubqueries(platform::Object& query) {
  std::vector<platform::Ref<platform::Object>> out;
  if (auto* filter = dynamic_cast<WZMultiItemQuery*>(&query))
    for (const platform::Ref<WZQuery>& q : filter->enabledSubqueries()) out.emplace_back(q);
  return out;
}

void WZStoredQueryAccess::setIsEnabled(platform::Object& query, bool yes) {
  if (auto* q = dynamic_cast<WZQuery*>(&query)) q->setIsEnabled(yes);
}

void WZStoredQueryAccess::addChangeObserver(platform::Object&, platform::Object*) {}

platform::Ref<platform::Object> WZStoredQueryAccess::selectFromFilterInDatabase(platform::Object& query,
                                                                                JVMB_QUILLA::VxDatabase* database) {
  // The enabled test comes first, so a disabled query is never translated. Nil can thus mean
  // either a disabled query or one without a select.
  return isEnabled(query) ? selectForQueryInDatabase(query, database) : nullptr;
}

void WZStoredQueryAccess::install() { WZAlbumQueryAccess::install(platform::makeRef<WZStoredQueryAccess>()); }

}  // namespace QZN
