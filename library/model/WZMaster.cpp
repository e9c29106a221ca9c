// The master's file: where it lies, its alias and availability; its relations, its versions
// and the class queries over masters.
#include "library/model/WZMaster.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "library/database/FileAlias.h"
#include "library/database/String+Utilities.h"
#include "library/database/WZDatabase.h"
#include "library/database/WZVolume.h"
#include "library/entities/WZMasterEntity.h"
#include "library/model/WZImportGroup.h"
#include "library/model/WZVersion.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/Path.h"
#include "sql/VxKDatabaseManager.h"
#include "store/VxEntity.h"
#include "store/VxRidList.h"
#include "store/VxUuidModel.h"

namespace QZN {

using JVMB_QUILLA::VxDatabase;
using JVMB_QUILLA::VxEntity;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelCollection;
using JVMB_QUILLA::VxModelSet;
using JVMB_QUILLA::VxUuidModel;
using platform::Ref;
using platform::Value;

namespace {

// Nil and other non-text values become an empty string, so the path methods can test for emptiness
// alone.
std::string textOf(const Value& v) { return v.isText() ? v.stringValue() : std::string(); }

template <class T>
Ref<T> recordOfUuid(const Value& uuid, VxDatabase* database) {
  // A nil uuid is answered without asking the database. The result is also null when no record has
  // the uuid.
  if (uuid.isNilOrNull()) return nullptr;
  return platform::refCast<T>(VxUuidModel::modelForUuidFromDatabase(T::staticClass(), uuid, database));
}

// Whether `path` lies strictly inside `folder`, compared by path components.
bool isStrictlyInside(const std::string& path, const std::string& folder) {
  std::vector<std::string> p = platform::Path::pathComponents(platform::Path::standardizingPath(path));
  std::vector<std::string> f = platform::Path::pathComponents(platform::Path::standardizingPath(folder));
  // Comparing whole components keeps "/a/bc" from counting as inside "/a/b", which a plain text
  // prefix test would accept. The size test excludes the folder itself and also keeps std::equal
  // from reading past the end of the shorter path.
  return p.size() > f.size() && std::equal(f.begin(), f.end(), p.begin());
}

// The set of the values `get` answers for the versions, nil values left out.
platform::ValueSet valuesOfVersions(const VxModelCollection& versions,
                                    std::initializer_list<Value (WZVersion::*)() const> getters) {
  // Being a set, this collapses repeats: three versions of one master give a single uuid. Models
  // that are not versions are skipped.
  platform::ValueSet values;
  versions.forEach([&](VxModel* m) {
    if (auto* v = dynamic_cast<WZVersion*>(m))
      for (auto get : getters)
        if (Value value = (v->*get)(); !value.isNilOrNull()) values.insert(value);
    return true;
  });
  return values;
}

}  // namespace

// ===== Kind of media =======================================================================

std::string WZMaster::extension() const {
  std::string ext = platform::Path::pathExtension(textOf(fileName()));
  // "photo.jpg" gives "JPG". The character is taken as unsigned because std::toupper is undefined
  // for negative values, which bytes outside ASCII can have where char is signed.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return ext;
}

// An unknown size is answered as 0 and looks the same as an empty file; callers that need the
// difference must read fileSize().
uint64_t WZMaster::size() const {
  Value n = fileSize();
  return n.isNilOrNull() ? 0 : n.unsignedLongLongValue();
}

double WZMaster::duration() const {
  Value n = durationAsNumber();
  return n.isNilOrNull() ? 0.0 : n.doubleValue();
}

// ===== Location of the file ================================================================

Value WZMaster::masterFilePath() const {
  // The image path decides the place. An absolute path is used as it is, a relative path of a
  // managed file lies under the library's masters directory, and a relative path of a referenced
  // file is resolved on its volume.
  std::string image = textOf(imagePath());
  if (image.empty()) return Value();
  if (image.front() == '/') return Value(image);
  if (!fileIsReference()) {
    Ref<WZDatabase> db = rkDatabase();
    return db ? Value(db->mastersDirectoryPath() + "/" + image) : Value();
  }
  Ref<WZVolume> volume = fileVolume();
  // A referenced file on a missing or offline volume has no path at the moment, so nil here need
  // not mean that the record lacks one.
  if (!volume || !volume->isOnline()) return Value();
  return volume->absolutePathFromRelativePath(image);
}

// Unlike masterFilePath, this does not look at fileIsReference or at the volume: a relative path
// is placed under the masters directory in either case.
Value WZMaster::managedImagePath() const {
  std::string image = textOf(imagePath());
  if (!image.empty()) {
    if (image.front() == '/') return Value(image);
    Ref<WZDatabase> db = rkDatabase();
    return db ? Value(db->mastersDirectoryPath() + "/" + image) : Value();
  }
  // Without an image path the place is derived from the import group: its masters folder followed
  // by the file name.
  Ref<WZImportGroup> group = importGroup();
  std::optional<std::string> masters = group ? group->mastersPath() : std::nullopt;
  return masters ? Value(*masters + "/" + textOf(fileName())) : Value();
}

// The image path is not used here. With the group's folder "/L/M/g", prefix "a" and file name
// "x.jpg" the answer is "/L/M/g/a/x.jpg"; an empty prefix leaves out the middle folder.
Value WZMaster::managedImagePathWithPathPrefix(const std::string& prefix) const {
  Ref<WZImportGroup> group = importGroup();
  std::optional<std::string> masters = group ? group->mastersPath() : std::nullopt;
  if (!masters) return Value();
  return Value(prefix.empty() ? *masters + "/" + textOf(fileName())
                              : *masters + "/" + prefix + "/" + textOf(fileName()));
}

// This has the same layout as managedImagePathWithPathPrefix but starts from the group's relative
// path, so it does not depend on the group having a masters path.
Value WZMaster::relativeManagedImagePathWithPathPrefix(const std::string& prefix) const {
  Ref<WZImportGroup> group = importGroup();
  if (!group) return Value();
  std::string relative = group->relativePath();
  return Value(prefix.empty() ? relative + "/" + textOf(fileName())
                              : relative + "/" + prefix + "/" + textOf(fileName()));
}

Value WZMaster::managedPathByRemovingPathPrefix(const Value& prefix) const {
  if (!prefix.isText()) return Value();
  std::string folder = platform::Path::deletingLastPathComponent(textOf(imagePath()));
  // For image path "a/b/x.jpg" and prefix "a", the folder is "a/b" and the rest is "/b". The slash
  // is dropped below, since it would be doubled when the path is joined again, and "b" becomes the
  // new prefix.
  std::string rest = stringByRemovingPrefix(folder, prefix.stringValue());
  if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  return managedImagePathWithPathPrefix(rest);
}

// Collects the file's folder and its parents up to, but not including, the group's masters folder.
// For "/M/g/a/b/x.jpg" with masters folder "/M/g" the answer is {"/M/g/a/b", "/M/g/a"}; a file
// lying directly in "/M/g" gives none.
std::set<std::string> WZMaster::allManagedMasterDirectoryPaths() const {
  std::set<std::string> folders;
  Ref<WZImportGroup> group = importGroup();
  Value managed = managedImagePath();
  std::optional<std::string> masters = group ? group->mastersPath() : std::nullopt;
  if (!masters || !managed.isText()) return folders;
  // Only folders strictly inside the import group's masters folder: a file elsewhere (an
  // absolute image path) gives none, and the walk never climbs past that folder.
  for (std::string folder = platform::Path::deletingLastPathComponent(managed.stringValue());
       folder.size() >= 2 && isStrictlyInside(folder, *masters);
       folder = platform::Path::deletingLastPathComponent(folder))
    folders.insert(folder);
  return folders;
}

// A nil path, such as that of an offline referenced file, is passed through as nil. Without a
// library database the full path is answered.
Value WZMaster::libraryRelativeFilePath() const {
  Value path = masterFilePath();
  Ref<WZDatabase> db = rkDatabase();
  if (!path.isText() || !db) return path;
  return Value(stringByRemovingPathPrefix(path.stringValue(), db->libraryPath()));
}

// Only the volume's name is needed, so this also gives a path for a file whose volume is offline,
// where masterFilePath gives nil. Without a named volume the stored image path is answered
// unchanged.
Value WZMaster::userVisibleFilePath() const {
  Value image = imagePath();
  Ref<WZVolume> volume = fileVolume();
  if (!volume || !volume->name().isText()) return image;
  return Value(platform::Path::appendingPathComponent(volume->name().stringValue(), textOf(image)));
}

// Nil paths count as empty text, so masters without a current path sort first and compare equal to
// one another. Zero therefore does not prove that both are the same master.
int WZMaster::compare(const WZMaster& other) const {
  std::string a = textOf(libraryRelativeFilePath()), b = textOf(other.libraryRelativeFilePath());
  return a < b ? -1 : (a == b ? 0 : 1);
}

// ===== Relations ===========================================================================

Ref<WZVolume> WZMaster::fileVolume() const { return recordOfUuid<WZVolume>(fileVolumeUuid(), database().get()); }

Ref<WZImportGroup> WZMaster::importGroup() const {
  return recordOfUuid<WZImportGroup>(importGroupUuid(), database().get());
}

// Each call looks up the group record by its uuid; the name is not stored in the master.
Value WZMaster::importGroupName() const {
  Ref<WZImportGroup> group = importGroup();
  return group ? group->name() : Value();
}

// A null group stores a nil uuid and so clears the link.
void WZMaster::cacheImportGroup(const WZImportGroup* group) { cacheImportGroupUuid(group ? group->uuid() : Value()); }

Ref<WZFolder> WZMaster::project() const { return recordOfUuid<WZFolder>(projectUuid(), database().get()); }

Value WZMaster::fileAliasData() const {
  // The member has three states: nil for not read yet, g_null for read and found empty, and data.
  // The g_null marker keeps an empty column from being read again on each call. The spin lock
  // covers only the copy and the store, not the read, so two first callers may both read the
  // field.
  Value data = wzLockedCopy(_spinlock, m_fileAliasData);
  if (data.isNil()) {
    data = dataValueForField(WZMasterFileAliasDataKey);
    if (data.isNil()) data = g_null;
    wzLockedStore(_spinlock, m_fileAliasData, data);
  }
  // The g_null marker stays internal; callers see nil for a master without alias data.
  return data.isData() ? data : Value();
}

bool WZMaster::fileAliasDataIsLoaded() const {
  // A column that was read and found empty counts as loaded too, because g_null is not nil.
  return fileIsReference() && !wzLockedCopy(_spinlock, m_fileAliasData).isNil();
}

Ref<FileAlias> WZMaster::fileAlias() const {
  Value data = fileAliasData();
  if (!data.isData() || data.bytes().empty()) return nullptr;
  // The blob is outside input: only a file alias at "root" is answered; anything else, a
  // damaged archive or an error while decoding gives nil for this master alone.
  try {
    std::unique_ptr<platform::KeyedUnarchiver> coder =
        platform::KeyedUnarchiver::createForReadingWithData(data.bytes());
    if (!coder) return nullptr;
    // The decoder has to be registered before the root is decoded, since that is when the archived
    // class name is looked up.
    coder->setDecoderForClassName(FileAlias::kArchivedClassName,
                                  [](platform::KeyedUnarchiver& c) { return Value(FileAlias::createWithCoder(c)); });
    Value root = coder->decodeObjectForKey("root");
    // A failure shows only after decoding, so it is checked here and not when the coder is made.
    if (coder->failed() || !root.isObject()) return nullptr;
    return platform::refCast<FileAlias>(root.object());
  } catch (...) {
    return nullptr;
  }
}

// ===== Availability ========================================================================

bool WZMaster::isOffline() const {
  // Managed files are never offline. A referenced file whose volume record cannot be found counts
  // as offline, just like one on a volume that is not mounted.
  if (!fileIsReference()) return false;
  Ref<WZVolume> volume = fileVolume();
  return !volume || volume->isOffline();
}

bool WZMaster::isLikelyAvailable() const { return !isOffline() && !isMissing(); }

bool WZMaster::isReallyAvailable() const { return !isOffline() && isLikelyAvailable(); }

Ref<WZMaster> WZMaster::masterNotInTrash() const {
  // The const_cast is needed because Ref holds a non-const pointer. The caller gets this same
  // record, not a copy, so changes made through it are seen by all other holders.
  return isInTrash() ? nullptr : Ref<WZMaster>(const_cast<WZMaster*>(this));
}

// ===== Versions ============================================================================

VxModelSet WZMaster::versions() {
  VxModelSet found;
  Ref<WZDatabase> db = rkDatabase();
  Ref<JVMB_QUILLA::VxRelationshipCache> cache = db ? db->versionIdsForMasterId() : nullptr;
  Value key(modelId());
  // Any set the cache returns decides the answer, even an empty one, which means no versions and
  // saves the query. Cached ids are loaded without checking originals or trash again, so the cache
  // must be kept current through addVersion and removeVersion.
  if (Ref<JVMB_QUILLA::VxForeignKeySet> ids = cache ? cache->foreignKeysForKey(key) : nullptr) {
    auto members = ids->allObjects();
    if (!members->empty())
      if (auto loaded = VxModel::modelsForIdsFromDatabase(
              WZVersion::staticClass(), Value::set(platform::ValueSet(members->begin(), members->end())),
              database().get()))
        found = std::move(*loaded);
  } else {
    Ref<VxEntity> versionTable = db ? db->entityForClass(WZVersion::staticClass()) : nullptr;
    Ref<JVMB_QUILLA::VxKDatabaseManager> connection = versionTable ? versionTable->databaseMgr() : nullptr;
    // The count is taken before the query because a nil result alone does not show whether there
    // were no rows or the statement failed.
    uint32_t errorsBefore = connection ? connection->sqlErrorCount() : 0;
    std::optional<VxModelSet> loaded = VxModel::modelsFromDatabaseWhere(
        WZVersion::staticClass(), database().get(), "masterUuid=? and isOriginal=0 and isInTrash=0", uuid());
    if (loaded) found = std::move(*loaded);
    // No rows is known to be empty; a failed query proves nothing and is not cached.
    if (cache && connection && connection->sqlErrorCount() == errorsBefore) cacheVersions(found);
  }
  // Both branches mark the master as recently used. This changes the record and is why the method,
  // and those that call it, are not const.
  setWasRecentlyUsed(true);
  return found;
}

// Originals and trashed versions are included, unlike in versions(), and the result is neither
// taken from the cache nor put into it.
std::optional<VxModelSet> WZMaster::allVersions() const {
  return VxModel::modelsFromDatabaseWhere(WZVersion::staticClass(), database().get(), "masterUuid=?", uuid());
}

// A current version is preferred; only when there is none may the answer be an original or a
// trashed version. Which one of several is returned depends on the set's order.
Ref<WZVersion> WZMaster::anyVersion() {
  VxModelSet current = versions();
  if (!current.empty()) return platform::refCast<WZVersion>(*current.begin());
  std::optional<VxModelSet> all = allVersions();
  return all && !all->empty() ? platform::refCast<WZVersion>(*all->begin()) : nullptr;
}

Ref<WZVersion> WZMaster::oldestVersion() {
  // The set is held in a local so that its records stay alive while they are compared.
  VxModelSet current = versions();
  return oldestVersionFromVersions(current);
}

Ref<WZVersion> WZMaster::oldestVersionFromVersions(const VxModelCollection& versions) {
  Ref<WZVersion> oldest;
  versions.forEach([&](VxModel* m) {
    auto* v = dynamic_cast<WZVersion*>(m);
    if (!v) return true;
    // The lowest version number wins, and the lower model id breaks ties so that the answer does
    // not depend on the set's order. Given number 2 with id 5, number 1 with id 9 and number 1
    // with id 7, the record with id 7 is chosen.
    if (!oldest || v->versionNumber() < oldest->versionNumber() ||
        (v->versionNumber() == oldest->versionNumber() && v->modelId() < oldest->modelId()))
      oldest = Ref<WZVersion>(v);
    return true;
  });
  return oldest;
}

// Answers the next free number: with a highest version number of 3 it gives 4. Nothing is
// reserved, so a second call before the new version is saved gives 4 again.
Value WZMaster::versionCounter() const {
  Value max = WZVersion::maxVersionNumberForMasterUuidsFromDatabase(Value::set({uuid()}), database().get());
  return Value(max.longLongValue() + 1);
}

Value WZMaster::thumbnailGroup() {
  Ref<WZVersion> version = anyVersion();
  return version ? version->thumbnailGroup() : Value();
}

// Drops the record from the entity's cache only when nobody else uses it. If the cache holds it
// twice, a retain count of 3 is allowed, the third being the flush pass; at 4 there is another
// holder and the record stays. Uncaching it then could let a later fetch make a second object for
// the same row.
bool WZMaster::flushModel() {
  if (isDeleted() || !isPersisted()) return false;
  Ref<VxEntity> entity = databaseEntity();
  // Holders allowed: the entries the cache really has of this master, and the flush pass.
  if (!entity || retainCount() > VxEntity::cacheHoldsOf(*this) + 1) return false;
  entity->uncacheModel(this);
  return true;
}

// ===== Class queries =======================================================================

std::optional<VxModelSet> WZMaster::mastersForVersions(const VxModelCollection& versions) {
  return mastersForVersionsWhereArgs(versions, "", Value::array());
}

std::optional<VxModelSet> WZMaster::mastersForVersionsWhereArgs(const VxModelCollection& versions,
                                                                const std::string& where, const Value& args) {
  if (versions.empty()) return std::nullopt;
  // The uuid set has to be the first argument because its placeholder comes first in the clause;
  // the caller's arguments follow in the order of their own placeholders.
  platform::ValueArray all{Value::set(masterUuidsForVersions(versions))};
  if (const platform::ValueArray* more = args.arrayIf()) all.insert(all.end(), more->begin(), more->end());
  // The parentheses keep an "or" in the caller's condition from widening the result: with "a=1 or
  // b=2" the uuid limit still applies to both sides.
  std::string clause = where.empty() ? "uuid in (#?)" : "uuid in (#?) and (" + where + ")";
  return VxModel::modelsFromDatabaseWhereArgs(staticClass(), VxModel::databaseForModels(versions).get(), clause,
                                              Value::array(std::move(all)));
}

platform::ValueSet WZMaster::masterUuidsForVersions(const VxModelCollection& versions) {
  return valuesOfVersions(versions, {&WZVersion::masterUuid});
}

platform::ValueSet WZMaster::allMasterUuidsForVersions(const VxModelCollection& versions) {
  // A version can name up to three masters. One with master A, raw master B and non-raw master A
  // contributes {A, B}.
  return valuesOfVersions(versions, {&WZVersion::masterUuid, &WZVersion::rawMasterUuid, &WZVersion::nonRawMasterUuid});
}

std::optional<VxModelSet> WZMaster::mastersForProject(const WZFolder* project) {
  if (!project) return std::nullopt;
  return VxModel::modelsFromDatabaseWhere(staticClass(), project->database().get(), "projectUuid=?", project->uuid());
}

std::optional<VxModelSet> WZMaster::referencedMastersForProject(const WZFolder* project) {
  if (!project) return std::nullopt;
  Value uuids = WZFolder::projectUuidsForFolder(project);
  // The folder query may answer nil, a set or an array, so emptiness is tested for each form
  // before the statement is built.
  bool none =
      uuids.isNilOrNull() || (uuids.setIf() && uuids.setIf()->empty()) || (uuids.arrayIf() && uuids.arrayIf()->empty());
  if (none) return std::nullopt;
  return VxModel::modelsFromDatabaseWhere(staticClass(), project->database().get(),
                                          "projectUuid in (#?) and fileIsReference=1", uuids);
}

std::optional<VxModelSet> WZMaster::mastersForLibrary() {
  return VxModel::modelsFromDatabaseWhere(staticClass(), nullptr, "");
}

std::optional<VxModelSet> WZMaster::mastersOfFileTypeFromMasters(const Value& type, const VxModelCollection& masters) {
  // The database is taken from the masters themselves, so an empty collection leaves nothing to
  // query.
  if (masters.empty()) return std::nullopt;
  return VxModel::modelsFromDatabaseWhere(staticClass(), VxModel::databaseForModels(masters).get(),
                                          "uuid in (#?) and type=?", VxUuidModel::uuidsForModels(masters), type);
}

// The count is made by the database from the stored rows, so a change to fileIsReference that has
// not been saved is not reflected.
uint64_t WZMaster::countOfReferencedFilesForMasters(const VxModelCollection& masters) {
  if (masters.empty()) return 0;
  return VxModel::countOfModelsFromDatabaseWhere(staticClass(), VxModel::databaseForModels(masters).get(),
                                                 "uuid in (#?) and fileIsReference=1",
                                                 VxUuidModel::uuidsForModels(masters));
}

Value WZMaster::unratedOrBetterMasterUuidsForDatabase(VxDatabase* database) {
  Ref<WZDatabase> db =
      platform::refCast<WZDatabase>(database ? Ref<VxDatabase>(database) : VxDatabase::defaultDatabase());
  Ref<WZRatingIndexAccess> index = db ? db->ratingIndex() : nullptr;
  // The index gives version ids rated 0 or higher, which leaves out versions with a negative
  // rating. Without a library database or an index the answer is nil.
  Ref<JVMB_QUILLA::VxRidList> rated = index ? index->indexForRatingOrMore(0) : nullptr;
  if (!rated) return Value();
  // diffRids changes the list in place, so it works on a copy and leaves the index's own list
  // intact. With rated ids {1, 2, 3} and 2 in the trash, {1, 3} remain.
  Ref<JVMB_QUILLA::VxRidList> ids = rated->copy();
  if (Ref<JVMB_QUILLA::VxRidList> trash = db->versionIdsInTrash()) ids->diffRids(trash.get());
  // The remaining version ids are turned into master uuids; distinct makes a master with several
  // such versions appear once.
  return VxModel::selectDistinctFromDatabaseWhere(WZVersion::staticClass(), "masterUuid", db.get(), "modelId in (#?)",
                                                  Value(Ref<platform::Object>(ids)));
}

std::optional<VxModelSet> WZMaster::allMastersForMasters(const VxModelCollection& masters) {
  if (masters.empty()) return std::nullopt;
  platform::ValueSet uuids;
  if (const platform::ValueSet* own = VxUuidModel::uuidsForModels(masters).setIf()) uuids = *own;
  // The master table has no "alternateMasterUuid" column, so this adds nothing.
  Value alternates = VxModel::selectDistinctFromModelsWhere(staticClass(), "alternateMasterUuid", masters, "");
  if (const platform::ValueSet* more = alternates.setIf()) uuids.insert(more->begin(), more->end());
  if (const platform::ValueArray* more = alternates.arrayIf()) uuids.insert(more->begin(), more->end());
  // The blank master's uuid is removed even when one of the given masters carries it, so that
  // record is not part of the answer.
  uuids.erase(Value(WZBlankMasterUuid));
  return VxUuidModel::modelsForUuidsFromDatabase(staticClass(), Value::set(std::move(uuids)),
                                                 VxModel::databaseForModels(masters).get());
}

bool WZMaster::isPathInTessaroLibrary(const std::string& path) {
  Ref<WZDatabase> db = platform::refCast<WZDatabase>(VxDatabase::defaultDatabase());
  // An empty masters directory has to be refused here: it could yield no components to compare,
  // and then every path would match.
  if (!db || db->mastersDirectoryPath().empty()) return false;
  std::vector<std::string> p = platform::Path::pathComponents(platform::Path::standardizingPath(path));
  std::vector<std::string> m =
      platform::Path::pathComponents(platform::Path::standardizingPath(db->mastersDirectoryPath()));
  // Unlike isStrictlyInside, equal length is accepted, so the masters directory itself counts as
  // inside. Other folders of the library do not, since only the masters directory is compared.
  return p.size() >= m.size() && std::equal(m.begin(), m.end(), p.begin());
}

}  // namespace QZN
