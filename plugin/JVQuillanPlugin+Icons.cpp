// JVQuillanPlugin: group icons, the root icon, country flags, badges of albums and
// thumbnails, the item-count texts and the group display questions.

#include <utility>

#include "host/JVLogger.h"
#include "host/JVMediaBrowserConstants.h"
#include "host/JVMediaBrowserImageManager.h"
#include "host/JVMediaObject.h"
#include "library/model/WZPlace.h"
#include "platform/ApplicationLookup.h"
#include "platform/FileKind.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "plugin/JVMediaManager+Internal.h"
#include "plugin/JVQuillanPlugin.h"

using platform::Ref;
using platform::Value;

namespace {

// Group type to bundle image name; the root and unknown types are not here.
constexpr std::pair<const char*, const char*> kGroupIcons[] = {
    {JVQuillaAlbumTypeIdentifier, "sl-icon_album"},
    {JVQuillaEventsFolderTypeIdentifier, "sl-icon_events"},
    {JVQuillaEventAlbumTypeIdentifier, "sl-icon_events"},
    {JVQuillaLibraryAlbumTypeIdentifier, "sl-icon_photos"},
    {JVQuillaSmartAlbumTypeIdentifier, "sl-icon_smartAlbum"},
    {JVQuillaLastViewedFaceSmartAlbumTypeIdentifier, "sl-icon_people"},
    {JVQuillaMonthAlbumTypeIdentifier, "sl-icon_cal"},
    {JVQuillaPrintingAlbumTypeIdentifier, "sl-icon_printer"},
    {JVQuillaSpecialAlbumTypeIdentifier, "sl-icon_lastimport"},
    {JVQuillaLastViewedEventAlbumTypeIdentifier, "sl-icon_event"},
    {JVQuillaPublishedAlbumTypeIdentifier, "sl-icon_Nimbo"},
    {JVQuillaRavletsAlbumTypeIdentifier, "MBQuillaSubscriptions"},
    {JVQuillaSubscribedAlbumTypeIdentifier, "sl-icon_subscribedAlbum"},
    {JVQuillaFlaggedAlbumTypeIdentifier, "sl-icon_flag"},
    {JVQuillaSelectedEventAlbumTypeIdentifier, "MBQuillaSelectedEvent"},
    {JVQuillaFolderAlbumTypeIdentifier, "sl-icon_folder"},
    {JVQuillaFacebookAlbumTypeIdentifier, "sl-icon_facebook"},
    {JVQuillaFacebookProjectTypeIdentifier, "sl-icon_facebook"},
    {JVQuillaFlickrAlbumTypeIdentifier, "sl-icon_flickr"},
    {JVQuillaFlickrProjectTypeIdentifier, "sl-icon_flickr"},
    {JVQuillaCirrioWebGalleryProjectTypeIdentifier, "sl-icon_Nimbo"},
    {JVQuillaFacesAlbumTypeIdentifier, "sl-icon_people"},
    {JVQuillaSlideShowAlbumTypeIdentifier, "sl-icon_slideshow"},
    {JVQuillaBookTypeIdentifier, "sl-icon_book"},
    {JVQuillaPlacesAlbumTypeIdentifier, "sl-icon_places"},
    {JVQuillaPlacesCountryAlbumTypeIdentifier, "sl-icon-small_places_country"},
    {JVQuillaPlacesProvinceAlbumTypeIdentifier, "sl-icon-small_places_province"},
    {JVQuillaPlacesCityAlbumTypeIdentifier, "sl-icon-small_places_city"},
    {JVQuillaPlacesPointOfInterestAlbumTypeIdentifier, "sl-icon-small_places_userdefined"},
};

// A null group, or one without a type identifier, matches no type. The methods below therefore
// pass groups on without a null check of their own and get false.
bool hasType(const Ref<JVMediaGroup>& group, const char* type) {
  return group && group->typeIdentifier() && *group->typeIdentifier() == type;
}

// A flag attribute: YES only for a number that is not 0 (a null or a text is NO).
bool flagIsSet(const Value& flag) { return flag.isNumber() && flag.boolValue(); }

}  // namespace

