// Albums: codes and flag tests, built-in albums, names, file types, the manual order,
// observers, the view-data dictionary and the lookups.
#include "library/model/WZAlbum.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "library/database/WZDatabase.h"
#include "library/database/WZDatabaseComponent.h"
#include "library/entities/WZAlbumEntity.h"
#include "library/model/WZAlbumPath.h"
#include "library/model/WZFolder.h"
#include "library/model/WZMaster.h"
#include "library/model/WZStrings.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/TextFormat.h"
#include "sql/VxLockedArray.h"
#include "sql/VxLockedSet.h"
#include "store/VxModel.h"
#include "store/VxUuidModel.h"

namespace QZN {

using JVMB_QUILLA::VxDatabase;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelSet;
using JVMB_QUILLA::VxUuidModel;
using platform::Ref;
using platform::Value;
using ValueArrayL = JVMB_QUILLA::VxLockedArray<Value>;
using ValueSetL = JVMB_QUILLA::VxLockedSet<Value>;
using ViewDictionary = WZAlbum::ViewDictionary;

namespace {

const platform::Class* cls() { return WZAlbum::staticClass(); }

Ref<WZAlbum> albumForUuid(const char* uuid, VxDatabase* database) {
  return platform::refCast<WZAlbum>(VxUuidModel::modelForUuidFromDatabase(cls(), Value(uuid), database));
}

std::string address(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

// Logs where the bytes lie, not what they hold; a value that is not data logs a null address.
void logFailedConversion(const Value& data) {
  platform::consoleLog("Failed to convert data <" + address(data.isData() ? data.bytes().data() : nullptr) +
                       "> to mutable dictionary.");
}

// A locked collection held by an object value as a plain value, members converted too.
}  // namespace

// Undoes the locked form that deepCpyMutableContainers builds, all the way down through nested
// locked containers, because the property-list writer and the query builder are handed plain
// values. An object of another class comes back as it is.
Value WZAlbum::plainValueOfContainers(const Value& v) {
  if (!v.isObject()) return v;
  if (Ref<ViewDictionary> d = v.objectAs<ViewDictionary>()) {
    platform::ValueDictionary out;
    for (const auto& [key, member] : d->plainDictionary()) out.emplace(key, plainValueOfContainers(member));
    return Value::dictionary(std::move(out));
  }
  if (Ref<ValueArrayL> a = v.objectAs<ValueArrayL>()) {
    platform::ValueArray out;
    for (const Value& member : *a) out.push_back(plainValueOfContainers(member));
    return Value::array(std::move(out));
  }
  if (Ref<ValueSetL> s = v.objectAs<ValueSetL>()) {
    platform::ValueSet out;
    for (const Value& member : *s->allObjects()) out.insert(plainValueOfContainers(member));
    return Value::set(std::move(out));
  }
  return v;
}

namespace {

Ref<ViewDictionary> dictionaryOf(const Value& v) { return v.isObject() ? v.objectAs<ViewDictionary>() : nullptr; }

}  // namespace

// ----- derived tests and relations ------------------------------------------------------

Ref<WZFolder> WZAlbum::folder() const {
  Value uuid = folderUuid();
  if (uuid.isNilOrNull()) return nullptr;
  return platform::refCast<WZFolder>(
      VxUuidModel::modelForUuidFromDatabase(WZFolder::staticClass(), uuid, database().get()));
}

// The flag alone is not enough: the album must also lie directly in the library folder. If the
// folder, the library or its top folder is missing, the answer is false.
bool WZAlbum::isBuiltinSmartAlbum() const {
  if (!isMagic()) return false;
  Ref<WZFolder> in = folder();
  Ref<WZDatabase> library = rkDatabase();
  Ref<WZFolder> top = library ? library->libraryFolder() : nullptr;
  return in && top && in->isEqual(top.get());
}

bool WZAlbum::isDescendantOfFolder(const WZFolder* other) const {
  Ref<WZFolder> in = folder();
  return in && in->isDescendantOfFolder(other);
}

// An implicit smart album goes by its folder's name and ignores its own. For a magic album the
// stored name is a key to be looked up in the localized strings; other names, and missing ones,
// are returned as stored.
Value WZAlbum::displayName() const {
  if (isImplicitSmartAlbum()) {
    Ref<WZFolder> in = folder();
    return in ? in->displayName() : Value();
  }
  Value stored = name();
  if (!isMagic() || stored.isNilOrNull()) return stored;
  return Value(WZStrings::localizedString(stored.stringValue()));
}

Value WZAlbum::fileSystemSafeName() const {
  Value shown = displayName();
  std::optional<std::string> safe = WZAlbumPath::fileSafeNameForString(
      shown.isNilOrNull() ? std::nullopt : std::optional<std::string>(shown.stringValue()));
  return safe ? Value(*safe) : Value();
}

std::string WZAlbum::description() const {
  Value args[] = {Value(WZModel::description()), name(), displayName()};
  return platform::TextFormat::format("%@ name='%@', displayName='%@'", args);
}

bool WZAlbum::shouldShowTrash() const { return isInTrash() || folderUuid() == Value(WZFolderTrashFolderFixedUuid); }

Ref<WZAlbum> WZAlbum::albumNotInTrash() const {
  return isInTrash() ? nullptr : Ref<WZAlbum>(const_cast<WZAlbum*>(this));
}

bool WZAlbum::isCustomSorted() const { return sortKeyPath() == Value(kCustomOrderDefault); }

std::vector<std::string> WZAlbum::supportedFileTypes() const {
  return supportedFileTypesForAlbumTypeServiceName(albumType(), serviceName());
}

Ref<WZFolder> WZAlbum::newProjectForImportWithName(const Value& projectName) const {
  Ref<WZFolder> in = isInTrash() ? nullptr : folder();
  return in ? in->newProjectForImportWithName(projectName) : nullptr;
}

Ref<WZFolder> WZAlbum::folderForImport() const {
  Ref<WZFolder> in = isInTrash() ? nullptr : folder();
  return in ? in->folderForImport() : nullptr;
}

Ref<WZFolder> WZAlbum::projectForImport() const {
  Ref<WZFolder> in = isInTrash() ? nullptr : folder();
  return in ? in->projectForImport() : nullptr;
}

std::vector<std::string> WZAlbum::supportedFileTypesForAlbumTypeServiceName(int32_t albumType,
                                                                            const Value& serviceName) {
  // Types 1 and 6 take all four kinds. Type 8 takes images and video whatever the service, type 7
  // only with the one service named here; type 7 with another service falls to the last line and
  // takes images alone.
  if (albumType == 1 || albumType == 6) return {WZImageFileType, WZVideoFileType, WZAudioFileType, WZOtherFileType};
  if ((albumType == 7 && serviceName == Value("QZHPublishServiceNimbo")) || albumType == 8)
    return {WZImageFileType, WZVideoFileType};
  return {WZImageFileType};
}

std::vector<std::string> WZAlbum::excludedFileTypesForAlbumTypeServiceName(int32_t albumType,
                                                                           const Value& serviceName) {
  // Derived from the supported list so that the two cannot drift apart. Type 8 supports images and
  // video, so this gives audio and other, in the order of the loop's list.
  std::vector<std::string> supported = supportedFileTypesForAlbumTypeServiceName(albumType, serviceName);
  std::vector<std::string> excluded;
  for (const char* type : {WZImageFileType, WZAudioFileType, WZVideoFileType, WZOtherFileType})
    if (std::find(supported.begin(), supported.end(), type) == supported.end()) excluded.push_back(type);
  return excluded;
}

platform::ValueSet WZAlbum::builtinSmartAlbumUuids() {
  platform::ValueSet uuids;
  for (const char* uuid :
       {WZAllPhotosAlbumName, WZAllPlacedPhotosAlbumName, WZFlaggedAlbumName, WZFiveStarAlbumName, WZOneStarAlbumName,
        WZRejectedAlbumName, WZVideosOnlyAlbumName, WZInTheLastWeekAlbumName, WZInTheLastMonthAlbumName})
    uuids.insert(Value(uuid));
  return uuids;
}

// Unlike builtinSmartAlbumUuids this includes the trash album, and it shares just three entries
// with that set. The constants hold uuids, although they are called names.
platform::ValueSet WZAlbum::builtinAlbumUuids() {
  return {Value(WZAllPhotosAlbumName), Value(WZAllPlacedPhotosAlbumName), Value(WZFlaggedAlbumName),
          Value(WZTrashAlbumName)};
}

// ----- manual order and observers -------------------------------------------------------

Ref<WZCustomSortOrder> WZAlbum::customSortOrder() {
  Ref<WZCustomSortOrder> order = wzLockedCopy(_spinlock, m_customSortOrder);
  // Two threads can both find no order and each make one. wzLockedInstall keeps a single one and
  // tells whether it was this call's, so just the installing thread registers the album as
  // observer, and both end up with the same object.
  if (!order) {
    bool installed = false;
    std::tie(order, installed) =
        wzLockedInstall(_spinlock, m_customSortOrder,
                        platform::makeRef<WZCustomSortOrder>(uuid(), Value(kDefaultPurpose), rkDatabase().get()));
    if (installed) order->addChangeObserver(this);
  }
  setWasRecentlyUsed(true);
  return order;
}

bool WZAlbum::flushModel() {
  // An album that is unsaved or deleted keeps its order. Otherwise the order is swapped out under
  // the spin lock and the observer removed after the lock is released, so no call into the order
  // is made while holding it; the next customSortOrder() makes a new one.
  if (isPersisted() && !isDeleted()) {
    Ref<WZCustomSortOrder> order;
    {
      std::lock_guard<platform::SpinLock> g(_spinlock);
      std::swap(order, m_customSortOrder);
    }
    if (order) order->removeChangeObserver(this);
  }
  return false;  // the album stays cached
}

void WZAlbum::addChangeObserver(platform::Object* observer) {
  // An object that does not implement WZCustomSortOrderObserver is ignored without a word, and one
  // already listed is not added twice, so a single removeChangeObserver undoes any number of adds.
  if (observer && dynamic_cast<WZCustomSortOrderObserver*>(observer)) {
    platform::MutexLock hold(m_observersLock);
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
      m_observers.push_back(observer);
  }
  setWasRecentlyUsed(true);
}

void WZAlbum::removeChangeObserver(platform::Object* observer) {
  platform::MutexLock hold(m_observersLock);
  auto found = std::find(m_observers.begin(), m_observers.end(), observer);
  if (found != m_observers.end()) m_observers.erase(found);
}

// ----- view data ------------------------------------------------------------------------

Ref<ViewDictionary> WZAlbum::viewStorageDictionary() {
  if (Ref<ViewDictionary> made = wzLockedCopy(_spinlock, m_viewStorageDictionary)) return made;
  // Decoding runs outside the spin lock. If another thread stored its dictionary meanwhile, the
  // test under the lock keeps that one and drops this copy, so callers share one dictionary and no
  // change made to it is lost. Data that is missing or does not decode gives an empty dictionary.
  Ref<ViewDictionary> decoded = mutableDictionaryWithData(dataValueForField(WZAlbumViewData));
  if (!decoded) decoded = ViewDictionary::dictionary();
  std::lock_guard<platform::SpinLock> g(_spinlock);
  if (!m_viewStorageDictionary) m_viewStorageDictionary = decoded;
  return m_viewStorageDictionary;
}

// The data is two levels deep: identifier to dictionary, then key to value. Reading creates no
// level, and an entry under identifier that is no dictionary reads as nil.
Value WZAlbum::valueForKeyForIdentifier(const Value& key, const Value& identifier) {
  if (identifier.isNil()) return Value();
  Ref<ViewDictionary> inner = dictionaryOf(viewStorageDictionary()->objectForKey(identifier));
  return inner ? inner->objectForKey(key) : Value();
}

Value WZAlbum::valueForKeyForIdentifierForSubIdentifier(const Value& key, const Value& identifier,
                                                        const Value& subIdentifier) {
  if (identifier.isNil() || subIdentifier.isNil()) return Value();
  Ref<ViewDictionary> inner = dictionaryOf(viewStorageDictionary()->objectForKey(identifier));
  Ref<ViewDictionary> sub = inner ? dictionaryOf(inner->objectForKey(subIdentifier)) : nullptr;
  return sub ? sub->objectForKey(key) : Value();
}

void WZAlbum::setValueForKeyForIdentifier(const Value& value, const Value& key, const Value& identifier) {
  if (identifier.isNil()) return;
  Ref<ViewDictionary> dictionary = viewStorageDictionary();
  {
    platform::MutexLock hold(m_viewStorageDictLock);
    Ref<ViewDictionary> inner = dictionaryOf(dictionary->objectForKey(identifier));
    // A nil value removes the key, and a level is made only when there is something to store. An
    // entry under identifier that is not a dictionary is then replaced by a new one. An inner
    // dictionary whose last key goes remains in place, empty.
    if (!value.isNil()) {
      if (!inner) {
        inner = ViewDictionary::dictionary();
        dictionary->setObjectForKey(Value(Ref<platform::Object>(inner)), identifier);
      }
      inner->setObjectForKey(value, key);
    } else if (inner) {
      inner->removeObjectForKey(key);
    }
  }
  setViewStorageDictionaryIsDirty(true);
}

void WZAlbum::setValueForKeyForIdentifierForSubIdentifier(const Value& value, const Value& key, const Value& identifier,
                                                          const Value& subIdentifier) {
  if (identifier.isNil() || subIdentifier.isNil()) return;
  Ref<ViewDictionary> dictionary = viewStorageDictionary();
  {
    platform::MutexLock hold(m_viewStorageDictLock);
    // Finds a child or puts a new one in its place. Storing 5 under identifier "a", sub-identifier
    // "b" and key "k" in an empty dictionary gives a -> b -> k = 5. Both levels are made within
    // one hold of the lock, so no other setter can slip in between.
    auto childOf = [](ViewDictionary& parent, const Value& name) {
      Ref<ViewDictionary> child = dictionaryOf(parent.objectForKey(name));
      if (!child) {
        child = ViewDictionary::dictionary();
        parent.setObjectForKey(Value(Ref<platform::Object>(child)), name);
      }
      return child;
    };
    Ref<ViewDictionary> sub = childOf(*childOf(*dictionary, identifier), subIdentifier);
    if (!value.isNil()) sub->setObjectForKey(value, key);
  }
  setViewStorageDictionaryIsDirty(true);
}

// Lets a caller hold off both setters and viewStorageDictionaryCpy over several steps; it has to
// be paired with viewStorageDictionaryUnlock. The two value getters do not take this lock.
void WZAlbum::viewStorageDictionaryLock() { m_viewStorageDictLock.lock(); }

void WZAlbum::viewStorageDictionaryUnlock() { m_viewStorageDictLock.unlock(); }

Ref<ViewDictionary> WZAlbum::viewStorageDictionaryCpy() {
  // Posted before the lock is taken, because an observer that answers by storing view values goes
  // through the setters, which need the same lock. Off the main thread nothing is posted and the
  // copy holds what has been stored so far.
  if (platform::isMainThread())
    platform::NotificationCenter::defaultCenter().postNotificationName(WZAlbumViewDictionarySaveNotification);
  Ref<ViewDictionary> dictionary = viewStorageDictionary();
  // Held for the whole copy so that a setter cannot change an inner dictionary halfway through.
  platform::MutexLock hold(m_viewStorageDictLock);
  return dictionaryOf(deepCpyMutableContainers(Value(Ref<platform::Object>(dictionary))));
}

Value WZAlbum::deepCpyMutableContainers(const Value& object) {
  // Takes plain and locked containers alike and gives new locked ones at each depth, so changes to
  // the copy's containers do not reach the source. For example {a: [1, {b: 2}]} becomes a locked
  // dictionary holding a locked array of 1 and another locked dictionary. Nil members are dropped;
  // objects of other classes are shared with the source.
  if (object.isNil()) return Value();
  auto copyDictionary = [](const auto& entries) {
    auto copy = platform::makeRef<ViewDictionary>(entries.size());
    for (const auto& [key, member] : entries)
      if (Value c = deepCpyMutableContainers(member); !c.isNil()) copy->setObjectForKey(c, key);
    return Value(Ref<platform::Object>(copy));
  };
  auto copyMembers = [](auto& target, const auto& members) {
    for (const Value& member : members)
      if (Value c = deepCpyMutableContainers(member); !c.isNil()) target->addObject(c);
    return Value(Ref<platform::Object>(target));
  };
  if (const platform::ValueDictionary* d = object.dictionaryIf()) return copyDictionary(*d);
  if (const platform::ValueArray* a = object.arrayIf()) {
    auto target = ValueArrayL::array();
    return copyMembers(target, *a);
  }
  if (const platform::ValueSet* s = object.setIf()) {
    auto target = ValueSetL::set();
    return copyMembers(target, *s);
  }
  if (!object.isObject()) return object;
  if (Ref<ViewDictionary> d = object.objectAs<ViewDictionary>()) return copyDictionary(d->plainDictionary());
  if (Ref<ValueArrayL> a = object.objectAs<ValueArrayL>()) {
    auto target = ValueArrayL::array();
    return copyMembers(target, *a->snapshot());
  }
  if (Ref<ValueSetL> s = object.objectAs<ValueSetL>()) {
    auto target = ValueSetL::set();
    return copyMembers(target, *s->allObjects());
  }
  return object;
}

void WZAlbum::cleanViewDictionary(ViewDictionary& dictionary) {
  const Value sorting("WZSorting"), stackPick("albumStackPick"), grid("WZGridView"), expanded("expandedState");
  for (const Value& identifier : dictionary.allKeys()) {
    if (identifier == sorting) {
      dictionary.removeObjectForKey(identifier);
      continue;
    }
    Ref<ViewDictionary> inner = dictionaryOf(dictionary.objectForKey(identifier));
    if (!inner) continue;
    // The counts before and after show whether this pass removed something. An inner {WZSorting,
    // albumStackPick} goes from 2 to 0 and its identifier is removed, whereas an inner dictionary
    // that was empty from the start stays.
    size_t before = inner->count();
    inner->removeObjectForKey(sorting);
    inner->removeObjectForKey(stackPick);
    bool gridChanged = false;
    if (Ref<ViewDictionary> gridView = dictionaryOf(inner->objectForKey(grid))) {
      size_t gridBefore = gridView->count();
      gridView->removeObjectForKey(expanded);
      gridChanged = gridView->count() != gridBefore;
      if (gridView->count() == 0) inner->removeObjectForKey(grid);
    }
    bool lost = inner->count() != before || gridChanged;
    if (lost && inner->count() == 0) dictionary.removeObjectForKey(identifier);
  }
}

Ref<ViewDictionary> WZAlbum::mutableDictionaryWithData(const Value& data) {
  // Two forms are accepted: a keyed archive, tried first, and a plain property list, tried only
  // when the bytes are no archive. Either way the root must be a dictionary, and it comes back
  // with its containers in the locked, changeable form.
  if (!data.isData()) return nullptr;
  platform::KeyedUnarchiver::Result r = platform::KeyedUnarchiver::unarchiveTopLevelObject(data.bytes());
  switch (r.status) {
    case platform::KeyedUnarchiver::Status::Decoded:
      if (r.root.isDictionary()) return dictionaryOf(deepCpyMutableContainers(r.root));
      logFailedConversion(data);
      return nullptr;
    case platform::KeyedUnarchiver::Status::Damaged:
      // An archive that does not decode is never read as a plain property list, which would
      // answer the archive's own structure.
      logFailedConversion(data);
      return nullptr;
    case platform::KeyedUnarchiver::Status::NotAnArchive:
      break;
  }
  Ref<ViewDictionary> plain = mutableDictionaryWithPropertyListData(data);
  if (!plain) {
    // By now both attempts have failed and the second has logged the data's address; this adds the
    // first one's reason, with a fixed text when it gave none.
    Value args[] = {Value("mutableDictionaryWithData:"),
                    Value(r.error.empty() ? std::string("not a keyed archive") : r.error)};
    platform::consoleLog(platform::TextFormat::format("%@: Exception thrown: %@", args));
  }
  return plain;
}

Ref<ViewDictionary> WZAlbum::mutableDictionaryWithPropertyListData(const Value& data) {
  if (!data.isData()) return nullptr;
  std::string error;
  Value root = platform::PropertyList::read(data.bytes(), nullptr, &error);
  if (!error.empty() || !root.isDictionary()) {
    logFailedConversion(data);
    return nullptr;
  }
  return dictionaryOf(deepCpyMutableContainers(root));
}

Value WZAlbum::dataWithDictionary(const Ref<ViewDictionary>& dictionary) {
  if (!dictionary) return Value();
  std::string error;
  // The writer gets plain containers, so the locked ones are converted first. A failed write is
  // logged and answered with nil, which is also the answer for no dictionary.
  std::optional<platform::Bytes> bytes = platform::PropertyList::write(
      plainValueOfContainers(Value(Ref<platform::Object>(dictionary))), platform::PropertyList::Format::Binary, &error);
  if (!bytes) {
    Value args[] = {Value(Ref<platform::Object>(dictionary))};
    platform::consoleLog(platform::TextFormat::format("Failed to convert dictionary %@ to data object.", args));
    return Value();
  }
  return Value::data(std::move(*bytes));
}

// ----- lookups --------------------------------------------------------------------------

std::optional<VxModelSet> WZAlbum::albumsOfTypeServiceName(int32_t type, const Value& service) {
  // A nil service drops the service test altogether, so albums of the type are found whatever
  // their service, not just those without one.
  if (service.isNil()) return VxModel::modelsWhere(cls(), "albumType=?", Value(type));
  return VxModel::modelsWhere(cls(), " serviceName=? and albumType=?", service, Value(type));
}

std::optional<VxModelSet> WZAlbum::albumsOfSubclass(int64_t subclass) {
  // 0 stands for any subclass and 1 to 3 for one of them; 4 or -1 answers nullopt without asking
  // the database.
  if (subclass == 0) return allAlbumsFromDatabase(nullptr);
  if (subclass < 0 || subclass > 3) return std::nullopt;
  return VxModel::modelsWhere(cls(), "albumSubclass=?", Value(subclass));
}

namespace {

// The uuids of the folder and every folder below it; nil for a nil folder or none.
Value folderAndBelow(const WZFolder* folder) {
  Value uuids = folder ? WZFolder::folderUuidsForFolder(folder) : Value();
  // An empty list becomes nil so that the callers need a single test. Passing that test also tells
  // them that folder is not null, and they go on to use it for its database.
  return uuids.count() == 0 ? Value() : uuids;
}

}  // namespace

std::optional<VxModelSet> WZAlbum::albumsOfSubclassInFolder(int64_t subclass, const WZFolder* folder) {
  if (subclass < 0 || subclass > 3) return std::nullopt;
  Value uuids = folderAndBelow(folder);
  if (uuids.isNil()) return std::nullopt;
  // Trashed albums are included here, unlike in the next three lookups.
  if (subclass == 0)
    return VxModel::modelsFromDatabaseWhere(cls(), folder->database().get(), "folderUuid in (#?)", uuids);
  return VxModel::modelsFromDatabaseWhere(cls(), folder->database().get(), "folderUuid in (#?) and albumSubclass=?",
                                          uuids, Value(subclass));
}

std::optional<VxModelSet> WZAlbum::albumsForFolder(const WZFolder* folder) {
  Value uuids = folderAndBelow(folder);
  if (uuids.isNil()) return std::nullopt;
  return VxModel::modelsFromDatabaseWhere(cls(), folder->database().get(), "folderUuid in (#?) and isInTrash=0", uuids);
}

std::optional<VxModelSet> WZAlbum::manualAlbumsForFolder(const WZFolder* folder) {
  Value uuids = folderAndBelow(folder);
  if (uuids.isNil()) return std::nullopt;
  return VxModel::modelsFromDatabaseWhere(cls(), folder->database().get(),
                                          "folderUuid in (#?) and albumSubclass=? and isInTrash=0", uuids, Value(3));
}

std::optional<VxModelSet> WZAlbum::smartAlbumsForFolder(const WZFolder* folder) {
  // Matches on the folder an album searches, not the one it is filed in, so an album without a
  // queryFolderUuid is not found even when it lies in this folder.
  Value uuids = folderAndBelow(folder);
  if (uuids.isNil()) return std::nullopt;
  return VxModel::modelsFromDatabaseWhere(cls(), folder->database().get(), "queryFolderUuid in (#?)  and isInTrash=0",
                                          uuids);
}

std::optional<VxModelSet> WZAlbum::albumsForFolderUuidFromDatabase(const Value& folderUuid, VxDatabase* database) {
  return VxModel::modelsFromDatabaseWhere(cls(), database, "folderUuid=?", folderUuid);
}

std::optional<VxModelSet> WZAlbum::albumsWithTypeInFolder(int32_t type, const WZFolder* folder) {
  if (!folder) return std::nullopt;
  return VxModel::modelsFromDatabaseWhere(cls(), folder->database().get(), "folderUuid=? and albumType=?",
                                          folder->uuid(), Value(type));
}

Ref<WZAlbum> WZAlbum::albumWithNameInFolder(const Value& albumName, const WZFolder* folder) {
  if (!folder) return nullptr;
  VxDatabase* db = folder->database().get();
  // SQL's = is never true for NULL, so a nil name needs its own condition. If several albums in
  // the folder share the name, one of them is returned.
  if (albumName.isNil())
    return platform::refCast<WZAlbum>(
        VxModel::anyModelFromDatabaseWhere(cls(), db, "name is null and folderUuid=?", folder->uuid()));
  return platform::refCast<WZAlbum>(
      VxModel::anyModelFromDatabaseWhere(cls(), db, "name=? and folderUuid=?", albumName, folder->uuid()));
}

std::optional<VxModelSet> WZAlbum::allAlbumsFromDatabase(VxDatabase* database) {
  return VxModel::modelsFromDatabaseWhere(cls(), database, "");
}

Ref<WZAlbum> WZAlbum::allPhotosAlbumFromDatabase(VxDatabase* database) {
  return albumForUuid(WZAllPhotosAlbumName, database);
}

Ref<WZAlbum> WZAlbum::allPlacedPhotosAlbumFromDatabase(VxDatabase* database) {
  return albumForUuid(WZAllPlacedPhotosAlbumName, database);
}

Ref<WZAlbum> WZAlbum::flaggedAlbumFromDatabase(VxDatabase* database) {
  return albumForUuid(WZFlaggedAlbumName, database);
}

Ref<WZAlbum> WZAlbum::trashAlbumFromDatabase(VxDatabase* database) {
  // The album with the fixed uuid comes first. Without it the trash folder's implicit album stands
  // in; looking up that folder needs a real database, so a null one is replaced by the default of
  // the album class, and a missing or closed one gives nil.
  if (Ref<WZAlbum> trash = albumForUuid(WZTrashAlbumName, database)) return trash;
  Ref<VxDatabase> db = database ? Ref<VxDatabase>(database) : VxDatabase::defaultDatabaseForModelClass(cls());
  if (!db || !db->isOpen()) return nullptr;
  Ref<WZFolder> trashFolder = WZFolder::trashFolderForDatabase(db.get());
  return trashFolder ? trashFolder->implicitAlbum() : nullptr;
}

}  // namespace QZN
