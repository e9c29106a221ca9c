// What each folder and album group shows, and in which order.
#include <mutex>
#include <unordered_set>

#include "host/JVMediaBrowserConstants.h"
#include "library/model/String+VantilsFix.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZCustomSortOrder.h"
#include "library/model/WZFolder.h"
#include "library/model/WZNullAtEndSortDescriptor.h"
#include "library/model/WZVersion.h"
#include "plugin/JVQuillanPlugin.h"
#include "store/VxEntity.h"
#include "store/VxModel.h"
#include "store/VxRidIndex.h"

using JVMB_QUILLA::VxRidList;
using platform::makeRef;
using platform::Ref;
using platform::SortDescriptor;
using platform::Value;

namespace {

constexpr const char* kKeyListKey = "KeyList";
constexpr const char* kSortDescriptorsKey = "sortDescriptors";
constexpr const char* kNameComparison = "caseInsensitiveNumericCompare";

// The comparison of names: two texts numerically and without regard to case, anything else
// as values compare.
void registerNameComparison() {
  // sortRuleForAlbum calls this each time it makes a rule; the flag lets only the first call
  // register, also when several threads arrive together.
  static std::once_flag once;
  std::call_once(once, [] {
    SortDescriptor::registerComparison(kNameComparison, [](const Value& a, const Value& b) {
      if (a.isText() && b.isText()) return QZN::caseInsensitiveNumericCompare(a.stringValue(), b.stringValue());
      return a.compare(b);
    });
  });
}

// The prefix makes a key path, so the descriptor looks inside the object's sourceProperties;
// "name" is used without it and is read from the object itself.
std::string sourceProperty(const char* key) { return std::string("sourceProperties.") + key; }

bool isType(const Ref<JVMediaGroup>& group, const char* type) {
  return group && JVIdentifierEquals(group->typeIdentifier(), type);
}

// The objects of the groups below `group`, depth first, of those groups `take` accepts.
template <class Take>
void collectChildObjects(const Ref<JVMediaGroup>& group, JVQuillanPlugin::Objects& out, const Take& take) {
  // A null group adds nothing, so callers may pass one unchecked. Objects are appended as they are
  // met and not compared, so one held by two accepted groups comes out twice.
  if (!group) return;
  for (const Ref<JVMediaGroup>& child : group->childGroups()) {
    if (!child) continue;
    if (take(child))
      for (const Ref<JVMediaObject>& object : child->mediaObjects()) out.push_back(object);
    // The walk goes on below a child that `take` refused, so an accepted group nested under a
    // refused one still gives its objects.
    collectChildObjects(child, out, take);
  }
}

}  // namespace

// ===== Sort rules ===============================================================================

JVQuillanPlugin::SortRule JVQuillanPlugin::sortRuleForAlbum(QZN::WZAlbum* album) {
  // Must come before the rules below are used, since their name descriptors refer to the
  // comparison by its registered name.
  registerNameComparison();
  SortRule rule;
  // Without an album the rule is by name, ascending. This differs from an empty rule, which leaves
  // the objects in the order given.
  if (!album) {
    rule.descriptors = {makeRef<SortDescriptor>("name", true, kNameComparison)};
    return rule;
  }
  // A custom sorted album gets an empty rule, so sortMediaObjectsForAlbum leaves alone the order
  // that customSortVersionUuidsForAlbum has already given the uuids.
  if (album->isCustomSorted()) return rule;
  // One direction serves the whole rule: in a descending album the later descriptors, which break
  // ties, descend as well.
  const bool up = album->sortAscending();
  auto date = [&] { return makeRef<SortDescriptor>(sourceProperty(JVQuillaDateAsTimerIntervalKey), up); };
  auto eventDate = [&] { return makeRef<SortDescriptor>(sourceProperty(kProjectDateKey), up); };
  auto rating = [&] { return makeRef<SortDescriptor>(sourceProperty(JVQuillaRatingKey), up); };
  auto name = [&] { return makeRef<SortDescriptor>("name", up, kNameComparison); };
  auto keywords = [&]() -> Ref<SortDescriptor> {
    return makeRef<QZN::WZNullAtEndSortDescriptor>(sourceProperty(kKeywordNamesAsStringKey), up,
                                                   "localizedCaseInsensitiveCompare");
  };
  Value path = album->sortKeyPath();
  // A key path that isn't text becomes an empty key. Like any key not listed below, it matches no
  // branch and leaves the rule empty, so the given order stays.
  const std::string key = path.isText() ? path.stringValue() : std::string();
  if (key == "exifProperties.ImageDate") {
    rule.descriptors = {date(), name()};
  } else if (key == "basicProperties.projectDate&exifProperties.ImageDate") {
    rule.descriptors = {eventDate(), date(), name()};
    // Marks a rule whose first descriptor reads the event date; sortMediaObjectsForAlbum puts the
    // sort off while the objects don't carry that date yet.
    rule.waitsForEventDates = true;
  } else if (key == "basicProperties.VersionName") {
    rule.descriptors = {name(), date()};
  } else if (key == "basicProperties.projectDate&basicProperties.VersionName") {
    rule.descriptors = {eventDate(), name(), date()};
    rule.waitsForEventDates = true;
  } else if (key == "iptcProperties.Keywords") {
    rule.descriptors = {keywords(), date()};
  } else if (key == "basicProperties.projectDate&iptcProperties.Keywords") {
    rule.descriptors = {eventDate(), keywords(), date()};
    rule.waitsForEventDates = true;
  } else if (key == "basicProperties.MainRating") {
    rule.descriptors = {rating(), date()};
  } else if (key == "basicProperties.projectDate&basicProperties.MainRating") {
    rule.descriptors = {eventDate(), rating(), date()};
    rule.waitsForEventDates = true;
  } else if (key == "basicProperties.ProjectName") {
    rule.descriptors = {eventDate(), name(), date()};
  }
  return rule;
}

