// Folders: derived tests, the built-in folders, the tree and list queries, the children and
// their manual order, the names shown, the location text and the import targets.
#include "library/model/WZFolder.h"

#include <charconv>
#include <mutex>
#include <unordered_set>

#include "library/database/WZDatabase.h"
#include "library/entities/WZAlbumEntity.h"
#include "library/entities/WZFolderEntity.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZAlbumPath.h"
#include "library/model/WZStrings.h"
#include "library/model/WZVersion.h"
#include "platform/TextFormat.h"
#include "sql/VxKPreparedSql.h"
#include "store/VxModel.h"
#include "store/VxUuidModel.h"

namespace QZN {

using JVMB_QUILLA::VxDatabase;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelArray;
using JVMB_QUILLA::VxModelSet;
using JVMB_QUILLA::VxUuidModel;
using platform::Ref;
using platform::Value;

namespace {

const platform::Class* cls() { return WZFolder::staticClass(); }

// Nil reads as empty text, so a prefix test on a folder without a name or path has text to work
// on. With a non-empty prefix that test then answers false.
std::string text(const Value& v) { return v.isNil() ? std::string() : v.stringValue(); }

// The clause and pattern that match the folders at or below `path`: the path's text taken
// literally (its "%" and "_" escaped), then anything. Nil for a nil path.
std::optional<Value> belowPathPattern(const Value& path) {
  // The nil answer lets callers stop before querying. Treating a missing path as an empty one
  // would give the pattern "%", which matches every path.
  if (path.isNilOrNull()) return std::nullopt;
  // A path holding "a_b" becomes "a\_b%", so the underscore matches only itself and the added "%"
  // is the one wildcard. The folder's own row matches too, because "%" also stands for no
  // characters.
  return Value(JVMB_QUILLA::VxKPreparedSql::escapeLikeSpecialChars(path.stringValue()) + "%");
}
// This goes with a pattern from belowPathPattern: the backslash named here as the escape character
// is the one the pattern's escaped characters rely on.
const std::string kPathLike = std::string(WZFolderFolderPath) + " like ? escape '\\'";

Ref<WZFolder> folderForUuid(const Value& uuid, VxDatabase* database) {
  // A folder at the top of the tree has no parent uuid, so parentFolder ends here without a
  // lookup. This is what stops the upward walks in this code.
  if (uuid.isNilOrNull()) return nullptr;
  return platform::refCast<WZFolder>(VxUuidModel::modelForUuidFromDatabase(cls(), uuid, database));
}

}  // namespace

// ----- derived tests and relations ------------------------------------------------------

Ref<WZFolder> WZFolder::parentFolder() const { return folderForUuid(parentFolderUuid(), database().get()); }

Ref<WZFolder> WZFolder::project() const {
  // Project subfolders lead up to their project; a stored parent cycle ends the walk.
  std::unordered_set<const WZFolder*> seen;
  Ref<WZFolder> at(const_cast<WZFolder*>(this));
  while (at && seen.insert(at.get()).second) {
    // A project subfolder inside another subfolder takes several steps, as in type 3, type 3, type
    // 2, and the type 2 folder is returned. Meeting a type 1 folder first ends the walk with nil,
    // since only subfolders are followed upwards.
    if (at->isProject()) return at;
    if (!at->isProjectSubfolder()) return nullptr;
    at = at->parentFolder();
  }
  return nullptr;
}

VxModelSet WZFolder::allAncestorFolders() const {
  VxModelSet ancestors;
  // The set doubles as the cycle guard: a folder that is already in it ends the loop. If A and B
  // name each other as parent, starting from A collects B, then A, and stops at the second B, so a
  // folder in a cycle appears among its own ancestors.
  for (Ref<WZFolder> at = parentFolder(); at; at = at->parentFolder())
    if (!ancestors.insert(at).second) break;
  return ancestors;
}

bool WZFolder::isDescendantOfFolder(const WZFolder* folder) const {
  if (!folder) return false;
  Value other = folder->folderPath();
  if (other.isNilOrNull()) return false;
  // The test compares the two held path texts and needs no database. It depends on both paths
  // being current, so a folder whose path has not been cached again after a move is judged by its
  // old place.
  return text(folderPath()).starts_with(other.stringValue());
}

bool WZFolder::isBuiltinSmartAlbumFolder() const { return uuid() == Value(WZFolderBuiltinSmartAlbumsFixedUuid); }

bool WZFolder::inBuiltinSmartAlbumFolder() const {
  Ref<WZFolder> builtin = builtinSmartAlbumsFolderForDatabaseCreateIfMissing(database().get(), false);
  // When the built-in folder is not found, the null pointer makes isDescendantOfFolder answer
  // false, so no separate check is needed. The built-in folder itself also counts as inside when
  // it has a path.
  return isDescendantOfFolder(builtin.get());
}

bool WZFolder::isPublished() const { return text(name()).starts_with(WZPublishServicePrefix); }

Ref<WZFolder> WZFolder::folderNotInTrash() const {
  // Ref holds a non-const folder, so const methods that may answer with the folder itself have to
  // cast. The folder is not changed here.
  return isInTrash() ? nullptr : Ref<WZFolder>(const_cast<WZFolder*>(this));
}

Ref<WZAlbum> WZFolder::implicitAlbum() const {
  Value album = implicitAlbumUuid();
  if (album.isNilOrNull()) return nullptr;
  return platform::refCast<WZAlbum>(
      VxUuidModel::modelForUuidFromDatabase(WZAlbum::staticClass(), album, database().get()));
}

Ref<WZAlbum> WZFolder::albumWithName(const Value& albumName) const {
  if (albumName.isNil()) return nullptr;
  return WZAlbum::albumWithNameInFolder(albumName, this);
}

Value WZFolder::fileSystemSafeName() const {
  // Starting from the display name means a built-in folder gets its localized title rather than
  // its stored name. The result can therefore differ between languages and does not identify a
  // folder.
  Value shown = displayName();
  std::optional<std::string> safe = WZAlbumPath::fileSafeNameForString(
      shown.isNil() ? std::nullopt : std::optional<std::string>(shown.stringValue()));
  return safe ? Value(*safe) : Value();
}

std::string WZFolder::description() const {
  Value args[] = {name()};
  return WZModel::description() + platform::TextFormat::format(" name = %@", args);
}

// ----- tree and list queries ------------------------------------------------------------

std::optional<VxModelSet> WZFolder::cachedOrLoaded(Ref<ObjectSet> WZFolder::*cache,
                                                   const std::function<std::optional<VxModelSet>()>& load) {
  // The spin lock is held just long enough to copy the reference. The copy keeps the set alive
  // while it is read, even if another thread clears the cache meanwhile.
  Ref<ObjectSet> cached = wzLockedCopy(_spinlock, this->*cache);
  if (cached) {
    // Callers get a set of their own, so adding to it or erasing from it leaves the cache as it
    // was.
    VxModelSet models;
    for (const Ref<platform::Object>& o : *cached)
      if (Ref<VxModel> m = platform::refCast<VxModel>(o)) models.insert(m);
    return models;
  }
  // The query runs without the spin lock, which is meant for short stretches. Two threads may
  // therefore both load on first use, and the later store replaces the earlier one.
  std::optional<VxModelSet> loaded = load();
  // A set is stored even when the load gives nil, which marks the question as answered and saves a
  // second query. The first call then returns nil and later ones an empty set, so callers must
  // treat the two alike.
  auto set = platform::makeRef<ObjectSet>();
  if (loaded)
    for (const Ref<VxModel>& m : *loaded) set->addObject(Ref<platform::Object>(m));
  wzLockedStore(_spinlock, this->*cache, set);
  return loaded;
}

std::optional<VxModelSet> WZFolder::directChildFolders() {
  return cachedOrLoaded(&WZFolder::m_directChildFolderCache, [this] {
    std::optional<VxModelSet> children =
        VxModel::modelsFromDatabaseWhere(cls(), database().get(), std::string(WZFolderParentFolderUuid) + "=?", uuid());
    // A damaged library can name a folder its own parent; caching it among its own children
    // would make a reference cycle that outlives the database.
    if (children) children->erase(Ref<VxModel>(this));
    return children;
  });
}

std::optional<VxModelSet> WZFolder::directSubfoldersOfFolderTypes(const Value& types) {
  // Nil types means no filter and can use the cached children. A filtered request goes to the
  // database on each call and leaves the cache alone.
  if (types.isNil()) return directChildFolders();
  if (types.count() == 0) return std::nullopt;
  return VxModel::modelsFromDatabaseWhere(
      cls(), database().get(), std::string(WZFolderParentFolderUuid) + "=? and " + WZFolderFolderTypeKey + " in (#?)",
      uuid(), types);
}

bool WZFolder::containsAnyProject() const {
  std::optional<Value> pattern = belowPathPattern(folderPath());
  if (!pattern) return false;  // a folder without a path holds nothing
  // An existence query is enough here, so no folder models are loaded. The type 2 is the one
  // isProject tests for, and a project asked about itself answers true because its own path
  // matches the pattern.
  return VxModel::modelExistsFromDatabaseWhere(
      cls(), database().get(), std::string(WZFolderFolderTypeKey) + "=? and " + kPathLike, Value(2), *pattern);
}

std::optional<VxModelSet> WZFolder::albums() {
  return cachedOrLoaded(&WZFolder::m_directChildAlbumCache,
                        [this] { return WZAlbum::albumsForFolderUuidFromDatabase(uuid(), database().get()); });
}

std::optional<VxModelSet> WZFolder::foldersFromDatabaseWithFolderType(VxDatabase* database, int32_t folderType) {
  return VxModel::modelsFromDatabaseWhere(cls(), database, std::string(WZFolderFolderTypeKey) + "=?",
                                          Value(folderType));
}

std::optional<VxModelSet> WZFolder::allFoldersFromDatabase(VxDatabase* database) {
  // An empty condition selects the whole table, so folders in the trash and hidden folders are
  // included.
  return VxModel::modelsFromDatabaseWhere(cls(), database, "");
}

Ref<WZFolder> WZFolder::folderWithNameInFolder(const Value& folderName, const WZFolder* parent) {
  if (!parent) return nullptr;
  // The search covers direct children only and runs in the parent's own database. If several
  // children share the name, any one of them may be returned, so callers should not count on
  // which.
  return platform::refCast<WZFolder>(VxModel::anyModelFromDatabaseWhere(
      cls(), parent->database().get(), std::string(WZFolderName) + "=? and " + WZFolderParentFolderUuid + "=?",
      folderName, parent->uuid()));
}

Ref<WZFolder> WZFolder::magicFolderWithNameForDatabase(const Value& folderName, VxDatabase* database) {
  // The comparison is with the stored name, which for a magic folder may be a localisation key.
  // Passing the text shown to the user would miss such a folder.
  return platform::refCast<WZFolder>(VxModel::anyModelFromDatabaseWhere(
      cls(), database, std::string(WZFolderName) + "=? and " + WZFolderIsMagic + "=1", folderName));
}

Value WZFolder::folderUuidsForFolderPathFromDatabase(const Value& path, VxDatabase* database) {
  std::optional<Value> pattern = belowPathPattern(path);
  if (!pattern) return Value();
  return VxModel::modelUuidsFromDatabaseWhere(cls(), database, kPathLike, *pattern);
}

Value WZFolder::folderUuidsForFolderPathFolderTypesFromDatabase(const Value& path, const Value& types,
                                                                VxDatabase* database) {
  std::optional<Value> pattern = belowPathPattern(path);
  if (!pattern || types.count() == 0) return Value();
  return VxModel::modelUuidsFromDatabaseWhere(
      cls(), database, std::string(WZFolderFolderTypeKey) + " in (#?) and " + kPathLike, types, *pattern);
}

std::optional<VxModelSet> WZFolder::foldersForFolderPathFromDatabase(const Value& path, VxDatabase* database) {
  std::optional<Value> pattern = belowPathPattern(path);
  if (!pattern) return std::nullopt;
  return VxModel::modelsFromDatabaseWhere(cls(), database, kPathLike, *pattern);
}

std::optional<VxModelSet> WZFolder::foldersForFolderPathFolderTypesFromDatabase(const Value& path, const Value& types,
                                                                                VxDatabase* database) {
  std::optional<Value> pattern = belowPathPattern(path);
  if (!pattern || types.count() == 0) return std::nullopt;
  return VxModel::modelsFromDatabaseWhere(
      cls(), database, std::string(WZFolderFolderTypeKey) + " in (#?) and " + kPathLike, types, *pattern);
}

Value WZFolder::folderUuidsForFolder(const WZFolder* folder) {
  if (!folder) return Value();
  // The path is made of model ids, which have meaning only within one library, so the query must
  // run in the folder's own database and not in the default one.
  return folderUuidsForFolderPathFromDatabase(folder->folderPath(), folder->database().get());
}

std::optional<VxModelSet> WZFolder::foldersForFolder(const WZFolder* folder) {
  if (!folder) return std::nullopt;
  return foldersForFolderPathFromDatabase(folder->folderPath(), folder->database().get());
}

Value WZFolder::folderUuidsForParentUuidsFromDatabase(const Value& parentUuids, VxDatabase* database) {
  // An empty level has no children to look for, so the query is skipped.
  if (parentUuids.count() == 0) return Value();
  return VxModel::modelUuidsFromDatabaseWhere(cls(), database, std::string(WZFolderParentFolderUuid) + " in (#?)",
                                              parentUuids);
}

namespace {

// Adds `next(level)` to `uuids` level by level while a level brings uuids not yet there.
void expandLevels(platform::ValueSet& uuids, const std::function<Value(const Value&)>& next) {
  if (uuids.empty()) return;
  // The level is built as its own value because `uuids` grows inside the loop. Starting from {A}
  // with B below A and C below B, the levels are {A}, {B} and {C}; the last brings nothing and the
  // set ends as {A, B, C}. This costs one query per level, not one per folder.
  Value level = Value::set(uuids);
  while (level.count() > 0) {
    platform::ValueSet fresh;
    // A uuid enters the next level only if it was new to the whole set, so a parent cycle runs dry
    // instead of looping. The null test matters on the way up, where a top folder's parent column
    // holds no uuid.
    for (const Value& uuid : wzElementsOf(next(level)))
      if (!uuid.isNilOrNull() && uuids.insert(uuid).second) fresh.insert(uuid);
    level = Value::set(std::move(fresh));
  }
}

}  // namespace

void WZFolder::expandSetToIncludeAllChildrenFolderUuidsFromDatabase(platform::ValueSet& uuids, VxDatabase* database) {
  expandLevels(uuids, [&](const Value& level) { return folderUuidsForParentUuidsFromDatabase(level, database); });
}

void WZFolder::expandSetToIncludeAllParentFolderUuidsFromDatabase(platform::ValueSet& uuids, VxDatabase* database) {
  expandLevels(uuids, [&](const Value& level) {
    // Siblings share a parent, so selecting distinct values returns each parent once per level.
    // Uuids without a row simply contribute nothing.
    return VxModel::selectDistinctFromDatabaseWhere(cls(), WZFolderParentFolderUuid, database, "uuid in (#?)", level);
  });
}

// ----- built-in folders -----------------------------------------------------------------

Ref<WZFolder> WZFolder::libraryFolderInDatabase(VxDatabase* database) {
  // A null argument means the default database. The cast that follows gives null for a database
  // that is not a WZDatabase, and then there is no library folder to return.
  Ref<VxDatabase> db = database ? Ref<VxDatabase>(database) : WZDatabase::database();
  Ref<WZDatabase> library = platform::refCast<WZDatabase>(db);
  return library ? library->libraryFolder() : nullptr;
}

Ref<WZFolder> WZFolder::allProjectsFolderForDatabase(VxDatabase* database) {
  return folderForUuid(Value(WZFolderAllProjectsItemFixedUuid), database);
}

Ref<WZFolder> WZFolder::trashFolderForDatabase(VxDatabase* database) {
  return folderForUuid(Value(WZFolderTrashFolderFixedUuid), database);
}

Ref<WZFolder> WZFolder::builtinSmartAlbumsFolderForDatabaseCreateIfMissing(VxDatabase* database, bool) {
  return folderForUuid(Value(WZFolderBuiltinSmartAlbumsFixedUuid), database);
}

platform::ValueSet WZFolder::builtinFolderUuids() {
  return {Value(WZFolderLibraryFolderFixedUuid), Value(WZFolderAllProjectsItemFixedUuid),
          Value(WZFolderTrashFolderFixedUuid), Value(WZFolderBuiltinSmartAlbumsFixedUuid),
          Value(WZFolderVaultsFixedUuid)};
}

// ----- children and their order ---------------------------------------------------------

std::optional<VxModelArray> WZFolder::arrangedChildren() {
  Ref<WZDatabase> library = rkDatabase();
  return arrangedChildrenIgnoringHiddenFlag(library && library->isQuillaLibrary());
}

std::optional<VxModelArray> WZFolder::arrangedChildrenIgnoringHiddenFlag(bool ignoreHidden) {
  // The folder's own trash state picks which children are shown: a folder in the trash lists its
  // trashed children, and one outside lists those outside. Mixed children are thus never listed
  // together.
  const bool inTrash = isInTrash();
  VxModelSet children;
  if (std::optional<VxModelSet> folders = directChildFolders())
    for (const Ref<VxModel>& m : *folders) {
      Ref<WZFolder> child = platform::refCast<WZFolder>(m);
      if (child && child->isInTrash() == inTrash && (!child->isHidden() || ignoreHidden)) children.insert(m);
    }
  if (std::optional<VxModelSet> inFolder = albums())
    for (const Ref<VxModel>& m : *inFolder) {
      Ref<WZAlbum> album = platform::refCast<WZAlbum>(m);
      // Albums of subclass 1 are left out whatever the hidden setting says, as this test comes
      // before the one for the hidden flag.
      if (!album || album->isInTrash() != inTrash || album->albumSubclass() == 1) continue;
      // The event filter bar album is let through by its uuid even when hidden. It still has to
      // pass the trash and subclass tests above.
      if (!album->isHidden() || ignoreHidden || album->uuid() == Value(WZEventFilterBarAlbumName)) children.insert(m);
    }
  return arrangeChildrenWithCustomOrder(children);
}

std::optional<VxModelArray> WZFolder::arrangeChildrenWithCustomOrder(const VxModelSet& children) {
  if (children.empty()) return std::nullopt;
  Ref<WZCustomSortOrder> order = customSortOrder();
  if (!order) return VxModelArray(children.begin(), children.end());
  // The set gives its members in its own order, which says nothing about the manual one. The sort
  // order object produces the final sequence, and the folder's ascending flag is passed along to
  // set the direction.
  WZCustomSortOrder::Items items(children.begin(), children.end());
  VxModelArray arranged;
  for (const Ref<platform::Object>& item : order->sortItemsAscending(items, sortAscending()))
    arranged.push_back(platform::refCast<VxModel>(item));
  return arranged;
}

std::optional<VxModelArray> WZFolder::arrangedChildrenLimitedToUuids(const Value& uuids) {
  std::optional<VxModelArray> children = arrangedChildren();
  if (!children) return std::nullopt;
  platform::ValueArray wanted = wzElementsOf(uuids);
  platform::ValueSet keep(wanted.begin(), wanted.end());
  // Erasing in place keeps the arranged order of the remaining children; the order of `uuids` has
  // no effect. If the folder has children but none is wanted, the result is an empty array, not
  // nil.
  std::erase_if(*children, [&](const Ref<VxModel>& child) { return !keep.count(child->uuid()); });
  return children;
}

Ref<WZCustomSortOrder> WZFolder::customSortOrder() {
  Ref<WZCustomSortOrder> order = wzLockedCopy(_spinlock, m_customSortOrder);
  if (!order) {
    bool installed = false;
    // The new order is built before the lock is taken and installed only if the field is still
    // empty. A thread that loses the race gets the installed order back and its own is dropped, so
    // all threads share one. The purpose is read from the sort key path at this moment, when the
    // order is made.
    std::tie(order, installed) = wzLockedInstall(
        _spinlock, m_customSortOrder,
        platform::makeRef<WZCustomSortOrder>(uuid(), Value(purposeFromSortKeyPath()), rkDatabase().get()));
    // Only the thread whose order was installed registers the folder, which keeps it from being
    // added as an observer twice.
    if (installed) order->addChangeObserver(this);
  }
  // Loading is requested on every call, for an order that already existed as well as for a new
  // one, so callers receive an order that has been asked to load.
  order->loadCustomOrder();
  return order;
}

JVMB_QUILLA::VxKeyPathSplitter& WZFolder::sortKeyPathSplitter() {
  // One splitter serves all folders. As a local static it is built on first use, and the language
  // makes that first construction safe between threads.
  static JVMB_QUILLA::VxKeyPathSplitter splitter;
  return splitter;
}

std::string WZFolder::purposeFromSortKeyPath() const {
  Value path = sortKeyPath();
  if (path.isNilOrNull()) return kDefaultPurpose;
  std::optional<std::string> first = sortKeyPathSplitter().firstComponentForKeyPath(path.stringValue());
  // A path with another first component sorts by some property and has no purpose of its own, so
  // it shares the default. With "custom.trips" the first component passes this test and the last
  // one, "trips", becomes the purpose.
  if (!first || *first != kCustomPrefix) return kDefaultPurpose;
  std::optional<std::string> last = sortKeyPathSplitter().lastComponentForKeyPath(path.stringValue());
  return last ? *last : std::string(kDefaultPurpose);
}

// ----- names, location and structure ----------------------------------------------------

Value WZFolder::displayName() const {
  Value id = uuid();
  // The two fixed folders are recognised by uuid before the name is looked at, so their titles do
  // not depend on what the row stores.
  if (id == Value(WZFolderLibraryFolderFixedUuid)) return Value(WZStrings::localizedString("libraryFolderTitle"));
  if (id == Value(WZFolderAllProjectsItemFixedUuid)) return Value(WZStrings::localizedString("allProjects"));
  Value stored = name();
  // Both conditions must hold before the name is treated as a localisation key. A user's folder
  // that happens to start with the publishing prefix is not magic and keeps its name as typed.
  if (!isMagic() || !isPublished() || stored.isNilOrNull()) return stored;
  return Value(WZStrings::localizedString(stored.stringValue()));
}

Value WZFolder::masterLocation() const {
  // Nil means not yet computed. The text is built from display names as well as the path, so a
  // renamed folder must have the cache cleared for itself and the folders below it.
  if (Value cached = wzLockedCopy(_spinlock, m_masterLocation); !cached.isNil()) return cached;
  Ref<VxDatabase> db = database();
  Ref<WZFolder> library = libraryFolderInDatabase(db.get());
  Ref<WZFolder> allProjects = allProjectsFolderForDatabase(db.get());
  std::string location;
  std::string path = text(folderPath());
  // With the path "1/5/9", where 1 is the library folder, 5 is shown as "Trips" and 9 as "Rome",
  // the result is "Trips > Rome". The "<=" lets a path ending in "/" yield one last empty
  // component, which is skipped below.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view component(path.data() + start, end - start);
    // The position moves on before any of the checks below, because each of them may `continue`;
    // advancing later would repeat the same component forever.
    start = end + 1;
    int64_t id = 0;
    auto [rest, error] = std::from_chars(component.data(), component.data() + component.size(), id);
    // The whole component must be a positive number: "12" passes, while "", "0", "-3" and "12a"
    // are skipped. Comparing `rest` with the end catches "12a", which from_chars would otherwise
    // accept as 12.
    if (component.empty() || error != std::errc() || rest != component.data() + component.size() || id <= 0) continue;
    Ref<WZFolder> folder = platform::refCast<WZFolder>(VxModel::modelForIdFromDatabase(cls(), Value(id), db.get()));
    if (!folder || folder == library || folder == allProjects) continue;
    Value shown = folder->displayName();
    if (shown.isNilOrNull()) {
      // A folder without a display name appears as "(null)" only after at least one name; at the
      // front it is left out, so the text does not begin with a separator.
      if (!location.empty()) location += " > (null)";
      continue;
    }
    location += location.empty() ? shown.stringValue() : " > " + shown.stringValue();
  }
  Value answer(location);
  wzLockedStore(_spinlock, m_masterLocation, answer);
  return answer;
}

