// The Faces and Places groups of a load: one group per named person, and the places of the
// versions as a tree of countries, provinces, cities and points of interest.
#include <algorithm>
#include <map>

#include "host/JVMediaBrowserConstants.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZFaceName.h"
#include "library/model/WZPlace.h"
#include "library/model/WZStrings.h"
#include "platform/Text.h"
#include "plugin/JVQuillanPlugin.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "store/VxEntity.h"
#include "store/VxIterator.h"

using JVMB_QUILLA::VxEntity;
using platform::makeRef;
using platform::Ref;
using platform::SortDescriptor;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace {

// The album with this uuid supplies the sort rule for the photos of each person's group.
constexpr const char* kPeopleFilterBarAlbumUuid = "peopleFilterBarAlbum";
// Serves both as the ID of the top places group and as the key of its localized name.
constexpr const char* kAllPlacedPhotosAlbumUuid = "allPlacedPhotosAlbum";

// The group type of a place type; nil for the types not shown.
const char* placeGroupType(int32_t type) {
  // Types 43, 45 and 47 share one group type, so for one version they compete for the same place
  // in the tree. placesGroup skips a place whose type gives nullptr.
  switch (type) {
    case 1:
      return JVQuillaPlacesCountryAlbumTypeIdentifier;
    case 2:
      return JVQuillaPlacesProvinceAlbumTypeIdentifier;
    case 16:
      return JVQuillaPlacesCityAlbumTypeIdentifier;
    case 43:
    case 45:
    case 47:
      return JVQuillaPlacesPointOfInterestAlbumTypeIdentifier;
    default:
      return nullptr;
  }
}

// The place group types from the most precise to the country.
const char* const kPlaceLevels[] = {JVQuillaPlacesPointOfInterestAlbumTypeIdentifier,
                                    JVQuillaPlacesCityAlbumTypeIdentifier, JVQuillaPlacesProvinceAlbumTypeIdentifier,
                                    JVQuillaPlacesCountryAlbumTypeIdentifier};

}  // namespace

// ===== Faces ====================================================================================

JVQuillanPlugin::FaceData JVQuillanPlugin::_loadFaceData() {
  // Maps each face key to the versions and face indexes where it is found. Without a database,
  // connection or result the map is empty, and faceGroupsForAlbum then makes groups without
  // photos.
  FaceData faces;
  Ref<QZN::WZDatabase> db = database();
  Ref<JVMB_QUILLA::VxKDatabaseManager> connection = db ? db->databaseManagerForName("Library.tsdb") : nullptr;
  if (!connection) return faces;
  // Held while the rows are read. Locals are destroyed in reverse order, so this must stay
  // declared before the rows and the closer.
  platform::MutexLock hold(connection->databaseLock());
  Ref<JVMB_QUILLA::VxKResultSet> rows =
      connection->query("select faceKey, versionId, faceIndex from WZVersionFaceContent where isNamed = 1");
  if (!rows) return faces;
  // The result set closes on every way out, the lock is released after it.
  struct Closer {
    JVMB_QUILLA::VxKResultSet* rows;
    ~Closer() { rows->close(); }
  } closer{rows.get()};
  while (rows->next()) {
    Value faceKey = rows->numberForColumnIndex(0);
    // A row without a face key can't be matched to a person and is passed over.
    if (faceKey.isNil() || faceKey.isNull()) continue;
    faces[faceKey].push_back(makeRef<VersionFaceIndex>(static_cast<uint64_t>(rows->longLongForColumnIndex(1)),
                                                       static_cast<uint64_t>(rows->longLongForColumnIndex(2))));
  }
  return faces;
}