// The root type is taken out before the table is searched, because its icon is built and cached
// apart. A missing identifier, or one the table lacks, ends at the default folder image.
Ref<JVImage> JVQuillanPlugin::iconForMediaGroupTypeIdentifier(const std::optional<std::string>& typeIdentifier) {
  if (typeIdentifier && *typeIdentifier == JVQuillaRootGroupTypeIdentifier) return rootMediaGroupIcon();
  if (typeIdentifier) {
    for (const auto& [type, name] : kGroupIcons) {
      // The first match is returned as it comes: if iconNamed finds no image, the caller gets null
      // and not the folder image.
      if (*typeIdentifier == type) return JVMediaManagerInternal::iconNamed(*this, name);
    }
  }
  return JVMediaBrowserImageManager::sharedInstance().defaultFolderImage();
}

Ref<JVImage> JVQuillanPlugin::rootMediaGroupIcon() {
  // Held for the whole build, so two threads asking at first use cannot both build the icon. The
  // second waits and gets the cached one.
  std::lock_guard lock(_appIconLock);
  if (_appIcon) return _appIcon;
  Ref<JVImage> icon;
  // The application's icon: this platform registers the icon image as its location.
  if (std::optional<std::string> app = platform::ApplicationLookup::applicationPathForCreatorCode(kQuillaCreatorCode)) {
    // A size with a zero side means no usable PNG was read at that path. The icon then stays null
    // and the image from the plug-in's bundle is tried.
    JVSize size = JVMediaBrowserImageManager::pngSizeAtPath(*app);
    if (size.width > 0 && size.height > 0) icon = platform::makeRef<JVImage>("QuillaApplicationIcon", *app, size);
  }
  if (!icon) icon = JVMediaBrowserImageManager::sharedInstance().imageNamedInBundle("MBQuillanLibrary", pluginBundle());
  // A failure is not cached, so the next call tries both sources again.
  if (!icon) return nullptr;
  icon->setScalesWhenResized(true);
  // Either source is brought to 16 by 16 before it is cached, so callers get the same size
  // wherever the image came from.
  icon->setSize({16, 16});
  _appIcon = icon;
  return _appIcon;
}

// Goes from the place's model id to its English country name, from the name to a country code, and
// from the code to a flag image. A gap at any step leads to the general country icon at the end.
Ref<JVImage> JVQuillanPlugin::iconForCountryPlace(const QZN::WZPlace& place) {
  const auto& names = loadingResults().englishCountryNames;
  if (names) {
    auto name = names->find(static_cast<int64_t>(place.modelId()));
    if (name != names->end()) {
      auto code = _countryCodesByName.find(name->second);
      if (code != _countryCodesByName.end()) {
        std::string imageName = "country_flag_icon_" + code->second;
        if (Ref<JVImage> flag = JVMediaManagerInternal::iconNamed(*this, imageName)) return flag;
        // Logged only when a code is known but its image is absent. A place without a name or a
        // code falls through silently.
        platform::consoleLog("Missing icon for name: " + imageName);
      }
    }
  }
  return iconForMediaGroupTypeIdentifier(std::string(JVQuillaPlacesCountryAlbumTypeIdentifier));
}

Ref<JVImage> JVQuillanPlugin::badgeIconForMediaGroupInMode(const Ref<JVMediaGroup>& group, uint64_t mode) {
  // For a null group the four type tests are false, so the condition is already true and
  // childGroups() is not reached. A group of these types that has child groups gets no badge
  // either.
  if (!(hasType(group, JVQuillaPublishedAlbumTypeIdentifier) || hasType(group, JVQuillaSubscribedAlbumTypeIdentifier) ||
        hasType(group, JVQuillaFacebookAlbumTypeIdentifier) || hasType(group, JVQuillaFlickrAlbumTypeIdentifier)) ||
      !group->childGroups().empty()) {
    return nullptr;
  }
  // Mode 1 selects the H image and mode 3 the D image; every other mode, 0 and 2 included, gets
  // the plain one.
  const char* name = mode == 1   ? "MBQuillaPublishedBadgeH"
                     : mode == 3 ? "MBQuillaPublishedBadgeD"
                                 : "MBQuillaPublishedBadge";
  return JVMediaManagerInternal::iconNamed(*this, name);
}