void WZFolder::clearMasterLocationCache() { wzLockedStore(_spinlock, m_masterLocation, Value()); }

void WZFolder::clearMasterLocationCacheForDependentFolders() {
  // The folder itself is among the matches, so its own text is dropped too. Without a path the
  // query gives nil and nothing is cleared.
  if (std::optional<VxModelSet> below = foldersForFolder(this))
    for (const Ref<VxModel>& m : *below)
      if (Ref<WZFolder> folder = platform::refCast<WZFolder>(m)) folder->clearMasterLocationCache();
}

std::string WZFolder::libraryRelativePath() const {
  // The chain up to the top (or to the first folder seen twice), then the names from the
  // top down.
  std::vector<Ref<WZFolder>> chain{Ref<WZFolder>(const_cast<WZFolder*>(this))};
  std::unordered_set<const WZFolder*> seen{this};
  for (Ref<WZFolder> at = parentFolder(); at && seen.insert(at.get()).second; at = at->parentFolder())
    chain.push_back(at);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    std::string folderName = text((*it)->name());
    // A folder without a name discards what was gathered above it, so the path starts again below
    // it. The names "A", "" and "C" from the top down give "C/", not "A/C/".
    path = folderName.empty() ? std::string() : path + folderName + "/";
  }
  return path;
}