// Sorts `objects` in place, or leaves them untouched and notes the album's descriptors in
// _albumsNeedSort when the event dates are still missing. After a return the order is therefore
// not certain to be the album's.
void JVQuillanPlugin::sortMediaObjectsForAlbum(Objects& objects, QZN::WZAlbum* album) {
  SortRule rule = sortRuleForAlbum(album);
  if (rule.descriptors.empty() || objects.empty()) return;
  // Only the first object is looked at, so this relies on the event date being set on all objects
  // of a list or on none. The empty list was turned away above, which makes front() valid.
  if (rule.waitsForEventDates && album && objects.front()->sourceProperties()[Value(kProjectDateKey)].isNil()) {
    platform::ValueArray descriptors(rule.descriptors.begin(), rule.descriptors.end());
    // The dictionary is copied out, changed and stored back, so the entries of other albums
    // survive. A second deferral of the same album replaces its earlier descriptors.
    platform::ValueDictionary deferred =
        _albumsNeedSort.isDictionary() ? _albumsNeedSort.dictionaryValue() : platform::ValueDictionary{};
    deferred[album->uuid()] = Value::dictionary({{Value(kSortDescriptorsKey), Value::array(std::move(descriptors))}});
    _albumsNeedSort = Value::dictionary(std::move(deferred));
    return;
  }
  objects = SortDescriptor::sortedArrayUsingDescriptors(objects, rule.descriptors);
}

// Gives the uuids in the album's custom order. With no album, no custom sorting, no order object
// or an answer that isn't an array, the uuids come back as they were given.
std::vector<std::string> JVQuillanPlugin::customSortVersionUuidsForAlbum(const std::vector<std::string>& uuids,
                                                                         QZN::WZAlbum* album) {
  if (album && album->isCustomSorted()) {
    if (Ref<QZN::WZCustomSortOrder> order = album->customSortOrder()) {
      platform::ValueArray given(uuids.begin(), uuids.end());
      Value sorted = order->sortVersionUuidsForAlbum(Value::array(std::move(given)), album);
      if (sorted.isArray()) {
        std::vector<std::string> answer;
        for (const Value& uuid : sorted.arrayValue())
          if (uuid.isText()) answer.push_back(uuid.stringValue());
        return answer;
      }
    }
  }
  return uuids;
}

// ===== Key lists ================================================================================

Value JVQuillanPlugin::keyListForUuid(const Value& uuid) const {
  // A nil answer means there is no key list, which is not the same as an empty one: on nil
  // mediaObjectsForAlbum asks the database, while an empty list gives an album without objects.
  if (!_albumContents.isDictionary() || uuid.isNil()) return Value();
  Value entry = _albumContents[uuid];
  return entry.isDictionary() ? entry[Value(kKeyListKey)] : Value();
}

