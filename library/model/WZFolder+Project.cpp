// Projects: image-date ranges for one project and many, project lists, masters, stack
// counts and event names from dates.
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "library/database/WZDatabase.h"
#include "library/model/WZFolder.h"
#include "library/model/WZMaster.h"
#include "library/model/WZVersion.h"
#include "platform/Locale.h"
#include "platform/Log.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "store/VxDatabase.h"
#include "store/VxEntity.h"
#include "store/VxModel.h"
#include "store/VxUuidModel.h"

namespace QZN {

using JVMB_QUILLA::VxDatabase;
using JVMB_QUILLA::VxKResultSet;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelArray;
using JVMB_QUILLA::VxModelCollection;
using JVMB_QUILLA::VxModelSet;
using JVMB_QUILLA::VxUuidModel;
using platform::Date;
using platform::Ref;
using platform::Value;

namespace {

// The having clause keeps a single group, the project's versions that are neither in the trash nor
// originals. A project without such versions gives no row at all, rather than a row of nulls.
constexpr const char* kOneProjectSql =
    "select min(imageDate), max(imageDate) from WZVersion group by projectUuid, isInTrash, isOriginal having "
    "projectUuid=? and isInTrash=0 and isOriginal=0";
constexpr const char* kManyProjectsSql =
    "select min(imageDate), max(imageDate), projectUuid from WZVersion group by projectUuid, isInTrash, isOriginal "
    "having projectUuid in (#?) and isInTrash=0 and isOriginal=0";
// Grouped by project alone, so there is one row for each project that has versions; a project with
// none gives no row. The order of the rows is the order of the caller's list.
constexpr const char* kDateOrderSql =
    "select projectUuid, min(imageDate), max(imageDate) from WZVersion group by projectUuid having projectUuid in "
    "(#?) order by min(imageDate)";
constexpr const char* kProjectsWhere = "folderType=2 and isMagic=0 and isInTrash=0";

Value projectTypes() { return Value::set({Value(2)}); }

// The library connection of a database; nil for none.
Ref<JVMB_QUILLA::VxKDatabaseManager> connectionOf(VxDatabase* database) {
  // The cast gives null for a database of another class, so callers need just one check for both
  // that case and no database.
  Ref<WZDatabase> library = platform::refCast<WZDatabase>(Ref<VxDatabase>(database));
  return library ? library->databaseManager() : nullptr;
}

// The creation date twice, or neither when there is none.
WZImageDateRange creationRange(const WZFolder& project) {
  std::optional<Date> created = project.createDate();
  return {created, created};
}

// Runs `query` (which reads the result set it opens); an exception is logged with the
// caller's name and the set closed.
template <class Read>
void readRows(const char* caller, Ref<VxKResultSet> rs, Read&& read) {
  // A query that gave no result set reads as no rows; the caller's variables keep their starting
  // values.
  if (!rs) return;
  try {
    // The reader steers the loop: true goes on to the next row, false stops. Rows handled before
    // an exception keep their effect.
    while (rs->next())
      if (!read(*rs)) break;
  } catch (const std::exception& e) {
    platform::consoleLog(std::string("Exception thrown from ") + caller + ": " + e.what());
  }
  rs->close();
}

}  // namespace

Value WZFolder::projectUuidsForFolder(const WZFolder* folder) {
  if (!folder) return Value();
  // The folder's own path and the project type 2 select the rows, searched in the folder's own
  // database.
  return folderUuidsForFolderPathFolderTypesFromDatabase(folder->folderPath(), projectTypes(),
                                                         folder->database().get());
}

std::optional<VxModelSet> WZFolder::projectsForFolder(const WZFolder* folder) {
  if (!folder) return std::nullopt;
  return foldersForFolderPathFolderTypesFromDatabase(folder->folderPath(), projectTypes(), folder->database().get());
}

// ----- date ranges ----------------------------------------------------------------------

std::optional<WZImageDateRange> WZFolder::projectImageDateRange() {
  // A range already held is returned without a query, so the database is asked only while the
  // range is unset.
  if (std::optional<WZImageDateRange> held = wzLockedCopy(_spinlock, m_imageDateRange)) return held;
  Ref<JVMB_QUILLA::VxKDatabaseManager> connection = connectionOf(database().get());
  if (!connection) return std::nullopt;
  std::optional<Date> earliest, latest;
  // Kept apart from the dates because a row may arrive with null dates, when no version in the
  // group has an image date. That case counts as found and does not fall back to the creation
  // date.
  bool found = false;
  readRows("imageDateRangeForProject", connection->query(kOneProjectSql, uuid()), [&](VxKResultSet& rs) {
    found = true;
    earliest = rs.dateForColumnIndex(0);
    latest = rs.dateForColumnIndex(1);
    return false;
  });
  // Without a row the creation date serves as both ends: an empty project created on 3 May gets
  // the range 3 May to 3 May.
  if (!found) std::tie(earliest, latest) = std::pair(createDate(), createDate());
  // A missing date leaves the range unset rather than half set.
  if (earliest && latest) setImageDateRange(WZImageDateRange{earliest, latest});
  // Reads the field back instead of returning the local dates, so the result is empty when a date
  // was missing and nothing was stored.
  return wzLockedCopy(_spinlock, m_imageDateRange);
}

Value WZFolder::imageDateRangeForProject() {
  std::optional<WZImageDateRange> range = projectImageDateRange();
  return range ? range->asArray() : Value();
}

void WZFolder::prefetchImageDateRangesForProjects(const VxModelSet& projects) {
  platform::ValueSet wanted;
  for (const Ref<VxModel>& m : projects)
    if (Ref<WZFolder> p = platform::refCast<WZFolder>(m); p && !p->hasImageDateRangeForProject())
      wanted.insert(p->uuid());
  // With every range already held, or no project in the set, no query is run.
  if (wanted.empty()) return;
  // One database is taken for the whole set, so the projects passed in should belong together.
  Ref<VxDatabase> db = VxModel::databaseForModels(projects);
  Ref<JVMB_QUILLA::VxEntity> folders = db ? db->entityForClass(staticClass()) : nullptr;
  Ref<JVMB_QUILLA::VxKDatabaseManager> connection = connectionOf(db.get());
  if (!folders || !connection) return;
  platform::ValueSet found;
  readRows("prefetchImageDateRangesForProjects:", connection->query(kManyProjectsSql, Value::set(wanted)),
           [&](VxKResultSet& rs) {
             std::optional<Date> earliest = rs.dateForColumnIndex(0), latest = rs.dateForColumnIndex(1);
             std::optional<std::string> uuid = rs.stringForColumnIndex(2);
             // A row without both dates is not marked as found, so its project is given its
             // creation date in the loop below. With A dated, B undated and C without a row, found
             // holds only A, and B and C take the fallback.
             if (!earliest || !latest || !uuid) return true;
             found.insert(Value(*uuid));
             // Only a project already in the entity's cache receives its range; the uuid is marked
             // as found either way, so the fallback leaves it alone.
             if (Ref<WZFolder> p = platform::refCast<WZFolder>(folders->cachedModelForUuid(*uuid)))
               p->setImageDateRange(WZImageDateRange{earliest, latest});
             return true;
           });
  for (const Value& uuid : wanted) {
    if (found.count(uuid)) continue;
    Ref<WZFolder> p = platform::refCast<WZFolder>(VxUuidModel::modelForUuidFromDatabase(staticClass(), uuid, db.get()));
    // The range is tested again because it may have been set since the wanted uuids were gathered.
    if (p && !p->hasImageDateRangeForProject()) p->setImageDateRange(creationRange(*p));
  }
}

// ----- lists ----------------------------------------------------------------------------

bool WZFolder::isEmpty() const {
  // Masters in the trash do not count, so a project whose masters are all in the trash is empty,
  // though masters() still returns them.
  return !VxModel::modelExistsFromDatabaseWhere(WZMaster::staticClass(), database().get(),
                                                "projectUuid=? and isInTrash=0", uuid());
}

std::optional<VxModelSet> WZFolder::masters() const {
  return VxModel::modelsFromDatabaseWhere(WZMaster::staticClass(), database().get(), "projectUuid=?", uuid());
}

std::optional<VxModelSet> WZFolder::allProjectsFromDatabase(VxDatabase* database) {
  return VxModel::modelsFromDatabaseWhere(staticClass(), database, kProjectsWhere);
}

std::optional<VxModelSet> WZFolder::allProjectsWhereArgs(const std::string& where, const Value& args) {
  // Without a condition the arguments are ignored, since the fixed clause has no placeholders.
  // Otherwise the condition is put in parentheses: for "a=1 or b=2" the "or" would else bind more
  // loosely than the "and" and let in folders that are not projects.
  if (where.empty())
    return VxModel::modelsFromDatabaseWhereArgs(staticClass(), nullptr, kProjectsWhere, Value::array());
  return VxModel::modelsFromDatabaseWhereArgs(staticClass(), nullptr,
                                              std::string(kProjectsWhere) + " and (" + where + ")",
                                              args.isNil() ? Value::array() : args);
}

// The set of projects has no order of its own, so it only supplies the uuids; the list is built in
// the order in which the rows arrive.
VxModelArray WZFolder::projectsOrderedByMinImageDateWhereArgs(const std::string& where, const Value& args) {
  VxModelArray ordered;
  std::optional<VxModelSet> projects = allProjectsWhereArgs(where, args);
  if (!projects || projects->empty()) return ordered;
  Value uuids = VxUuidModel::uuidsForModels(*projects);
  ordered.reserve(projects->size());
  Ref<JVMB_QUILLA::VxKDatabaseManager> connection = connectionOf(VxModel::databaseForModels(*projects).get());
  if (!connection) return ordered;
  readRows("projectsOrderedByMinImageDateWhere:args:", connection->query(kDateOrderSql, uuids), [&](VxKResultSet& rs) {
    std::optional<std::string> uuid = rs.stringForColumnIndex(0);
    if (!uuid) return true;
    // Looked up in the default database, as the stored behaviour has it.
    Ref<WZFolder> p = platform::refCast<WZFolder>(VxUuidModel::modelForUuid(staticClass(), Value(*uuid)));
    if (!p) return true;
    ordered.push_back(p);
    std::optional<Date> earliest = rs.dateForColumnIndex(1), latest = rs.dateForColumnIndex(2);
    // Each row with both dates also fills the project's range, which spares a later
    // projectImageDateRange() its query.
    if (earliest && latest) p->setImageDateRange(WZImageDateRange{earliest, latest});
    return true;
  });
  return ordered;
}

platform::ValueDictionary WZFolder::gatherStacksVersionsCountForMasters(const VxModelCollection& masters) {
  platform::ValueDictionary counts;
  if (masters.empty()) return counts;
  Value uuids = VxUuidModel::uuidsForModels(masters);
  std::optional<VxModelSet> versions = VxModel::modelsFromDatabaseWhere(
      WZVersion::staticClass(), VxModel::databaseForModels(masters).get(), "masterUuid in (#?)", uuids);
  if (!versions) return counts;
  // Counts are kept as plain integers while the versions are walked and wrapped as values at the
  // end. Versions without a stack are skipped: stacks S1, S1, S2 and none give S1 = 2 and S2 = 1.
  // Only versions of the given masters are counted, not the whole stack.
  std::unordered_map<Value, uint64_t, platform::ValueHash> tally;
  for (const Ref<VxModel>& m : *versions)
    if (Ref<WZVersion> v = platform::refCast<WZVersion>(m))
      if (Value stack = v->stackUuid(); !stack.isNilOrNull()) ++tally[stack];
  for (const auto& [stack, n] : tally) counts.emplace(stack, Value(n));
  return counts;
}

std::optional<std::string> WZFolder::localizedNameFromDate(const std::optional<Date>& date) const {
  if (!date) return std::nullopt;
  // The locale is fetched on the first call that has a date and kept for the life of the process,
  // so later calls format with that same object.
  static const platform::Locale locale = platform::Locale::current(platform::Locale::Category::Time);
  return locale.mediumDateText(*date);
}

}  // namespace QZN