JVMediaGroup::Groups JVQuillanPlugin::faceGroupsForAlbum(QZN::WZAlbum& album) {
  Groups groups;
  Ref<QZN::WZDatabase> db = database();
  if (!db) return groups;
  Ref<VxEntity> albums = db->albumEntity();
  // May be null when the album isn't found; the null is then handed on as the sort album.
  auto sortAlbum = albums ? platform::refCast<QZN::WZAlbum>(albums->modelForUuid(kPeopleFilterBarAlbumUuid)) : nullptr;

  std::vector<Ref<QZN::WZFaceName>> persons;
  if (Ref<VxEntity> names = db->faceNameEntity()) {
    if (std::optional<JVMB_QUILLA::VxModelSet> found = names->modelsWhereArgs("name IS NOT NULL", Value::array()))
      for (const auto& model : *found)
        if (auto person = platform::refCast<QZN::WZFaceName>(model)) persons.push_back(person);
  }
  // By manual order, then by name without regard to case: with equal orders "Ann" comes before
  // "bob". Names that aren't both text are compared as plain values.
  std::sort(persons.begin(), persons.end(), [](const Ref<QZN::WZFaceName>& a, const Ref<QZN::WZFaceName>& b) {
    int order = a->manualOrder().compare(b->manualOrder());
    if (order != 0) return order < 0;
    Value an = a->name(), bn = b->name();
    if (an.isText() && bn.isText()) return platform::Text::caseInsensitiveCompare(an.text(), bn.text()) < 0;
    return an.compare(bn) < 0;
  });

  // Read once for all persons, who then look up their own key, instead of one query for each.
  FaceData faces = _loadFaceData();
  // Called before the lookups below, which use the uuids and objects of the load results.
  masterImageList();
  const JVLoadResults& results = loadingResults();
  const std::string albumUuid = album.uuid().isText() ? album.uuid().stringValue() : std::string();
  for (const Ref<QZN::WZFaceName>& person : persons) {
    const std::string name = person->name().stringValue();
    auto group = makeRef<JVMediaGroup>(JVQuillaFacesAlbumTypeIdentifier);
    group->setName(name);
    group->setIcon(iconForMediaGroupTypeIdentifier(std::string(JVQuillaFacesAlbumTypeIdentifier)));
    if (person->uuid().isText()) group->setID(person->uuid().stringValue());
    group->setParentID(albumUuid);
    // Added before any photo is looked up, so a person without photos in this load still gets a
    // group.
    groups.push_back(group);

    // The person's versions, by version id, each once; the faces attribute of each shown one.
    std::map<uint64_t, std::string> uuidsById;
    auto named = faces.find(person->faceKey());
    for (const Ref<VersionFaceIndex>& face :
         named == faces.end() ? std::vector<Ref<VersionFaceIndex>>{} : named->second) {
      auto uuid = results.versionUuidForId.find(static_cast<int64_t>(face->versionId()));
      if (uuid == results.versionUuidForId.end()) continue;
      // Noted before the object lookup, so the uuid counts even if no object is loaded for it. A
      // version with two faces of this person is listed once, as the second write replaces the
      // first.
      uuidsById[face->versionId()] = uuid->second;
      auto object = results.masterImageList.find(uuid->second);
      if (object == results.masterImageList.end()) continue;
      Value current = object->second->attributeForKey(JVQuillaFacesAttributeKey);
      // The attribute is copied, extended and stored back, so the persons handled earlier stay on
      // the photo: after Ann and Bob it holds an entry for each. The name is the key, so for two
      // faces of the same name the later index remains.
      ValueDictionary shown = current.isDictionary() ? current.dictionaryValue() : ValueDictionary{};
      shown[Value(name)] = Value::dictionary({{Value(JVNameKey), Value(name)},
                                              {Value("faceTileImagePath"), Value("")},
                                              {Value("index"), Value(face->faceIndex())}});
      object->second->setAttributeForKey(Value::dictionary(std::move(shown)), JVQuillaFacesAttributeKey);
    }
    std::vector<std::string> uuids;
    // The map hands the uuids over by ascending version id, which is their order before the sort
    // album's rule is applied.
    for (auto& [id, uuid] : uuidsById) uuids.push_back(uuid);
    group->setMediaObjects(mediaObjectsForVersionUuidsSortForAlbum(uuids, sortAlbum.get()));
    addPasteboardAttributesAndKeyPhotoForContainerToGroupKeyPhotoUuid(nullptr, *group, person->keyVersionUuid());
  }
  return groups;
}