// Gives one badge at most. The flag is tested first, so an object both flagged and hidden shows
// only the flag. No badge is reported as nullopt, not as an empty list.
std::optional<std::vector<JVBadgeInfo>> JVQuillanPlugin::badgeInfoForMediaObjectInMediaGroupsThumbnailRect(
    const Ref<JVMediaObject>& object, const Groups& groups, JVRect r) {
  if (!object) return std::nullopt;
  JVBadgeInfo badge;
  if (flagIsSet(object->attributeForKey(JVQuillaFlaggedKey))) {
    // When the flagged album is the only group shown, the flag is left out. Returning here also
    // means that a hidden object in that album gets no hidden badge.
    if (groups.size() == 1 && hasType(groups[0], JVQuillaFlaggedAlbumTypeIdentifier)) return std::nullopt;
    badge.icon = JVMediaManagerInternal::iconNamed(*this, "flag-overlay-small");
    // The badge overlaps a corner of the thumbnail. For r = {10, 20, 100, 80} it is {3, 86, 22,
    // 22}: 7 units outside the left edge and 8 beyond y + height.
    badge.rect = {r.x - 7, r.y + r.height - 14, 22, 22};
  } else if (flagIsSet(object->attributeForKey(JVQuillaHiddenKey))) {
    badge.icon = JVMediaManagerInternal::iconNamed(*this, "hide-overlay-small");
    // For the same r = {10, 20, 100, 80} this gives {98, 86, 27, 30}, which reaches 15 units past
    // the right edge and 16 beyond y + height.
    badge.rect = {r.x + r.width - 12, r.y + r.height - 14, 27, 30};
  }
  // Covers an object that is neither flagged nor hidden as well as an image that could not be
  // found.
  if (!badge.icon) return std::nullopt;
  return std::vector<JVBadgeInfo>{badge};
}

JVPoint JVQuillanPlugin::originForFlagBadgeImageInPreviewImageWithSize(const Ref<JVImage>& badge, JVSize previewSize) {
  // A null badge counts as height 0. With a badge 22 high in a preview 200 high, the origin is {5,
  // 173}, leaving 5 units between the badge and the edge at 200.
  double b = badge ? badge->size().height : 0;
  return {5, previewSize.height - (b + 5)};
}

std::optional<std::string> JVQuillanPlugin::displayItemCountStringForMediaGroupsWithItemCount(const Groups& groups,
                                                                                              uint64_t count) {
  // With no group, or with several, there is no special wording and the caller gets nullopt.
  if (groups.size() != 1) return std::nullopt;
  const Ref<JVMediaGroup>& group = groups.back();
  if (hasType(group, JVQuillaEventsFolderTypeIdentifier)) {
    // Only a count of exactly 1 takes the singular, so 0 uses the plural text.
    return localizedString(count == 1 ? "eventString" : "eventsString");
  }
  // A faces group without child groups falls through to nullopt.
  if (hasType(group, JVQuillaFacesAlbumTypeIdentifier) && !group->childGroups().empty()) {
    return localizedString(count == 1 ? "faceString" : "facesString");
  }
  return std::nullopt;
}

// True unless the group is of one of three types, so a null or untyped group also answers true.
bool JVQuillanPlugin::shouldDisplayChildGroupsForMediaGroup(const Ref<JVMediaGroup>& group) {
  return !(hasType(group, JVQuillaEventAlbumTypeIdentifier) || hasType(group, JVQuillaEventsFolderTypeIdentifier) ||
           hasType(group, JVQuillaFacesAlbumTypeIdentifier));
}

bool JVQuillanPlugin::mediaGroupSupportsSkimming(const Ref<JVMediaGroup>& group) {
  return hasType(group, JVQuillaEventsFolderTypeIdentifier) || hasType(group, JVQuillaFacesAlbumTypeIdentifier);
}

std::optional<std::string> JVQuillanPlugin::humanReadableFileType(const std::string& path) {
  return platform::FileKind::kindOfFileAtPath(platform::Path::expandingTildeInPath(path));
}
