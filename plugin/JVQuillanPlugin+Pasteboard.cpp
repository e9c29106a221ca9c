// The plug-in's own pasteboard types: media objects and groups as property lists in the
// style of the album XML, written from the last load and read back without the library.
#include <cmath>

#include "host/JVMediaBrowserConstants.h"
#include "library/model/WZFolder.h"
#include "platform/Exception.h"
#include "platform/Log.h"
#include "plugin/JVMediaManager+Internal.h"
#include "plugin/JVQuillanPlugin.h"

using platform::Date;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace {

// A text as it is, a number as its decimal text; nil for anything else.
std::optional<std::string> textOrNumber(const Value& v) {
  // A boolean is turned away even where it also counts as a number, so true or false can't become
  // an id. Ids are compared as text throughout the reading code, which lets a numeric key in one
  // list match a text key in another.
  if (v.isText() || (v.isNumber() && !v.isBool())) return v.stringValue();
  return std::nullopt;
}

std::optional<std::string> textOf(const Value& v) {
  return v.isText() ? std::optional<std::string>(v.stringValue()) : std::nullopt;
}

// A stored modification date: whole seconds since 2001 (the fraction dropped), moved to
// 1970 in unsigned 64-bit arithmetic, which wraps for dates before 1970. A value that is no
// finite number within the 64-bit range counts as 0.
Date dateFromStoredSeconds(const Value& v) {
  double seconds = v.isNumber() ? v.doubleValue() : 0.0;
  // The cast is made only inside the range, because converting a double that does not fit into
  // int64_t is undefined. A stored 86400.75 becomes 86400, and with the 978307200 seconds between
  // 1970 and 2001 the result is 978393600.
  int64_t whole = std::isfinite(seconds) && std::fabs(seconds) < 9.2e18 ? static_cast<int64_t>(seconds) : 0;
  uint64_t sinceUnix = static_cast<uint64_t>(whole) + static_cast<uint64_t>(Date::kReferenceToUnix);
  return Date::fromUnix(static_cast<double>(sinceUnix));
}

// The dictionary without its null entries, which a property list cannot hold.
Value withoutNulls(const Value& dictionary, const char* alsoWithout = nullptr) {
  ValueDictionary copy;
  // Anything but a dictionary gives an empty dictionary, so a caller can store the result without
  // a further check.
  if (!dictionary.isDictionary()) return Value::dictionary({});
  for (const auto& [key, value] : dictionary.dictionaryValue()) {
    if (value.isNull() || (alsoWithout && key == Value(alsoWithout))) continue;
    copy[key] = value;
  }
  return Value::dictionary(std::move(copy));
}

// A null group matches no type, so callers need no check of their own.
bool isType(const Ref<JVMediaGroup>& group, const char* type) {
  return group && JVIdentifierEquals(group->typeIdentifier(), type);
}

}  // namespace

// ===== Types ====================================================================================

Value JVQuillanPlugin::supportedPasteboardTypes() {
  // Both types stand together in one inner array, which is the single entry of the outer one.
  return Value::array({Value::array({Value(AlbumDataListPboardType), Value(ImageDataListPboardType)})});
}

std::string JVQuillanPlugin::groupTypeIdentifierFromString(const std::string& albumType) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {JVQuillaLibraryKey, JVQuillaLibraryAlbumTypeIdentifier},
      {JVQuillaSmartAlbumKey, JVQuillaSmartAlbumTypeIdentifier},
      {JVQuillaSpecialMonthAlbumKey, JVQuillaMonthAlbumTypeIdentifier},
      {JVQuillaSpecialEventAlbumKey, JVQuillaSpecialAlbumTypeIdentifier},
      {JVQuillaPublishedAlbumKey, JVQuillaPublishedAlbumTypeIdentifier},
      {JVQuillaSubscribedAlbumKey, JVQuillaSubscribedAlbumTypeIdentifier},
      {JVQuillaFolderAlbumKey, JVQuillaFolderAlbumTypeIdentifier},
      {JVQuillaRavletsAlbumKey, JVQuillaRavletsAlbumTypeIdentifier},
      {JVQuillaFlaggedAlbumKey, JVQuillaFlaggedAlbumTypeIdentifier},
      {JVQuillaSelectedEventAlbum, JVQuillaSelectedEventAlbumTypeIdentifier},
      {JVQuillaPrintingAlbumKey, JVQuillaPrintingAlbumTypeIdentifier}};
  // The first matching key wins, compared as whole text. A type outside the table is taken for an
  // ordinary album and is not refused. A record with no type at all does not get here from the
  // reading code, which picks another identifier for it.
  for (const auto& [key, identifier] : kTypes)
    if (albumType == key) return identifier;
  return JVQuillaAlbumTypeIdentifier;
}