// Turns version ids into the loaded objects, in key list order. Ids without a loaded object are
// dropped, and an id listed twice gives its object twice.
JVQuillanPlugin::Objects JVQuillanPlugin::keyListContents(const Value& keyList, QZN::WZAlbum* album) {
  const auto& byId = masterImageListByVersionIdAsInt();
  // Albums of type 7 also keep objects whose kShowInLibraryKey attribute is false; for other
  // albums, and when no album is given, those are left out.
  const bool keepUnshown = album && album->albumType() == 7;
  Objects objects;
  if (!keyList.isArray()) return objects;
  for (const Value& key : keyList.arrayValue()) {
    // An id may be stored as text or as a number: "12" and 12 both look up version 12.
    if (!key.isText() && !key.isNumber()) continue;
    auto found = byId.find(key.longLongValue());
    if (found == byId.end() || !found->second) continue;
    if (keepUnshown || found->second->attributeForKey(kShowInLibraryKey).boolValue()) objects.push_back(found->second);
  }
  return objects;
}

// ===== Folders ==================================================================================

JVQuillanPlugin::Objects JVQuillanPlugin::unionOfChildObjects(QZN::WZFolder& folder, const Ref<JVMediaGroup>& group) {
  std::vector<std::string> uuids;
  std::unordered_set<std::string> seen;
  // The group must not be null; mediaObjectsForFolderInGroup checks that before both calls. Each
  // ID is taken where it is first met: children holding A, B and B, C give A, B, C. Objects
  // without an ID are left out.
  for (const Ref<JVMediaGroup>& child : group->childGroups()) {
    if (!child) continue;
    for (const Ref<JVMediaObject>& object : child->mediaObjects()) {
      std::optional<std::string> id = object ? object->ID() : std::nullopt;
      if (id && seen.insert(*id).second) uuids.push_back(*id);
    }
  }
  Ref<QZN::WZAlbum> implicit = folder.implicitAlbum();
  return mediaObjectsForVersionUuidsSortForAlbum(customSortVersionUuidsForAlbum(uuids, implicit.get()), implicit.get());
}

JVQuillanPlugin::Objects JVQuillanPlugin::mediaObjectsForFolderInGroup(QZN::WZFolder& folder,
                                                                       const Ref<JVMediaGroup>& group) {
  switch (folder.folderType()) {
    case 2: {
      Value uuid = folder.uuid();
      Ref<QZN::WZDatabase> db = database();
      Ref<JVMB_QUILLA::VxEntity> versions = db ? db->versionEntity() : nullptr;
      Ref<JVMB_QUILLA::VxRidIndex> index = versions ? versions->ridIndexForFieldName("projectUuid") : nullptr;
      Ref<VxRidList> ids;
      if (index) {
        Ref<VxRidList> listed = index->indexForValue(uuid);
        // andRids below narrows the list in place, so it works on a copy and the list held by the
        // index stays whole. A uuid unknown to the index gives an empty list.
        ids = listed ? listed->copy() : makeRef<VxRidList>();
      } else {
        // Without an index on projectUuid the same ids are selected from the database; a null
        // result counts as no versions.
        ids = JVMB_QUILLA::VxModel::selectDistinctListFromDatabaseWhere(QZN::WZVersion::staticClass(), "modelId",
                                                                        db.get(), "projectUuid=?", uuid);
        if (!ids) ids = makeRef<VxRidList>();
      }
      // Called ahead of reading versionIdList from the load results; the return value isn't
      // needed. When that list is null the ids stay unfiltered.
      masterImageList();
      if (const Ref<VxRidList>& shown = loadingResults().versionIdList) ids->andRids(shown.get());
      Ref<QZN::WZAlbum> implicit = folder.implicitAlbum();
      std::vector<std::string> uuids = customSortVersionUuidsForAlbum(versionUuidsForVersionIds(*ids), implicit.get());
      Objects objects = mediaObjectsForVersionUuidsSortForAlbumAddProjectDate(uuids, implicit.get(), true);
      // The event takes its date from the first object in the sorted list. A group that already
      // has a name keeps it; only a missing or empty one is made from the date.
      if (group && !objects.empty()) {
        Value eventDate = objects.front()->sourceProperties()[Value(kProjectDateKey)];
        if (eventDate.isDate()) {
          group->setAttributeForKey(eventDate, kProjectDateKey);
          std::optional<std::string> name = group->name();
          if (!name || name->empty()) group->setName(folder.localizedNameFromDate(eventDate.date()));
        }
      }
      return objects;
    }
    case 3:
      return group ? unionOfChildObjects(folder, group) : Objects{};
    case 1: {
      // A stored key list, even an empty one, wins over the union of the children. It is read with
      // no album, so objects not shown in the library are left out.
      if (!group) return {};
      Value keyList = keyListForUuid(folder.uuid());
      return keyList.isNil() ? unionOfChildObjects(folder, group) : keyListContents(keyList, nullptr);
    }
    default:
      return {};
  }
}

