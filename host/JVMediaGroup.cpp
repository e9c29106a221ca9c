/*
 * Implements a tree node whose mutable fields sit behind one mutex per group, and maps type
 * identifiers to integer codes. Getters copy a field out under the lock, so a caller works on a
 * snapshot while other threads change the group. Media objects are one step further away: the lock
 * covers only the reference to their array, and the array is read or extended after the lock is
 * released. The type identifier is fixed at construction and is read without locking.
 */
#include "host/JVMediaGroup.h"

#include <unordered_map>

#include "host/JVHostValues.h"
#include "host/JVMediaBrowserConstants.h"

using platform::Class;
using platform::Date;
using platform::Ref;
using platform::Value;

// The registered getters go through the public accessors and so take the group's lock themselves.
// Code that already holds mu_ must not read these keys on the same group, because the mutex is not
// recursive.
QUILLAN_DEFINE_CLASS(JVMediaGroup, platform::Object, nullptr, [](Class& c) {
  c.addGetter<JVMediaGroup>("ID", Class::Kind::Object, [](const JVMediaGroup& g) { return JVTextValue(g.ID()); });
  c.addGetter<JVMediaGroup>("name", Class::Kind::Object, [](const JVMediaGroup& g) { return JVTextValue(g.name()); });
  c.addGetter<JVMediaGroup>("parentID", Class::Kind::Object,
                            [](const JVMediaGroup& g) { return JVTextValue(g.parentID()); });
  c.addGetter<JVMediaGroup>("typeIdentifier", Class::Kind::Object,
                            [](const JVMediaGroup& g) { return JVTextValue(g.typeIdentifier()); });
  c.addGetter<JVMediaGroup>("attributes", Class::Kind::Object, [](const JVMediaGroup& g) { return g.attributes(); });
})

namespace {

// The group types in code order from 201. The first eleven are those of the album type
// strings "1" to "11"; a new type is added at the end, so stored codes keep their meaning.
constexpr const char* kTypesByCode[] = {
    JVQuillaLibraryAlbumTypeIdentifier,
    JVQuillaSmartAlbumTypeIdentifier,
    JVQuillaMonthAlbumTypeIdentifier,
    JVQuillaSpecialAlbumTypeIdentifier,
    JVQuillaPublishedAlbumTypeIdentifier,
    JVQuillaSubscribedAlbumTypeIdentifier,
    JVQuillaFolderAlbumTypeIdentifier,
    JVQuillaRavletsAlbumTypeIdentifier,
    JVQuillaFlaggedAlbumTypeIdentifier,
    JVQuillaSelectedEventAlbumTypeIdentifier,
    JVQuillaPrintingAlbumTypeIdentifier,
    // From 212.
    JVQuillaAlbumTypeIdentifier,
    JVQuillaEventsFolderTypeIdentifier,
    JVQuillaEventAlbumTypeIdentifier,
    JVQuillaLastViewedEventAlbumTypeIdentifier,
    JVQuillaLastViewedFaceSmartAlbumTypeIdentifier,
    JVQuillaFacesAlbumTypeIdentifier,
    JVQuillaBookTypeIdentifier,
    JVQuillaSlideShowAlbumTypeIdentifier,
    JVQuillaFacebookAlbumTypeIdentifier,
    JVQuillaFacebookProjectTypeIdentifier,
    JVQuillaFlickrAlbumTypeIdentifier,
    JVQuillaFlickrProjectTypeIdentifier,
    JVQuillaCirrioWebGalleryProjectTypeIdentifier,
    JVQuillaPlacesAlbumTypeIdentifier,
    JVQuillaPlacesCountryAlbumTypeIdentifier,
    JVQuillaPlacesProvinceAlbumTypeIdentifier,
    JVQuillaPlacesCityAlbumTypeIdentifier,
    JVQuillaPlacesPointOfInterestAlbumTypeIdentifier,
    JVTessaroWebGalleryTypeIdentifier,
    JVTessaroWebJournalTypeIdentifier,
    JVTessaroLightTableTypeIdentifier,
    JVTessaroImportTypeIdentifier,
    JVTessaroProjectAlbumTypeIdentifier,
};

// Builds the map once, on first use, and never frees it. Codes follow the table's order: the first
// entry gets 201 and the twelfth, JVQuillaAlbumTypeIdentifier, gets 212. Inserting or removing an
// entry in the middle would shift every code after it.
const std::unordered_map<std::string, int64_t>& codesByType() {
  static const auto* codes = [] {
    auto* m = new std::unordered_map<std::string, int64_t>;
    (*m)[JVQuillaRootGroupTypeIdentifier] = JVMediaGroup::kRootGroupType;
    int64_t code = JVMediaGroup::kRootGroupType + 1;
    for (const char* type : kTypesByCode) (*m)[type] = code++;
    return m;
  }();
  return *codes;
}

}  // namespace

// A nil identifier and one missing from the map give the same code, so callers cannot tell the two
// apart from the result.
int64_t JVMediaGroup::mediaGroupTypeForIdentifier(const std::optional<std::string>& typeIdentifier) {
  if (!typeIdentifier) return kUnknownGroupType;
  auto it = codesByType().find(*typeIdentifier);
  return it == codesByType().end() ? kUnknownGroupType : it->second;
}