// ===== Writing ==================================================================================

Value JVQuillanPlugin::dictionaryWithPhotos(const Objects& objects) {
  ValueDictionary list;
  for (const Ref<JVMediaObject>& object : objects) {
    if (!object) continue;
    std::optional<std::string> id = object->ID();
    Value properties = object->sourceProperties();
    // An object without an id or without source properties is left out, since the list is keyed by
    // id and holds nothing but those properties. Of two objects with the same id, the later one
    // replaces the earlier.
    if (!id || !properties.isDictionary()) continue;
    list[Value(*id)] = withoutNulls(properties, JVMediaObjectResolutionKey);
  }
  return Value::dictionary(std::move(list));
}

// Builds the three lists that albumsInDictionaryCreateEventsGroup reads back. The membership of an
// album is not written separately: the reader takes it from the key list inside the group's
// attributes, so those attributes must carry that list.
Value JVQuillanPlugin::dictionaryWithAlbums(const Groups& groups) {
  ValueArray albums, events;
  ValueDictionary images;
  for (const Ref<JVMediaGroup>& group : groups) {
    if (!group) continue;
    Value attributes = group->attributes();
    // A group without an attribute dictionary is skipped together with its media objects, which
    // then reach the image list only through another group.
    if (!attributes.isDictionary()) continue;
    bool event = isType(group, JVQuillaEventsFolderTypeIdentifier) || isType(group, JVQuillaEventAlbumTypeIdentifier);
    (event ? events : albums).push_back(withoutNulls(attributes));
    for (const Ref<JVMediaObject>& object : group->mediaObjects()) {
      Value properties = object ? object->sourceProperties() : Value();
      std::optional<std::string> id = object ? object->ID() : std::nullopt;
      // Images are gathered across all groups under their id, so a photo in two albums is stored
      // once. The resolution entry stays in here, unlike in dictionaryWithPhotos.
      if (id && properties.isDictionary()) images[Value(*id)] = withoutNulls(properties);
    }
  }
  return Value::dictionary({{Value(JVQuillaListOfAlbumsKey), Value::array(std::move(albums))},
                            {Value(JVQuillaListOfEventsKey), Value::array(std::move(events))},
                            {Value(JVQuillaMasterImageListKey), Value::dictionary(std::move(images))}});
}

bool JVQuillanPlugin::writeMediaObjectsToPasteboard(const Objects& objects, JVPasteboard& pasteboard) {
  bool wrote = JVQuillaMediaManager::writeMediaObjectsToPasteboard(objects, pasteboard);
  // With nothing to write, the plug-in's own type is not offered and the base class's result
  // stands. Otherwise the answer is that of the property list written last.
  if (objects.empty()) return wrote;
  pasteboard.addTypesOwner({ImageDataListPboardType}, this);
  return pasteboard.setPropertyListForType(dictionaryWithPhotos(objects), ImageDataListPboardType);
}

bool JVQuillanPlugin::writeMediaGroupsToPasteboard(const Groups& groups, JVPasteboard& pasteboard) {
  bool wrote = JVQuillaMediaManager::writeMediaGroupsToPasteboard(groups, pasteboard);
  if (groups.empty()) return wrote;
  // The list is changed below, so a copy is taken and the caller's groups stay as they are.
  Groups written = groups;
  for (size_t i = 0; i < written.size(); ++i) {
    if (!written[i] || written[i]->ID() != QZN::WZFolderAllProjectsItemFixedUuid) continue;
    // The group with the fixed id gives way to the event groups of the last load, at the same
    // position: [A, folder, B] with contents [e1, e2] becomes [A, e1, e2, B]. With no published
    // results it is simply dropped. The loop stops here because the positions after it have moved.
    // The shared pointer keeps the results alive while they are copied, even if a new load is
    // published meanwhile.
    written.erase(written.begin() + static_cast<std::ptrdiff_t>(i));
    if (std::shared_ptr<const JVLoadResults> results = loadResults())
      written.insert(written.begin() + static_cast<std::ptrdiff_t>(i), results->eventsFolderContents.begin(),
                     results->eventsFolderContents.end());
    break;
  }
  pasteboard.addTypesOwner({AlbumDataListPboardType}, this);
  return pasteboard.setPropertyListForType(dictionaryWithAlbums(written), AlbumDataListPboardType);
}

// ===== Reading ==================================================================================