// ===== Places ===================================================================================

const std::unordered_map<int64_t, std::string>& JVQuillanPlugin::englishCountryNames() {
  JVLoadResults& results = loadingResults();
  // Filled once for these load results. An empty map is stored as well, so a missing database or a
  // failed query is not tried again on the next call.
  if (!results.englishCountryNames) {
    std::unordered_map<int64_t, std::string> names;
    Ref<QZN::WZDatabase> db = database();
    Ref<VxEntity> placeNames = db ? db->placeNameEntity() : nullptr;
    // Type 1 is the country type, as in placeGroupType; the second argument limits the names to
    // English.
    Value found = placeNames ? placeNames->dictionaryForKeyValueDefaultValueWithCancelerWhereArgs(
                                   "placeId", "description", Value(), nullptr,
                                   "placeId in (select modelId from WZPlace where type=?) and language=?",
                                   Value::array({Value(1), Value("en")}))
                             : Value();
    if (found.isDictionary())
      for (const auto& [id, name] : found.dictionaryValue())
        if (id.isNumber() && name.isText()) names[id.longLongValue()] = name.stringValue();
    results.englishCountryNames = std::move(names);
  }
  return *results.englishCountryNames;
}

Ref<JVMediaGroup> JVQuillanPlugin::placesGroup() {
  // Works in two passes: the rows first fill a group for each place and note which groups a
  // version belongs to, then the notes of each version link the groups into a tree. Photo
  // attributes are set in the second pass, when all places of a version are known.
  auto places = makeRef<JVMediaGroup>(JVQuillaPlacesAlbumTypeIdentifier);
  places->setName(QZN::WZStrings::localizedString(kAllPlacedPhotosAlbumUuid));
  places->setIcon(iconForMediaGroupTypeIdentifier(std::string(JVQuillaPlacesAlbumTypeIdentifier)));
  places->setID(std::string(kAllPlacedPhotosAlbumUuid));
  Ref<QZN::WZDatabase> db = database();
  Ref<VxEntity> placeForVersion = db ? db->placeForVersionEntity() : nullptr;
  Ref<VxEntity> placeEntity = db ? db->placeEntity() : nullptr;
  // Without the place tables the group goes back with its name, icon and ID but no children.
  if (!placeForVersion || !placeEntity) return places;
  masterImageList();
  // Called to fill the country names in the load results; the returned map isn't used here.
  englishCountryNames();
  const JVLoadResults& results = loadingResults();
  std::optional<JVMB_QUILLA::VxModelSet> allPlaces = placeEntity->modelsWhereArgs("", Value::array());

  // Each place's group, made on first use; each version's groups by type.
  std::unordered_map<int64_t, Ref<JVMediaGroup>> groupForPlace;
  std::vector<Ref<JVMediaGroup>> placeGroups;
  // Keeps the versions in the order their rows came. The link pass depends on it, because the
  // first version naming two neighbouring levels decides, and the unordered map has no fixed
  // order.
  std::vector<int64_t> versions;
  std::unordered_map<int64_t, std::map<std::string, Ref<JVMediaGroup>>> notedForVersion;
  Ref<JVMB_QUILLA::VxIterator> it = JVMB_QUILLA::VxIterator::createWithEntityReturningWhereArgs(
      placeForVersion.get(), {"versionId", "placeId"}, "", Value::array());
  // With no iterator the first row is a nil value, which is not an array, so the loop ends before
  // `it` is used.
  for (Value row = it ? it->next() : Value(); row.isArray(); row = it->next()) {
    const ValueArray& cells = row.arrayValue();
    if (cells.size() < 2 || !cells[0].isNumber() || !cells[1].isNumber()) continue;
    const int64_t versionId = cells[0].longLongValue();
    auto uuid = results.versionUuidForId.find(versionId);
    if (uuid == results.versionUuidForId.end()) continue;
    auto object = results.masterImageList.find(uuid->second);
    if (object == results.masterImageList.end()) continue;
    auto place = platform::refCast<QZN::WZPlace>(placeEntity->modelForId(cells[1]));
    const char* type = place ? placeGroupType(place->type()) : nullptr;
    if (!type) continue;
    // The lookup makes an empty entry on first use, and the reference lets the new group be stored
    // straight into it. Later rows for the same place find the group and only add their photo.
    Ref<JVMediaGroup>& group = groupForPlace[cells[1].longLongValue()];
    if (!group) {
      group = makeRef<JVMediaGroup>(type);
      if (place->uuid().isText()) group->setID(place->uuid().stringValue());
      Value name = place->localizedPlaceName();
      if (name.isText()) group->setName(name.stringValue());
      group->setIcon(place->type() == 1 ? iconForCountryPlace(*place)
                                        : iconForMediaGroupTypeIdentifier(std::string(type)));
      placeGroups.push_back(group);
    }
    group->addMediaObjects({object->second});
    // The test must come before the next line, whose lookup adds the version; the other way round
    // no version would be listed.
    if (!notedForVersion.count(versionId)) versions.push_back(versionId);
    // One group is noted for each type. If a version has two points of interest, the later row is
    // used for the tree and the names, but the photo stays in both groups.
    notedForVersion[versionId][type] = group;
  }

  // Each place below the next larger place of the first version naming both; the places
  // attribute of each version, most precise first.
  std::unordered_set<JVMediaGroup*> linked;
  for (int64_t versionId : versions) {
    const auto& noted = notedForVersion[versionId];
    ValueArray names;
    for (size_t level = 0; level < std::size(kPlaceLevels); ++level) {
      auto here = noted.find(kPlaceLevels[level]);
      if (here == noted.end()) continue;
      if (std::optional<std::string> name = here->second->name()) names.emplace_back(*name);
      Ref<JVMediaGroup> parent;
      // Only the level directly above is asked. A version with a city and a country but no
      // province gives the city no parent; a later version that names the province can still do
      // so. Countries go directly below the top group.
      if (level + 1 < std::size(kPlaceLevels)) {
        auto next = noted.find(kPlaceLevels[level + 1]);
        if (next != noted.end()) parent = next->second;
      } else {
        parent = places;
      }
      // The parent is tested first, so a version with a gap doesn't use up the group's one link.
      // Once linked, a group keeps its parent whatever later versions say, and is never added
      // twice.
      if (parent && linked.insert(here->second.get()).second) {
        here->second->setParentID(parent->ID());
        parent->addChildGroup(here->second);
      }
    }
    // Neither lookup needs a check, since a version is listed only after both its uuid and its
    // object were found in the first pass.
    auto object = results.masterImageList.find(results.versionUuidForId.at(versionId));
    object->second->setAttributeForKey(Value::array(std::move(names)), JVQuillaPlacesAttributeKey);
  }

  // By name at every level, plainly.
  recursiveSortChildGroupsAndMediaObjectsOfGroupUsingDescriptors(*places, {makeRef<SortDescriptor>("name", true)});
  // Runs over all groups made, also those that found no parent and so are not in the tree. No key
  // photo uuid is given for places.
  for (const Ref<JVMediaGroup>& group : placeGroups)
    addPasteboardAttributesAndKeyPhotoForContainerToGroupKeyPhotoUuid(nullptr, *group, Value());
  Objects all;
  // The top group joins the photos of its countries, so a photo without a country is not among
  // them, and one placed in two countries is there twice.
  for (const Ref<JVMediaGroup>& country : places->childGroups())
    for (const Ref<JVMediaObject>& object : country->mediaObjects()) all.push_back(object);
  places->setMediaObjects(std::move(all));
  addPasteboardAttributesAndKeyPhotoForContainerToGroupKeyPhotoUuid(nullptr, *places, Value());
  (void)allPlaces;  // held so the places stay cached while the groups are made
  return places;
}