std::optional<std::string> JVMediaGroup::name() const {
  std::lock_guard lock(mu_);
  return name_;
}

void JVMediaGroup::setName(std::optional<std::string> name) {
  std::lock_guard lock(mu_);
  name_ = std::move(name);
}

std::optional<std::string> JVMediaGroup::ID() const {
  std::lock_guard lock(mu_);
  return id_;
}

void JVMediaGroup::setID(std::optional<std::string> id) {
  std::lock_guard lock(mu_);
  id_ = std::move(id);
}

std::optional<std::string> JVMediaGroup::parentID() const {
  std::lock_guard lock(mu_);
  return parentId_;
}

void JVMediaGroup::setParentID(std::optional<std::string> id) {
  std::lock_guard lock(mu_);
  parentId_ = std::move(id);
}

std::optional<std::string> JVMediaGroup::sourcePluginIdentifier() const {
  std::lock_guard lock(mu_);
  return sourcePluginIdentifier_;
}

void JVMediaGroup::setSourcePluginIdentifier(std::optional<std::string> identifier) {
  std::lock_guard lock(mu_);
  sourcePluginIdentifier_ = std::move(identifier);
}

std::optional<Date> JVMediaGroup::modificationDate() const {
  std::lock_guard lock(mu_);
  return modificationDate_;
}

void JVMediaGroup::setModificationDate(std::optional<Date> date) {
  std::lock_guard lock(mu_);
  modificationDate_ = date;
}

Ref<JVImage> JVMediaGroup::icon() const {
  std::lock_guard lock(mu_);
  return icon_;
}

void JVMediaGroup::setIcon(Ref<JVImage> icon) {
  std::lock_guard lock(mu_);
  // After the swap the parameter holds the old icon. It outlives the lock guard, so the old
  // reference is released with mu_ already free.
  icon_.swap(icon);
}

Value JVMediaGroup::attributes() const {
  std::lock_guard lock(mu_);
  return attributes_;
}

void JVMediaGroup::setAttributes(Value attributes) {
  // Normalising here keeps the invariant that attributes_ is either nil or a dictionary, whatever
  // the caller passes.
  if (!attributes.isDictionary()) attributes = Value();
  std::lock_guard lock(mu_);
  attributes_ = std::move(attributes);
}

void JVMediaGroup::setAttributeForKey(Value value, std::string_view key) {
  // The lock spans the whole change of the dictionary, so two threads setting different keys
  // cannot overwrite each other's result.
  std::lock_guard lock(mu_);
  JVSetDictionaryValue(attributes_, std::move(value), key);
}

Value JVMediaGroup::attributeForKey(std::string_view key) const {
  std::lock_guard lock(mu_);
  return attributes_[Value(key)];
}

JVMediaGroup::Groups JVMediaGroup::childGroups() const {
  std::lock_guard lock(mu_);
  return children_;
}

void JVMediaGroup::setChildGroups(Groups groups) {
  std::lock_guard lock(mu_);
  // As with the icon, the old children leave through the parameter and are released after the
  // unlock. Dropping the last reference to a child can tear down a whole subtree, which should not
  // happen while mu_ is held.
  children_.swap(groups);
}

void JVMediaGroup::addChildGroup(Ref<JVMediaGroup> group) {
  // Nil groups are dropped here, but setChildGroups stores its list as given. Neither checks for
  // duplicates or touches the child's parent ID.
  if (!group) return;
  std::lock_guard lock(mu_);
  children_.push_back(std::move(group));
}

Ref<JVMediaObjectArray> JVMediaGroup::internalMediaObjectsArray() const {
  std::lock_guard lock(mu_);
  return objects_;
}

void JVMediaGroup::setInternalMediaObjectsArray(Ref<JVMediaObjectArray> array) {
  std::lock_guard lock(mu_);
  objects_.swap(array);
}

JVMediaGroup::Objects JVMediaGroup::mediaObjects() const {
  // The local reference keeps the array alive even if another thread replaces it in the meantime,
  // and mu_ is not held while the array copies its objects.
  Ref<JVMediaObjectArray> array = internalMediaObjectsArray();
  return array ? array->objects() : Objects();
}

void JVMediaGroup::setMediaObjects(Objects objects) {
  // Installs a fresh array instead of refilling the old one, so a group that shares the old array
  // keeps its objects.
  setInternalMediaObjectsArray(platform::makeRef<JVMediaObjectArray>(std::move(objects)));
}

void JVMediaGroup::addMediaObjects(const Objects& objects) {
  Ref<JVMediaObjectArray> array;
  {
    std::lock_guard lock(mu_);
    // Creating the array under the lock makes two simultaneous first adds end up in the same one.
    if (!objects_) objects_ = platform::makeRef<JVMediaObjectArray>();
    array = objects_;
  }
  // Adds to the array itself, so each group sharing it sees the new objects too.
  array->addObjects(objects);
}

std::string JVMediaGroup::description() const {
  // The fields are read directly because name() and ID() would lock mu_ a second time on this
  // thread.
  std::lock_guard lock(mu_);
  return "<JVMediaGroup " + id_.value_or("(no id)") + " " + name_.value_or("(no name)") + " " +
         type_.value_or("(no type)") + ">";
}