Ref<JVMediaObject> JVQuillanPlugin::mediaObjectForRecord(const std::string& id, const Value& record,
                                                         bool dateWhenMissing) {
  // Declared outside the try block so that the handler can log whatever had been read before the
  // failure.
  std::optional<std::string> name, path;
  try {
    // Thrown to reach the handler below, which treats a malformed record like any other failure:
    // it logs, with "(null)" for both texts, and returns null.
    if (!record.isDictionary()) throw platform::Exception("NSInvalidArgumentException", "the record is no dictionary");
    Value type = record[Value(JVQuillaMediaTypeKey)];
    name = textOf(record[Value(JVNameKey)]);
    path = textOf(record[Value(JVQuillaImagePathKey)]);
    Value modDate = record[Value(JVQuillaModDateAsTimerIntervalKey)];
    // Only the exact text "Movie" makes a movie. A missing or different media type gives an image.
    auto object = makeRef<JVMediaObject>(type == Value("Movie") ? JVMediaTypeMovie : JVMediaTypeImage, name);
    object->setMediaSourceType(kMediaSourceType);
    object->setSourcePluginIdentifier(pluginIdentifier());
    object->setID(id);
    // The flag decides what a missing date means. When false, as for single photos, it is the
    // distant past; when true, as for album contents, the nil value counts as 0 seconds and gives
    // the start of 2001. A date that is present but no number also gives the start of 2001 in both
    // cases.
    object->setModificationDate(modDate.isNil() && !dateWhenMissing ? Date::distantPast()
                                                                    : dateFromStoredSeconds(modDate));
    object->setPath(path);
    object->setThumbnailPath(textOf(record[Value(JVQuillaThumbPathKey)]));
    // The whole record is kept, which is what dictionaryWithPhotos and dictionaryWithAlbums need
    // to write the object out again.
    object->setSourceProperties(record);
    return object;
  } catch (const std::exception&) {
    platform::consoleLog("Error reading Quilla Library.  Image object name: " + name.value_or("(null)") +
                         ", image path: " + path.value_or("(null)"));
    return nullptr;
  }
}

JVQuillanPlugin::Objects JVQuillanPlugin::photosInDictionary(const Value& dictionary) {
  Objects objects;
  if (!dictionary.isDictionary()) return objects;
  for (const auto& [key, record] : dictionary.dictionaryValue()) {
    std::optional<std::string> id = textOrNumber(key);
    if (!id) continue;
    // One unreadable record costs only itself; the others are still returned.
    if (Ref<JVMediaObject> object = mediaObjectForRecord(*id, record, false)) objects.push_back(object);
  }
  return objects;
}

std::optional<JVQuillanPlugin::Objects> JVQuillanPlugin::mediaObjectsFromPasteboard(JVPasteboard& pasteboard) {
  Value list = pasteboard.propertyListForType(ImageDataListPboardType);
  // No value means that there is nothing of this type to read, while a list without usable records
  // gives an empty answer. Callers can tell the two apart.
  if (list.isNil()) return std::nullopt;
  return photosInDictionary(list);
}

std::optional<JVMediaGroup::Groups> JVQuillanPlugin::mediaGroupsFromPasteboard(JVPasteboard& pasteboard) {
  Value data = pasteboard.propertyListForType(AlbumDataListPboardType);
  if (data.isNil()) return std::nullopt;
  // Without an Events group the events come back in the flat list, after the albums, including
  // those with no visible photos.
  return albumsInDictionaryCreateEventsGroup(data, false);
}