bool WZFolder::canSetAsParentFolder(const WZFolder* candidate) const {
  // These refusals keep the tree free of cycles: a folder may not go under itself or under
  // anything that lies below it.
  if (!candidate || candidate == this || candidate->isDescendantOfFolder(this)) return false;
  switch (folderType()) {
    case 1:
      // A plain folder may always go into another plain folder. Going into a project or project
      // subfolder is allowed only if it holds no project, since that would place one project
      // inside another. The cheap type test comes first and spares the query.
      return candidate->folderType() == 1 || !containsAnyProject();
    case 2:
      return candidate->folderType() == 1;
    default:
      return true;
  }
}

Ref<WZFolder> WZFolder::folderForImport() const {
  std::unordered_set<const WZFolder*> seen;
  Ref<WZFolder> at(const_cast<WZFolder*>(this));
  while (at && seen.insert(at.get()).second) {
    // The trash test is repeated at each step, so a trashed project or parent met on the way up
    // also refuses the import.
    if (at->isInTrash()) return nullptr;
    if (at->isProject()) {
      at = at->parentFolder();
    } else if (at->isProjectSubfolder()) {
      if (at->isMagic()) return nullptr;
      // The project found here is handled by the next round, which moves on to its parent. For a
      // subfolder S in project P in plain folder F the walk goes S, P, F and returns F. If there
      // is no project, the null ends the loop.
      at = at->project();
    } else if (at->isBuiltinSmartAlbumFolder() || at->inBuiltinSmartAlbumFolder()) {
      // The null argument selects the default database, so the answer comes from there rather than
      // from this folder's own.
      return allProjectsFolderForDatabase(nullptr);
    } else {
      return at;
    }
  }
  return nullptr;  // no folder, or a parent cycle
}