// ===== Albums ===================================================================================

std::optional<JVQuillanPlugin::Objects> JVQuillanPlugin::mediaObjectsForAlbumOrFolderInGroup(
    const Ref<JVMB_QUILLA::VxModel>& container, const Ref<JVMediaGroup>& group) {
  // A container that is neither folder nor album gives an empty list, not nullopt, so the caller
  // sees a container with no objects.
  if (auto folder = platform::refCast<QZN::WZFolder>(container)) return mediaObjectsForFolderInGroup(*folder, group);
  if (auto album = platform::refCast<QZN::WZAlbum>(container)) return mediaObjectsForAlbumInGroup(*album, group);
  return Objects{};
}

std::optional<JVQuillanPlugin::Objects> JVQuillanPlugin::mediaObjectsForAlbumInGroup(QZN::WZAlbum& album,
                                                                                     const Ref<JVMediaGroup>& group) {
  if (!group) return mediaObjectsForAlbum(album);
  // A faces album joins its children's objects one child after another. A photo held by two face
  // groups appears twice, unlike in unionOfChildObjects, which takes each ID once.
  if (isType(group, JVQuillaFacesAlbumTypeIdentifier)) {
    Objects objects;
    for (const Ref<JVMediaGroup>& face : group->childGroups())
      if (face)
        for (const Ref<JVMediaObject>& object : face->mediaObjects()) objects.push_back(object);
    return objects;
  }
  // nullopt says that no list is worked out here, which a caller must keep apart from an empty
  // list.
  if (isType(group, JVQuillaPlacesAlbumTypeIdentifier) || isType(group, JVQuillaLastViewedEventAlbumTypeIdentifier))
    return std::nullopt;
  if (isType(group, JVQuillaLibraryAlbumTypeIdentifier)) {
    // The library album is remembered for later use and, like the types above, gets no list here.
    _allPhotosAlbum = Ref<QZN::WZAlbum>(&album);
    return std::nullopt;
  }
  return mediaObjectsForAlbum(album);
}

JVQuillanPlugin::Objects JVQuillanPlugin::mediaObjectsForAlbum(QZN::WZAlbum& album) {
  Value keyList = keyListForUuid(album.uuid());
  // The key list decides both content and order, so the custom order and the sort rule below are
  // not applied to it.
  if (!keyList.isNil()) return keyListContents(keyList, &album);
  masterImageList();
  // The query is held to the versions in the load results. Its ids become uuids, take the custom
  // order if the album has one, and then become objects.
  Ref<VxRidList> ids = album.versionIdsViaSqlRestrictedToIds(loadingResults().versionIdList.get());
  std::vector<std::string> uuids = ids ? versionUuidsForVersionIds(*ids) : std::vector<std::string>{};
  return mediaObjectsForVersionUuidsSortForAlbum(customSortVersionUuidsForAlbum(uuids, &album), &album);
}

// ===== Descendants ==============================================================================

JVQuillanPlugin::Objects JVQuillanPlugin::childPictures(const Ref<JVMediaGroup>& group) {
  Objects objects;
  collectChildObjects(group, objects, [](const Ref<JVMediaGroup>&) { return true; });
  return objects;
}

JVQuillanPlugin::Objects JVQuillanPlugin::childProjectPictures(const Ref<JVMediaGroup>& group) {
  Objects objects;
  // Only objects held directly by project groups are gathered, yet projects inside folders are
  // found too, since the walk also enters the groups this test refuses.
  collectChildObjects(group, objects,
                      [](const Ref<JVMediaGroup>& g) { return isType(g, JVTessaroProjectAlbumTypeIdentifier); });
  return objects;
}
