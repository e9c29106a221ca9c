// The group tree of a load: the walk over the library's folders and albums, the group
// types and attributes, and the fixed order of the top-level groups.
#include <algorithm>

#include "host/JVFrameworkVersion.h"
#include "host/JVLogger.h"
#include "host/JVMediaBrowserConstants.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZCustomSortOrder.h"
#include "library/model/WZFolder.h"
#include "platform/Exception.h"
#include "platform/FileManager.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "plugin/JVQuillanPlugin.h"
#include "sql/VxValueSelector.h"
#include "store/VxAdminDataEntity.h"
#include "store/VxModel.h"

using JVMB_QUILLA::VxModel;
using platform::makeRef;
using platform::Ref;
using platform::SortDescriptor;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace {

// Passed with the messages about containers that the walk leaves out.
constexpr uint64_t kTreeLogMask = 256;
constexpr const char* kAllPhotosAlbumUuid = "allPhotosAlbum";
constexpr const char* kEventFilterBarAlbumUuid = "eventFilterBarAlbum";
constexpr const char* kPeopleAlbumUuid = "peopleAlbum";
constexpr const char* kRssServiceName = "QZHRSSServiceKey";
// Keys of one web account configuration. The type is matched against an album's service name and
// the identifier against its service account name; the display name, when it is text, then
// replaces the account name in the group's title and id.
constexpr const char* kAccountTypeKey = "QZHAccountTypeKey";
constexpr const char* kAccountIdentifierKey = "QZHAccountIdentifierKey";
constexpr const char* kAccountDisplayNameKey = "QZHAccountDisplayNameKey";
// Built-in containers no group is made for.
const char* const kLeftOutUuids[] = {"trashAlbum",          "TrashFolder",          "rejectedAlbum",
                                     "rotationAlbum",       "peopleFilterBarAlbum", "placesFilterBarAlbum",
                                     "allPlacedPhotosAlbum"};

// Anything that is not text becomes an empty string, so a missing value and an empty one look
// alike afterwards. Code that must tell them apart checks isText() on the Value itself, as the
// walk does for the service name.
std::string text(const Value& v) { return v.isText() ? v.stringValue() : std::string(); }

// A null group matches no type, so callers can pass elements of a group list unchecked.
bool isType(const Ref<JVMediaGroup>& group, const char* type) {
  return group && JVIdentifierEquals(group->typeIdentifier(), type);
}

// These are the three types childGroupsForFolder gives to the groups it makes up for accounts;
// rootGroup uses the test to hold such groups back until the fixed order is done.
bool isPublishingAccountType(const Ref<JVMediaGroup>& group) {
  return isType(group, JVQuillaCirrioWebGalleryProjectTypeIdentifier) ||
         isType(group, JVQuillaFacebookProjectTypeIdentifier) || isType(group, JVQuillaFlickrProjectTypeIdentifier);
}

// "KeyListString" split at ",", as the album XML writes it.
Value splitKeyList(const std::string& keys) {
  // Separators alone decide the number of pieces: "a,b" gives "a" and "b", "a," gives "a" and an
  // empty piece, and an empty string gives one empty piece, not an empty array.
  ValueArray pieces;
  size_t start = 0;
  while (true) {
    size_t comma = keys.find(',', start);
    pieces.emplace_back(keys.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return Value::array(std::move(pieces));
}

}  // namespace

// ===== Group types ==============================================================================

std::string JVQuillanPlugin::groupTypeIdentifierForObject(const Ref<platform::Object>& object) {
  // Folders are tested first and decided by folder type. The library folder is recognised by its
  // uuid before the switch, so its folder type plays no part.
  if (auto folder = platform::refCast<QZN::WZFolder>(object)) {
    if (folder->uuid() == Value(QZN::WZFolderLibraryFolderFixedUuid)) return JVQuillaLibraryAlbumTypeIdentifier;
    switch (folder->folderType()) {
      case 2:
        return JVQuillaEventAlbumTypeIdentifier;
      case 3:
        return JVQuillaFolderAlbumTypeIdentifier;
      case 1:
        // Folder type 1 covers three cases. The built-in smart album folder and the all-projects
        // folder must be picked out first, since the last return takes every other folder of this
        // type. The Events type returned for the all-projects folder is what rootGroup looks for
        // when it builds the top list.
        if (folder->isBuiltinSmartAlbumFolder()) return JVQuillaLibraryAlbumTypeIdentifier;
        if (folder->uuid() == Value(QZN::WZFolderAllProjectsItemFixedUuid)) return JVQuillaEventsFolderTypeIdentifier;
        return JVQuillaFolderAlbumTypeIdentifier;
      default:
        return JVUnknownGroupTypeIdentifier;
    }
  }
  auto album = platform::refCast<QZN::WZAlbum>(object);
  if (!album) return JVUnknownGroupTypeIdentifier;
  const std::string uuid = text(album->uuid());
  const int32_t type = album->albumType();
  switch (album->albumSubclass()) {
    case 1:
      return JVQuillaAlbumTypeIdentifier;
    case 2: {
      // Known uuids win over the album type: an album with uuid "flaggedAlbum" gets the flagged
      // type even if its album type is 3. Only when no uuid matches do the built-in test and then
      // type 3, for published, decide.
      static const std::pair<const char*, const char*> kBuiltIn[] = {
          {"allPhotosAlbum", JVQuillaLibraryAlbumTypeIdentifier},
          {"peopleAlbum", JVQuillaFacesAlbumTypeIdentifier},
          {"lastNMonthsAlbum", JVQuillaMonthAlbumTypeIdentifier},
          {"allPlacedPhotosAlbum", JVQuillaPlacesAlbumTypeIdentifier},
          {"peopleFilterBarAlbum", JVQuillaLastViewedFaceSmartAlbumTypeIdentifier},
          {"eventFilterBarAlbum", JVQuillaLastViewedEventAlbumTypeIdentifier},
          {"flaggedAlbum", JVQuillaFlaggedAlbumTypeIdentifier}};
      for (const auto& [builtIn, identifier] : kBuiltIn)
        if (uuid == builtIn) return identifier;
      if (album->isBuiltinSmartAlbum()) return JVQuillaSmartAlbumTypeIdentifier;
      return type == 3 ? JVQuillaPublishedAlbumTypeIdentifier : JVQuillaSmartAlbumTypeIdentifier;
    }
    case 3:
      switch (type) {
        case 0:
          return JVQuillaAlbumTypeIdentifier;
        case 1:
          return uuid == "lastImportAlbum" ? JVQuillaSpecialAlbumTypeIdentifier : JVQuillaAlbumTypeIdentifier;
        case 2:
          return JVQuillaBookTypeIdentifier;
        case 3:
          return JVTessaroWebGalleryTypeIdentifier;
        case 4:
          return JVTessaroWebJournalTypeIdentifier;
        case 5:
          return JVTessaroLightTableTypeIdentifier;
        case 6:
          return JVTessaroImportTypeIdentifier;
        case 8:
          return JVQuillaSlideShowAlbumTypeIdentifier;
        case 7: {
          // Type 7 is split by service name. A service not named here, or one that is not text,
          // falls through to the general published type.
          const std::string service = text(album->serviceName());
          if (service == kRssServiceName) return JVQuillaSubscribedAlbumTypeIdentifier;
          if (service == "QZHPublishServiceFlickr") return JVQuillaFlickrAlbumTypeIdentifier;
          if (service == "QZHPublishServiceFacebook") return JVQuillaFacebookAlbumTypeIdentifier;
          return JVQuillaPublishedAlbumTypeIdentifier;
        }
        default:
          // Types above 8 are treated as plain albums, so 9 gives the album type, while a negative
          // value is unknown.
          return type > 8 ? JVQuillaAlbumTypeIdentifier : JVUnknownGroupTypeIdentifier;
      }
    default:
      return JVUnknownGroupTypeIdentifier;
  }
}

// The id doubles as the key that joins an account group made in the walk to its configuration in
// rootGroup, so both must build it here from the same parts. Service "QZHPublishServiceFlickr"
// with account "Ann" gives "QZHPublishServiceFlickr_Ann".
std::string JVQuillanPlugin::groupIdForPublishedServiceNameAccountName(const std::string& serviceName,
                                                                       const std::string& accountName) {
  return serviceName + "_" + accountName;
}

// ===== Attributes ===============================================================================

void JVQuillanPlugin::addPasteboardAttributesAndKeyPhotoForContainerToGroupKeyPhotoUuid(const Ref<VxModel>& container,
                                                                                        JVMediaGroup& group,
                                                                                        const Value& keyPhotoUuid) {
  ValueDictionary attributes;
  const std::optional<std::string> id = group.ID(), name = group.name(), parent = group.parentID();
  // The name is written only when there is an id, and the parent only when there is also a name,
  // so a group without an id gets none of the three here.
  if (id) {
    attributes[Value(JVQuillaAlbumIDKey)] = Value(*id);
    if (name) {
      attributes[Value(JVQuillaAlbumNameKey)] = Value(*name);
      if (parent) attributes[Value(JVQuillaParentKey)] = Value(*parent);
    }
  }
  const Value current = group.attributes();
  auto addCurrent = [&] {
    if (current.isDictionary())
      for (const auto& [key, value] : current.dictionaryValue()) attributes[key] = value;
  };
  addCurrent();
  int64_t code = JVMediaGroup::mediaGroupTypeForIdentifier(group.typeIdentifier());
  if (code != 0) attributes[Value(JVQuillaAlbumTypeKey)] = Value(std::to_string(code - 200));
  // Merging the existing attributes again after the type code lets a value already on the group
  // win over the computed one. The root relies on this: its type of 200, set in rootGroup,
  // survives the later call for the root. Values written below this point, such as the photo
  // count, do replace old ones.
  addCurrent();
  const Objects objects = group.mediaObjects();
  attributes[Value(JVQuillaPhotoCountKey)] = Value(static_cast<uint64_t>(objects.size()));
  // A folder is represented by the model id of its implicit album, not by its own. Without an
  // implicit album nothing is written here, and a modelId merged from the existing attributes
  // stays.
  if (container && !container->modelIdAsNumber().isNil()) {
    if (auto folder = platform::refCast<QZN::WZFolder>(container)) {
      if (Ref<QZN::WZAlbum> implicit = folder->implicitAlbum())
        attributes[Value("modelId")] = implicit->modelIdAsNumber();
    } else {
      attributes[Value("modelId")] = container->modelIdAsNumber();
    }
  }
  if (!objects.empty()) {
    ValueArray ids;
    std::string joined;
    for (const Ref<JVMediaObject>& object : objects) {
      std::string objectId = object->ID().value_or("");
      // The comma depends on the ids collected so far, so it must be added before the push.
      // Objects "A" and "B" give "A,B". An object without an id adds an empty string to both
      // forms, which keeps the string and the array in step.
      joined += (ids.empty() ? "" : ",") + objectId;
      ids.emplace_back(objectId);
    }
    // The caller's key photo counts only when the container is neither a folder nor an album;
    // those two supply their own poster version, even if it is nil.
    Value keyPhoto = keyPhotoUuid;
    if (auto folder = platform::refCast<QZN::WZFolder>(container))
      keyPhoto = folder->posterVersionUuid();
    else if (auto album = platform::refCast<QZN::WZAlbum>(container))
      keyPhoto = album->posterVersionUuid();
    // A key photo is used only if it is among the group's objects. Otherwise the first object
    // stands in, which is why this sits inside the check for a non-empty list.
    bool shown = keyPhoto.isText() && std::any_of(objects.begin(), objects.end(), [&](const Ref<JVMediaObject>& o) {
                   return o->ID() == keyPhoto.stringValue();
                 });
    attributes[Value(JVQuillaKeyListKey)] = Value::array(std::move(ids));
    attributes[Value(JVQuillaKeyListStringKey)] = Value(joined);
    attributes[Value(JVQuillaKeyPhotoKey)] = shown ? keyPhoto : Value(objects.front()->ID().value_or(""));
  }
  // Events carry their id and name a second time under event keys. The date comes from the group's
  // modification date, so that must be set before this method is called.
  if (JVIdentifierEquals(group.typeIdentifier(), JVQuillaEventAlbumTypeIdentifier)) {
    if (id) attributes[Value(JVQuillaEventIDKey)] = Value(*id);
    if (name) attributes[Value(JVQuillaEventNameKey)] = Value(*name);
    if (std::optional<platform::Date> date = group.modificationDate())
      attributes[Value("RollDateAsTimerInterval")] = Value(date->timeIntervalSinceReferenceDate());
  }
  // The dictionary is replaced as a whole; older attributes survive because they were merged in
  // above.
  group.setAttributes(Value::dictionary(std::move(attributes)));
}

// ===== The walk =================================================================================

JVMediaGroup::Groups JVQuillanPlugin::childGroupsForFolder(const Ref<VxModel>& container) {
  Groups result;
  auto folder = platform::refCast<QZN::WZFolder>(container);
  // Only folders are walked. The faces album is the one album that yields child groups, and any
  // other album ends the recursion with an empty list.
  if (!folder) {
    auto album = platform::refCast<QZN::WZAlbum>(container);
    if (album && groupTypeIdentifierForObject(album) == JVQuillaFacesAlbumTypeIdentifier)
      return faceGroupsForAlbum(*album);
    return result;
  }
  Ref<QZN::WZDatabase> db = database();
  Ref<JVMB_QUILLA::VxAdminDataEntity> admin = db ? db->adminDataEntity() : nullptr;
  // Only the presence of the property counts here. rootGroup reads its value later to find the
  // event to show.
  const bool lastViewedEventSet =
      admin && admin->stringPropertyForAreaPropertyName("database.Quilla", "lastEmptyEventUuid").has_value();
  const std::string folderUuid = text(folder->uuid());
  // The path holds the uuids of the folders now being walked, from the outermost to this one. Each
  // child folder is checked against it before the walk goes deeper, so a folder that contains
  // itself through its descendants cannot recurse without end. The matching pop_back must run
  // before a normal return.
  _walkPath.push_back(folderUuid);
  Ref<QZN::WZAlbum> eventsImplicitAlbum;
  // Account groups are collected per folder: each call, nested ones included, has its own map, so
  // the same account under two folders gives two groups with the same id.
  std::map<std::string, Ref<JVMediaGroup>> accountGroups;
  std::optional<JVMB_QUILLA::VxModelArray> arranged = folder->arrangedChildren();
  for (const Ref<VxModel>& child : arranged ? *arranged : JVMB_QUILLA::VxModelArray{}) {
    const std::string childUuid = text(child->uuid());
    if (auto album = platform::refCast<QZN::WZAlbum>(child)) {
      const int32_t type = album->albumType();
      // This test looks at the album type whatever the subclass, so smart albums with these types
      // are dropped too.
      if (type == 2 || type == 8 || type == 9) {
        JVLogDef(" removing book/slideshow album " + text(album->displayName()), kTreeLogMask, this);
        continue;
      }
      if (childUuid == kEventFilterBarAlbumUuid && !lastViewedEventSet) {
        JVLogDef(" removing empty last viewed event " + text(album->displayName()), kTreeLogMask, this);
        continue;
      }
      const Value service = album->serviceName();
      // Albums published to a service do not become direct children of the folder. They are
      // gathered under one group per service and account. Feeds under the RSS service key, and
      // type 7 albums without a service name, go on to the ordinary handling below.
      if (type == 7 && service.isText() && service.stringValue() != kRssServiceName) {
        Value account = album->serviceAccountName();
        if (!account.isText()) {
          platform::consoleLog("WARNING: missing serviceAccountName for service " + service.stringValue() + " album " +
                               text(album->displayName()));
          continue;
        }
        std::string accountName = account.stringValue();
        // The flag, not the value, records that the configuration was read. If there is no blob
        // the value stays nil, and without the flag each published album would query the database
        // again. rootGroup resets both at the start of a load.
        if (!_webAccountConfigInfosRead) {
          _webAccountConfigInfosRead = true;
          std::optional<platform::Bytes> blob =
              admin ? admin->blobPropertyForAreaPropertyName("WebAccounts", "Configuration") : std::nullopt;
          if (blob) _webAccountConfigInfos = platform::KeyedUnarchiver::unarchiveTopLevelObject(*blob).root;
        }
        if (_webAccountConfigInfos.isArray()) {
          // Both the identifier and the service must match, since one identifier may occur under
          // several services. The loop does not stop at a match, so the last matching entry with a
          // text display name wins. With identifier "u1" and display name "Ann", the group is
          // named "Ann" and its id ends in "_Ann".
          for (const Value& config : _webAccountConfigInfos.arrayValue()) {
            if (!config.isDictionary() || config[Value(kAccountIdentifierKey)] != account ||
                config[Value(kAccountTypeKey)] != service)
              continue;
            if (Value display = config[Value(kAccountDisplayNameKey)]; display.isText()) accountName = display.text();
          }
        }
        const std::string groupId = groupIdForPublishedServiceNameAccountName(service.stringValue(), accountName);
        // The map creates a null entry for a new id, which marks the first album of an account.
        // The reference writes the new group straight into the map, and std::map keeps it valid
        // while other entries are added.
        Ref<JVMediaGroup>& accountGroup = accountGroups[groupId];
        if (!accountGroup) {
          const char* accountType =
              service.stringValue() == "QZHPublishServiceFacebook" ? JVQuillaFacebookProjectTypeIdentifier
              : service.stringValue() == "QZHPublishServiceFlickr" ? JVQuillaFlickrProjectTypeIdentifier
                                                                   : JVQuillaCirrioWebGalleryProjectTypeIdentifier;
          accountGroup = makeRef<JVMediaGroup>(accountType);
          accountGroup->setName(accountName);
          accountGroup->setIcon(iconForMediaGroupTypeIdentifier(std::string(accountType)));
          accountGroup->setID(groupId);
          accountGroup->setParentID(folderUuid);
          // The account takes its place in the list at its first album. Later albums are added
          // through the shared reference, so the group already in the result grows with them.
          result.push_back(accountGroup);
        }
        if (Ref<JVMediaGroup> own = mediaGroupForContainerParentID(album, groupId)) {
          Groups children = accountGroup->childGroups();
          children.push_back(own);
          accountGroup->setChildGroups(std::move(children));
        }
        continue;
      }
    } else if (std::find(_walkPath.begin(), _walkPath.end(), childUuid) != _walkPath.end()) {
      JVLogDef(" removing folder already on the path " + childUuid, kTreeLogMask, this);
      platform::consoleLog("Folder " + childUuid + " is among its own descendants; not shown again");
      continue;
    }
    auto childFolder = platform::refCast<QZN::WZFolder>(child);
    // The implicit album of the all-projects folder holds the sort settings for events. They are
    // put on the group once it is built, and rootGroup reads them back from the attributes
    // "sortKeyPath" and "sortAscending".
    if (childFolder && childUuid == QZN::WZFolderAllProjectsItemFixedUuid && !eventsImplicitAlbum)
      eventsImplicitAlbum = childFolder->implicitAlbum();
    Ref<JVMediaGroup> group = mediaGroupForContainerParentID(child, folderUuid);
    if (!group) continue;
    if (eventsImplicitAlbum && childUuid == QZN::WZFolderAllProjectsItemFixedUuid) {
      group->setAttributeForKey(eventsImplicitAlbum->sortKeyPath(), "sortKeyPath");
      group->setAttributeForKey(Value(eventsImplicitAlbum->sortAscending()), "sortAscending");
      eventsImplicitAlbum = nullptr;
    }
    result.push_back(group);
  }
  _walkPath.pop_back();
  return result;
}

// Builds the group for one container and, through childGroupsForFolder, everything below it; the
// two methods call each other down the tree. A null result means that the container is not shown,
// and callers must skip it.
Ref<JVMediaGroup> JVQuillanPlugin::mediaGroupForContainerParentID(const Ref<VxModel>& container,
                                                                  const std::optional<std::string>& parentID) {
  if (!container) return nullptr;
  const Value uuid = container->uuid();
  for (const char* leftOut : kLeftOutUuids) {
    if (uuid == Value(leftOut)) {
      JVLogDef(" 2 removing album " + text(uuid), kTreeLogMask, this);
      return nullptr;
    }
  }
  auto folder = platform::refCast<QZN::WZFolder>(container);
  auto album = platform::refCast<QZN::WZAlbum>(container);
  const std::string type = groupTypeIdentifierForObject(container);
  auto group = makeRef<JVMediaGroup>(type);
  Value name = folder ? folder->displayName() : album ? album->displayName() : Value();
  if (name.isText()) group->setName(name.stringValue());
  group->setIcon(iconForMediaGroupTypeIdentifier(type));
  if (uuid.isText()) group->setID(uuid.stringValue());
  group->setParentID(parentID);
  // Children and media objects go in before the pasteboard attributes further down, because the
  // photo count, key list and key photo are computed from the media objects the group holds at
  // that moment.
  group->setChildGroups(childGroupsForFolder(container));
  // The container's creation date is stored as the group's modification date, which the attribute
  // step reads for events.
  group->setModificationDate(container->createDate());
  if (std::optional<Objects> objects = mediaObjectsForAlbumOrFolderInGroup(container, group))
    group->setMediaObjects(std::move(*objects));

  // A deferred sort waits under the container's uuid, or, for a folder, its implicit
  // album's.
  if (_albumsNeedSort.isDictionary()) {
    // The sort cannot run yet, so the group is added to the waiting entry and rootGroup sorts it
    // at the end. For a folder both uuids are tried. The dictionary is edited as a copy and stored
    // back only if an entry changed.
    std::vector<Value> keys{uuid};
    if (folder) keys.push_back(folder->implicitAlbumUuid());
    ValueDictionary needSort = _albumsNeedSort.dictionaryValue();
    bool changed = false;
    for (const Value& key : keys) {
      auto entry = needSort.find(key);
      if (key.isNil() || entry == needSort.end() || !entry->second.isDictionary()) continue;
      ValueDictionary withGroup = entry->second.dictionaryValue();
      withGroup[Value("group")] = Value(group);
      entry->second = Value::dictionary(std::move(withGroup));
      changed = true;
    }
    if (changed) _albumsNeedSort = Value::dictionary(std::move(needSort));
  }

  addPasteboardAttributesAndKeyPhotoForContainerToGroupKeyPhotoUuid(container, *group, Value());

  // Projects directly under the all-projects folder are the events. An empty one is dropped; the
  // others are also recorded in eventsFolderContents, which rootGroup sorts and uses as the
  // children of the Events folder.
  if (parentID == std::string(QZN::WZFolderAllProjectsItemFixedUuid) && folder && folder->isProject()) {
    if (group->mediaObjects().empty()) return nullptr;
    Value range = folder->imageDateRangeForProject();
    Value first = range.isArray() && !range.arrayValue().empty() ? range.arrayValue().front() : Value();
    Value projectDate = group->attributes()[Value(kProjectDateKey)];
    // The date is corrected only when the group already has a project date and it differs from the
    // first date of the image range. A project without one does not get one here. The Events sort
    // in rootGroup uses this attribute.
    if (first.isDate() && !projectDate.isNil() && first != projectDate)
      group->setAttributeForKey(first, kProjectDateKey);
    loadingResults().eventsFolderContents.push_back(group);
  }
  // The People group is fully built by now, its faces included; in this mode it is merely not
  // handed to the parent.
  if (_chronexMode() && uuid == Value(kPeopleAlbumUuid)) return nullptr;
  return group;
}

// ===== Sorting ==================================================================================

void JVQuillanPlugin::recursiveSortChildGroupsAndMediaObjectsOfGroupUsingDescriptors(
    JVMediaGroup& group, const std::vector<Ref<SortDescriptor>>& descriptors) {
  // An empty descriptor list leaves the whole subtree in its present order. Otherwise the same
  // descriptors sort both media objects and groups at each level, so their keys are applied to
  // both kinds.
  if (descriptors.empty()) return;
  group.setMediaObjects(SortDescriptor::sortedArrayUsingDescriptors(group.mediaObjects(), descriptors));
  Groups children = SortDescriptor::sortedArrayUsingDescriptors(group.childGroups(), descriptors);
  group.setChildGroups(children);
  for (const Ref<JVMediaGroup>& child : children)
    if (child) recursiveSortChildGroupsAndMediaObjectsOfGroupUsingDescriptors(*child, descriptors);
}

// ===== The root =================================================================================

Ref<JVMediaGroup> JVQuillanPlugin::rootGroup() {
  // 1. The album XML: the application version and the albums' key lists.
  _albumContents = Value();
  // Without the file _albumContents stays nil. With a file that cannot be used as a dictionary it
  // becomes an empty dictionary instead.
  if (std::optional<std::string> xmlPath = dBasePath();
      xmlPath && platform::FileManager::defaultManager().fileExistsAtPath(*xmlPath)) {
    Value xml = platform::PropertyList::readFile(*xmlPath);
    ValueDictionary contents;
    if (xml.isDictionary()) {
      if (Value version = xml[Value(JVQuillaAppVersionKey)]; version.isText())
        setQuillaApplicationVersion(version.stringValue());
      Value albums = xml[Value("List of Albums")];
      if (albums.isArray()) {
        for (const Value& entry : albums.arrayValue()) {
          Value guid = entry.isDictionary() ? entry[Value("GUID")] : Value();
          // Entries without a text GUID are skipped, and a repeated GUID keeps the last entry. A
          // missing key list is stored as an empty string, whose split form holds one empty piece.
          if (!guid.isText()) continue;
          Value keys = entry[Value(JVQuillaKeyListStringKey)];
          std::string keyListString = keys.isText() ? keys.stringValue() : std::string();
          contents[guid] = Value::dictionary({{Value(JVQuillaKeyListStringKey), Value(keyListString)},
                                              {Value(JVQuillaKeyListKey), splitKeyList(keyListString)}});
        }
      }
    }
    _albumContents = Value::dictionary(std::move(contents));
  }

  // 2-4. The root and the media objects.
  auto root = makeRef<JVMediaGroup>(JVQuillaRootGroupTypeIdentifier);
  // State from an earlier load is dropped before the walk starts. Clearing the path matters when
  // an earlier walk was cut short by an exception: uuids left on it would make this walk skip
  // those folders.
  unloadMasterImageList();
  _allPhotosAlbum = nullptr;
  _albumsNeedSort = Value();
  _webAccountConfigInfos = Value();
  _webAccountConfigInfosRead = false;
  _walkPath.clear();
  masterImageList();
  // Held by reference, so the events that the walk adds to it later are visible when the Events
  // folder is sorted below.
  JVLoadResults& results = loadingResults();
  const std::optional<std::string> rootName = localizedString(kApplicationNameKey);
  root->setName(rootName);
  root->setID(rootName);
  root->setIcon(iconForMediaGroupTypeIdentifier(std::string(JVQuillaRootGroupTypeIdentifier)));
  {
    // This type value is set before the pasteboard attributes are added to the root, where
    // existing attributes win over the computed type.
    ValueDictionary attributes{{Value(JVQuillaAlbumTypeKey), Value(200)}};
    if (rootName) {
      attributes[Value(JVQuillaAlbumIDKey)] = Value(*rootName);
      attributes[Value(JVQuillaAlbumNameKey)] = Value(*rootName);
      attributes[Value(JVQuillaParentKey)] = Value(*rootName);
    }
    root->setAttributes(Value::dictionary(std::move(attributes)));
  }

  // 5-7. The walk, the Events folder in front of the top list.
  Ref<QZN::WZDatabase> db = database();
  Ref<QZN::WZFolder> libraryFolder = db ? db->libraryFolder() : nullptr;
  Groups top;
  std::vector<std::pair<std::string, Ref<JVMediaGroup>>> published;
  Ref<JVMediaGroup> eventsFolder;
  for (const Ref<JVMediaGroup>& g : childGroupsForFolder(libraryFolder)) {
    if (!isType(g, JVQuillaEventsFolderTypeIdentifier)) {
      top.push_back(g);
      continue;
    }
    for (const Ref<JVMediaGroup>& child : g->childGroups()) {
      // Children of the Events folder are sorted out. Events are skipped because the sorted list
      // below replaces them, accounts wait for step 12, and the rest move to the top level with
      // the root as parent. Given an event, a plain folder and a Flickr account, only the folder
      // enters the top list here.
      if (!child || isType(child, JVQuillaEventAlbumTypeIdentifier)) continue;
      child->setParentID(root->ID());
      if (isPublishingAccountType(child))
        published.emplace_back(child->ID().value_or(""), child);
      else
        top.push_back(child);
    }
    Value sortKeyPath = g->attributes()[Value("sortKeyPath")];
    const bool ascending = g->attributes()[Value("sortAscending")].boolValue();
    std::vector<Ref<SortDescriptor>> byEvents;
    // Sorting by name falls back on the project date for equal names. Any path other than the
    // custom order, a missing one included, sorts by project date alone.
    if (sortKeyPath == Value("basicProperties.ProjectName")) {
      byEvents = {makeRef<SortDescriptor>("name", ascending, "localizedCaseInsensitiveCompare"),
                  makeRef<SortDescriptor>("attributes.projectDate", ascending)};
    } else if (sortKeyPath != Value(QZN::kCustomOrderDefault)) {
      byEvents = {makeRef<SortDescriptor>("attributes.projectDate", ascending)};
    }
    Groups sortedEvents = SortDescriptor::sortedArrayUsingDescriptors(results.eventsFolderContents, byEvents);
    if (sortKeyPath == Value(QZN::kCustomOrderDefault) && db) {
      // The custom order is looked up for this folder's id and the kind "event". The selector
      // tells it to match items by their group ID, and results that are not media groups are left
      // out.
      auto order = makeRef<QZN::WZCustomSortOrder>(Value(g->ID().value_or("")), Value("event"), db.get());
      QZN::WZCustomSortOrder::Items items(sortedEvents.begin(), sortedEvents.end());
      JVMB_QUILLA::VxValueSelector byId("ID");
      sortedEvents.clear();
      for (const Ref<platform::Object>& item : order->sortItemsAscendingUuidSelector(items, true, byId))
        if (auto event = platform::refCast<JVMediaGroup>(item)) sortedEvents.push_back(event);
    }
    g->setChildGroups(std::move(sortedEvents));
    // Goes in front of what the walk has delivered so far; the final position still depends on the
    // fixed order in step 11.
    top.insert(top.begin(), g);
    eventsFolder = g;
  }

  // 8. Photos: the all-photos album's group, else the first of its type.
  auto photos = std::find_if(top.begin(), top.end(),
                             [](const Ref<JVMediaGroup>& g) { return g && g->ID() == kAllPhotosAlbumUuid; });
  if (photos == top.end())
    photos = std::find_if(top.begin(), top.end(),
                          [](const Ref<JVMediaGroup>& g) { return isType(g, JVQuillaLibraryAlbumTypeIdentifier); });
  // Kept as a reference of its own, since adding Places to the list below may invalidate the
  // iterator, and step 11 still has to recognise this group.
  Ref<JVMediaGroup> photosGroup = photos != top.end() ? *photos : nullptr;
  if (photosGroup) {
    // The album was reset to null before the walk, so it must have been set during this load. A
    // Photos group without it stops the load with an exception, as there would be nothing to fill
    // the group and the root from.
    if (!_allPhotosAlbum)
      throw platform::Exception("NSInternalInconsistencyException", "Did not find all photos album");
    Objects all = mediaObjectsForAlbum(*_allPhotosAlbum);
    (*photos)->setMediaObjects(all);
    addPasteboardAttributesAndKeyPhotoForContainerToGroupKeyPhotoUuid(_allPhotosAlbum, **photos, Value());
    // The root shows the same objects as Photos, and its key list and key photo come from the same
    // album.
    root->setMediaObjects(all);
    addPasteboardAttributesAndKeyPhotoForContainerToGroupKeyPhotoUuid(_allPhotosAlbum, *root, Value());
  }

  // 9. The last viewed event shows the event it names.
  Ref<JVMB_QUILLA::VxAdminDataEntity> admin = db ? db->adminDataEntity() : nullptr;
  std::optional<std::string> lastEvent =
      admin ? admin->stringPropertyForAreaPropertyName("database.Quilla", "lastEmptyEventUuid") : std::nullopt;
  auto lastViewed = std::find_if(top.begin(), top.end(), [](const Ref<JVMediaGroup>& g) {
    return isType(g, JVQuillaLastViewedEventAlbumTypeIdentifier);
  });
  if (lastViewed != top.end() && lastEvent && eventsFolder) {
    for (const Ref<JVMediaGroup>& event : eventsFolder->childGroups()) {
      if (!event || event->ID() != *lastEvent) continue;
      // Where the event has an internal array, both groups use that same one; otherwise the
      // objects are set separately. Name and attributes are taken over as well, so the attributes
      // name the event, while the group's own ID stays as it was.
      if (Ref<JVMediaObjectArray> shared = event->internalMediaObjectsArray())
        (*lastViewed)->setInternalMediaObjectsArray(shared);
      else
        (*lastViewed)->setMediaObjects(event->mediaObjects());
      (*lastViewed)->setName(event->name());
      (*lastViewed)->setAttributes(event->attributes());
      break;
    }
  }

  // 10. Places.
  if (!_chronexMode()) {
    if (Ref<JVMediaGroup> places = placesGroup()) {
      places->setParentID(root->ID());
      top.push_back(places);
    }
  }

  // 11. The fixed order; the first group of a listed type (for Photos, the Photos group)
  // takes its place, the others follow in walk order.
  std::vector<std::pair<int64_t, Ref<JVMediaGroup>>> ordered;
  std::unordered_set<std::string> placed;
  // Groups without a reserved place are numbered from the size of the order table. With a table of
  // 10 entries numbered 0 to 9 they get 10, 11 and so on, and follow the listed ones in walk
  // order.
  int64_t counter = static_cast<int64_t>(_topLevelContainerOrder.size());
  for (const Ref<JVMediaGroup>& g : top) {
    if (!g) continue;
    const std::string type = g->typeIdentifier().value_or("");
    auto entry = _topLevelContainerOrder.find(type);
    // Another group of the library type may come before Photos in the walk and must not take its
    // place. This is tested before the insert below, so such a group does not mark the type as
    // placed either.
    const bool reserved = photosGroup && g != photosGroup && type == JVQuillaLibraryAlbumTypeIdentifier;
    if (entry != _topLevelContainerOrder.end() && !reserved && placed.insert(type).second)
      ordered.emplace_back(entry->second, g);
    else
      ordered.emplace_back(counter++, g);
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  top.clear();
  for (auto& [index, g] : ordered) top.push_back(g);

  // 12. The publishing accounts, in configuration order.
  if (!published.empty() && _webAccountConfigInfos.isArray()) {
    for (const Value& config : _webAccountConfigInfos.arrayValue()) {
      if (!config.isDictionary()) continue;
      Value display = config[Value(kAccountDisplayNameKey)];
      std::string account = display.isText() && !display.text().empty() ? display.stringValue()
                                                                        : text(config[Value(kAccountIdentifierKey)]);
      std::string id = groupIdForPublishedServiceNameAccountName(text(config[Value(kAccountTypeKey)]), account);
      for (const auto& [groupId, group] : published) {
        if (groupId != id) continue;
        // The account shows the objects of its albums one after the other; an object that is in
        // two albums appears twice.
        Objects objects;
        for (const Ref<JVMediaGroup>& child : group->childGroups())
          if (child)
            for (const Ref<JVMediaObject>& object : child->mediaObjects()) objects.push_back(object);
        group->setMediaObjects(std::move(objects));
        top.push_back(group);
      }
    }
  }
  _webAccountConfigInfos = Value();

  // 13. The deferred sorts.
  if (_albumsNeedSort.isDictionary()) {
    for (const auto& [albumUuid, entry] : _albumsNeedSort.dictionaryValue()) {
      auto group = entry[Value("group")].objectAs<JVMediaGroup>();
      Value descriptors = entry[Value("sortDescriptors")];
      // An entry has a group only if the walk built one for its uuid; the others are passed over.
      if (!group || !descriptors.isArray()) continue;
      std::vector<Ref<SortDescriptor>> sorts;
      for (const Value& d : descriptors.arrayValue())
        if (auto sort = d.objectAs<SortDescriptor>()) sorts.push_back(sort);
      group->setMediaObjects(SortDescriptor::sortedArrayUsingDescriptors(group->mediaObjects(), sorts));
    }
  }
  // The entries hold references to groups, so clearing them here keeps the plugin from holding on
  // to those groups after the load.
  _albumsNeedSort = Value();
  _allPhotosAlbum = nullptr;

  // 14.
  root->setChildGroups(std::move(top));
  return root;
}

// ===== Host queries =============================================================================

void JVQuillanPlugin::_recursiveForMediaGroupObjsSetGroupsSetGroupsArray(const Ref<JVMediaGroup>& group,
                                                                         std::unordered_set<JVMediaObject*>* objects,
                                                                         std::unordered_set<JVMediaGroup*>& seen,
                                                                         Groups& groups) {
  // Groups are told apart by address. One that is reachable by two routes is listed once, at its
  // first visit, and a loop in the tree ends here.
  if (!group || !seen.insert(group.get()).second) return;
  groups.push_back(group);
  // An event is listed itself, but neither its objects nor its children are collected.
  if (isType(group, JVQuillaEventAlbumTypeIdentifier)) return;
  // The set is optional and holds plain pointers that do not keep the objects alive, so it may be
  // used only while the groups exist.
  if (objects)
    for (const Ref<JVMediaObject>& object : group->mediaObjects()) objects->insert(object.get());
  for (const Ref<JVMediaGroup>& child : group->childGroups())
    _recursiveForMediaGroupObjsSetGroupsSetGroupsArray(child, objects, seen, groups);
}

// Lists the tree parent first, starting with the root, each group followed by its descendants. No
// object set is passed, as only the groups are wanted.
JVMediaGroup::Groups JVQuillanPlugin::mediaGroups() {
  Groups groups;
  std::unordered_set<JVMediaGroup*> seen;
  _recursiveForMediaGroupObjsSetGroupsSetGroupsArray(rootMediaGroup(), nullptr, seen, groups);
  return groups;
}

JVMediaGroup::Groups JVQuillanPlugin::albums() { return mediaGroups(); }

JVQuillanPlugin::Objects JVQuillanPlugin::allPhotos() { return mediaObjects(); }

std::optional<JVMediaGroup::Groups> JVQuillanPlugin::rollGroups() {
  // Hosts linked to this framework version or later get no value at all, which differs from an
  // empty list.
  if (JVLinkedToFrameworkVersionOrLater(JVMBFrameworkVersion_200)) return std::nullopt;
  Ref<JVMediaGroup> events = mediaGroupForID(JVQuillaEventAlbumTypeIdentifier);
  if (!events) return std::nullopt;
  return events->childGroups();
}