Ref<WZFolder> WZFolder::projectForImport() const {
  if (isInTrash()) return nullptr;
  if (isProject()) return Ref<WZFolder>(const_cast<WZFolder*>(this));
  if (isProjectSubfolder() && !isMagic()) {
    Ref<WZFolder> above = project();
    // project() returns a real project or nil, so this call goes just one level deep. It is made
    // so that the project's own trash state is checked before it is offered.
    return above ? above->projectForImport() : nullptr;
  }
  return nullptr;
}

Value WZFolder::versionCountAsNumber() {
  Value stored = cachedVersionCountAsNumber();
  // A stored zero is a valid count and is returned as it is; only a missing value or the update
  // flag leads to the query.
  if (!stored.isNilOrNull() && !needsVersionCountUpdate()) return stored;
  uint64_t count = VxModel::countOfModelsFromDatabaseWhere(WZVersion::staticClass(), database().get(),
                                                           "projectUuid=? and isOriginal=0 and isInTrash=0", uuid());
  // The count goes into the cache before the write, so the value returned below is right even when
  // the write stores nothing.
  cacheVersionCount(count);
  writeValueToField(Value(count), WZFolderVersionCount);  // a read-only library stores nothing
  return cachedVersionCountAsNumber();
}

// ----- cache upkeep ---------------------------------------------------------------------