JVMediaGroup::Groups JVQuillanPlugin::albumsInDictionaryCreateEventsGroup(const Value& dictionary,
                                                                          bool createEventsGroup) {
  Groups answer;
  if (!dictionary.isDictionary()) return answer;

  // The media objects of the records not marked hidden.
  std::map<std::string, Ref<JVMediaObject>> objects;
  Value images = dictionary[Value(JVQuillaMasterImageListKey)];
  if (images.isDictionary()) {
    for (const auto& [key, record] : images.dictionaryValue()) {
      std::optional<std::string> id = textOrNumber(key);
      // The hidden mark can be asked for only in a dictionary. Any other record goes on to
      // mediaObjectForRecord, which logs it and returns null.
      if (!id || (record.isDictionary() && record[Value(JVQuillaHiddenKey)].boolValue())) continue;
      if (Ref<JVMediaObject> object = mediaObjectForRecord(*id, record, true)) objects[*id] = object;
    }
  }
  // Turns a record's key list into media objects, in the order of that list. Ids that are hidden,
  // unreadable or unknown are passed over, and an id listed twice is found twice. Albums share the
  // same objects and don't get copies.
  auto members = [&](const Value& record) {
    Objects found;
    Value keys = record[Value(JVQuillaKeyListKey)];
    if (!keys.isArray()) return found;
    for (const Value& key : keys.arrayValue()) {
      std::optional<std::string> id = textOrNumber(key);
      auto object = id ? objects.find(*id) : objects.end();
      if (object != objects.end()) found.push_back(object->second);
    }
    return found;
  };

  // The albums.
  std::map<std::string, Groups> childrenByParent;
  Value albums = dictionary[Value(JVQuillaListOfAlbumsKey)];
  for (const Value& record : albums.isArray() ? albums.arrayValue() : ValueArray{}) {
    if (!record.isDictionary()) continue;
    std::optional<std::string> type = textOrNumber(record[Value(JVQuillaAlbumTypeKey)]);
    std::optional<std::string> id = textOrNumber(record[Value(JVQuillaAlbumIDKey)]);
    std::optional<std::string> parent = textOrNumber(record[Value(JVQuillaParentKey)]);
    // The master flag overrides the stored type, and it does so before the test for books, so a
    // master record is kept whatever type it names.
    if (record[Value(JVQuillaMasterKey)].boolValue()) type = JVQuillaLibraryKey;
    if (type == std::string("Book")) continue;
    std::string identifier =
        type && !type->empty() ? groupTypeIdentifierFromString(*type) : JVQuillaSelectedEventAlbumTypeIdentifier;
    auto group = makeRef<JVMediaGroup>(identifier);
    group->setIcon(iconForMediaGroupTypeIdentifier(identifier));
    group->setMediaObjects(members(record));
    group->setAttributes(record);
    std::optional<std::string> name = textOf(record[Value(JVQuillaAlbumNameKey)]);
    group->setName(name);
    group->setID(id);
    group->setParentID(parent);
    if (parent) childrenByParent[*parent].push_back(group);
    // An album without an id stays in the answer, but nothing can be linked below it.
    if (!id)
      platform::consoleLog("Quilla album without an id: " + name.value_or("(null)") + ", application version " +
                           QuillaApplicationVersion().value_or("(null)"));
    answer.push_back(group);
  }

  // The events, under an Events group or after the albums.
  Ref<JVMediaGroup> eventsGroup;
  if (createEventsGroup) {
    eventsGroup = makeRef<JVMediaGroup>(JVQuillaEventsFolderTypeIdentifier);
    eventsGroup->setName(localizedString("EventsContainer"));
    eventsGroup->setIcon(JVMediaManagerInternal::iconNamed(*this, "sl-icon_events"));
    eventsGroup->setID(std::string(JVQuillaEventsFolderIDKey));
  }
  Groups events;
  Value eventRecords = dictionary[Value(JVQuillaListOfEventsKey)];
  for (const Value& record : eventRecords.isArray() ? eventRecords.arrayValue() : ValueArray{}) {
    if (!record.isDictionary()) continue;
    auto event = makeRef<JVMediaGroup>(JVQuillaEventAlbumTypeIdentifier);
    event->setIcon(JVMediaManagerInternal::iconNamed(*this, "sl-icon_events"));
    Objects shown = members(record);
    event->setMediaObjects(shown);
    event->setAttributes(record);
    event->setName(textOf(record[Value(JVQuillaEventNameKey)]));
    event->setID(textOrNumber(record[Value(JVQuillaEventIDKey)]));
    if (eventsGroup) {
      event->setParentID(eventsGroup->ID());
      // Under the Events group, an event whose photos are all hidden or missing is not listed at
      // all. The group also gathers the photos of the events it does list.
      if (!shown.empty()) {
        eventsGroup->addMediaObjects(shown);
        eventsGroup->addChildGroup(event);
      }
    } else {
      events.push_back(event);
    }
  }
  answer.insert(answer.end(), events.begin(), events.end());
  // The Events group goes in front of the albums. In that case the events list is empty, since
  // events are reached through the group.
  if (eventsGroup) answer.insert(answer.begin(), eventsGroup);

  // The links between albums.
  for (const Ref<JVMediaGroup>& group : answer) {
    std::optional<std::string> id = group->ID(), parent = group->parentID();
    // An id that is missing, "0" or equal to the parent's is logged and gets no children, which
    // keeps a group from becoming its own child. With album 5 and albums 7 and 8 naming 5 as
    // parent, group 5 receives both, while 7 and 8 also remain in the flat answer.
    if (id && *id != "0" && id != parent) {
      auto listed = childrenByParent.find(*id);
      if (listed == childrenByParent.end()) continue;
      Groups children;
      for (const Ref<JVMediaGroup>& child : listed->second)
        if (child->ID() != id) children.push_back(child);
      if (!children.empty()) group->setChildGroups(std::move(children));
    } else {
      platform::consoleLog("Invalid Quilla XML hierarchy. Album: " + group->name().value_or("(null)") +
                           " has bad parent/child (" + parent.value_or("(null)") + " / " + id.value_or("(null)") +
                           ") relationship.");
    }
  }
  return answer;
}