void WZFolder::addToAlbumCache(const Ref<platform::Object>& album) {
  // Without a cache nothing is added, because a new set holding just this album would look like
  // the complete list and hide the others. The next albums() call reads them all from the
  // database.
  if (Ref<ObjectSet> cache = wzLockedCopy(_spinlock, m_directChildAlbumCache); cache && album) cache->addObject(album);
}

void WZFolder::addToDirectFolderCache(const Ref<platform::Object>& folder) {
  // The same rule holds for child folders: a cache is extended only after a full load has made
  // one.
  if (Ref<ObjectSet> cache = wzLockedCopy(_spinlock, m_directChildFolderCache); cache && folder)
    cache->addObject(folder);
}

void WZFolder::removeFromAlbumCache(const Ref<platform::Object>& album) {
  if (Ref<ObjectSet> cache = wzLockedCopy(_spinlock, m_directChildAlbumCache); cache && album)
    cache->removeObject(album);
}

void WZFolder::removeFromDirectFolderCache(const Ref<platform::Object>& folder) {
  if (Ref<ObjectSet> cache = wzLockedCopy(_spinlock, m_directChildFolderCache); cache && folder)
    cache->removeObject(folder);
}

// A null reference, not an empty set, marks the cache as unloaded. An empty set would be taken by
// cachedOrLoaded as a finished answer of no albums.
void WZFolder::clearAlbumsCache() { wzLockedStore(_spinlock, m_directChildAlbumCache, Ref<ObjectSet>()); }

void WZFolder::clearDirectChildFoldersCache() { wzLockedStore(_spinlock, m_directChildFolderCache, Ref<ObjectSet>()); }

}  // namespace QZN
