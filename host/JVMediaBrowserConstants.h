#pragma once
// The host's key and type-identifier constants, compared by value.
//
// Type identifiers are reverse-DNS texts of the host. Every place group type shares the stem
// JVQuillaPlacesTypeIdentifierStem, which no other identifier contains. Keys are plain words
// without a ".", so that they can be the last component of a key path
// ("sourceProperties.Rating"). The album type strings are the decimal texts of a group type
// code less 200 (see JVMediaGroup::mediaGroupTypeForIdentifier), so a group's type survives
// a trip through a pasteboard.
//
// A type identifier may be nil (std::nullopt): use JVIdentifierEquals, for which nil equals
// nothing, not even nil.
//
// Thread safety: the constants are immutable; the preferences path is read and set under a
// lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/Export.h"

// Group type identifiers.
inline constexpr const char* JVUnknownGroupTypeIdentifier = "org.quillan.mediabrowser.unknown";
inline constexpr const char* JVQuillaRootGroupTypeIdentifier = "org.quillan.mediabrowser.quilla.root";
inline constexpr const char* JVQuillaAlbumTypeIdentifier = "org.quillan.mediabrowser.quilla.album";
inline constexpr const char* JVQuillaLibraryAlbumTypeIdentifier = "org.quillan.mediabrowser.quilla.library";
inline constexpr const char* JVQuillaSmartAlbumTypeIdentifier = "org.quillan.mediabrowser.quilla.smartAlbum";
inline constexpr const char* JVQuillaMonthAlbumTypeIdentifier = "org.quillan.mediabrowser.quilla.lastMonths";
inline constexpr const char* JVQuillaSpecialAlbumTypeIdentifier = "org.quillan.mediabrowser.quilla.lastImport";
inline constexpr const char* JVQuillaPublishedAlbumTypeIdentifier = "org.quillan.mediabrowser.quilla.published";
inline constexpr const char* JVQuillaSubscribedAlbumTypeIdentifier = "org.quillan.mediabrowser.quilla.subscribed";
inline constexpr const char* JVQuillaFolderAlbumTypeIdentifier = "org.quillan.mediabrowser.quilla.folder";
inline constexpr const char* JVQuillaRavletsAlbumTypeIdentifier = "org.quillan.mediabrowser.quilla.subscriptions";
inline constexpr const char* JVQuillaFlaggedAlbumTypeIdentifier = "org.quillan.mediabrowser.quilla.flagged";
inline constexpr const char* JVQuillaSelectedEventAlbumTypeIdentifier = "org.quillan.mediabrowser.quilla.selectedEvent";
inline constexpr const char* JVQuillaPrintingAlbumTypeIdentifier = "org.quillan.mediabrowser.quilla.printing";
inline constexpr const char* JVQuillaEventsFolderTypeIdentifier = "org.quillan.mediabrowser.quilla.eventsFolder";
inline constexpr const char* JVQuillaEventAlbumTypeIdentifier = "org.quillan.mediabrowser.quilla.event";
inline constexpr const char* JVQuillaLastViewedEventAlbumTypeIdentifier =
    "org.quillan.mediabrowser.quilla.lastViewedEvent";
inline constexpr const char* JVQuillaLastViewedFaceSmartAlbumTypeIdentifier =
    "org.quillan.mediabrowser.quilla.lastViewedFace";
inline constexpr const char* JVQuillaFacesAlbumTypeIdentifier = "org.quillan.mediabrowser.quilla.faces";
inline constexpr const char* JVQuillaBookTypeIdentifier = "org.quillan.mediabrowser.quilla.book";
inline constexpr const char* JVQuillaSlideShowAlbumTypeIdentifier = "org.quillan.mediabrowser.quilla.slideshow";
inline constexpr const char* JVQuillaFacebookAlbumTypeIdentifier = "org.quillan.mediabrowser.quilla.socialAlbum";
inline constexpr const char* JVQuillaFacebookProjectTypeIdentifier = "org.quillan.mediabrowser.quilla.socialAccount";
inline constexpr const char* JVQuillaFlickrAlbumTypeIdentifier = "org.quillan.mediabrowser.quilla.photoShareAlbum";
inline constexpr const char* JVQuillaFlickrProjectTypeIdentifier = "org.quillan.mediabrowser.quilla.photoShareAccount";
inline constexpr const char* JVQuillaCirrioWebGalleryProjectTypeIdentifier =
    "org.quillan.mediabrowser.quilla.webGalleryAccount";
// The place group types: the stem, then the Places group itself and its levels.
inline constexpr const char* JVQuillaPlacesTypeIdentifierStem = "org.quillan.mediabrowser.quilla.Places";
inline constexpr const char* JVQuillaPlacesAlbumTypeIdentifier = "org.quillan.mediabrowser.quilla.Places";
inline constexpr const char* JVQuillaPlacesCountryAlbumTypeIdentifier =
    "org.quillan.mediabrowser.quilla.Places.country";
inline constexpr const char* JVQuillaPlacesProvinceAlbumTypeIdentifier =
    "org.quillan.mediabrowser.quilla.Places.province";
inline constexpr const char* JVQuillaPlacesCityAlbumTypeIdentifier = "org.quillan.mediabrowser.quilla.Places.city";
inline constexpr const char* JVQuillaPlacesPointOfInterestAlbumTypeIdentifier =
    "org.quillan.mediabrowser.quilla.Places.pointOfInterest";
inline constexpr const char* JVTessaroWebGalleryTypeIdentifier = "org.quillan.mediabrowser.tessaro.webGallery";
inline constexpr const char* JVTessaroWebJournalTypeIdentifier = "org.quillan.mediabrowser.tessaro.webJournal";
inline constexpr const char* JVTessaroLightTableTypeIdentifier = "org.quillan.mediabrowser.tessaro.lightTable";
inline constexpr const char* JVTessaroImportTypeIdentifier = "org.quillan.mediabrowser.tessaro.import";
inline constexpr const char* JVTessaroProjectAlbumTypeIdentifier = "org.quillan.mediabrowser.tessaro.project";

// Album type strings: the type code of the group type less 200, as decimal text.
inline constexpr const char* JVQuillaLibraryKey = "1";
inline constexpr const char* JVQuillaSmartAlbumKey = "2";
inline constexpr const char* JVQuillaSpecialMonthAlbumKey = "3";
inline constexpr const char* JVQuillaSpecialEventAlbumKey = "4";
inline constexpr const char* JVQuillaPublishedAlbumKey = "5";
inline constexpr const char* JVQuillaSubscribedAlbumKey = "6";
inline constexpr const char* JVQuillaFolderAlbumKey = "7";
inline constexpr const char* JVQuillaRavletsAlbumKey = "8";
inline constexpr const char* JVQuillaFlaggedAlbumKey = "9";
inline constexpr const char* JVQuillaSelectedEventAlbum = "10";
inline constexpr const char* JVQuillaPrintingAlbumKey = "11";

// Keys of media objects' source properties and attributes.
inline constexpr const char* JVNameKey = "Name";
inline constexpr const char* JVMediaObjectDurationKey = "Duration";
inline constexpr const char* JVMediaObjectKeywordsKey = "Keywords";
inline constexpr const char* JVMediaObjectResolutionKey = "Resolution";
inline constexpr const char* JVMediaObjectResolutionStringKey = "ResolutionString";
inline constexpr const char* JVQuillaMediaTypeKey = "MediaType";
inline constexpr const char* JVQuillaCommentKey = "Comment";
inline constexpr const char* JVQuillaCaptionKey = "Caption";
inline constexpr const char* JVQuillaLatitudeKey = "Latitude";
inline constexpr const char* JVQuillaLongitudeKey = "Longitude";
inline constexpr const char* JVQuillaImagePathKey = "ImagePath";
inline constexpr const char* JVQuillaThumbPathKey = "ThumbPath";
inline constexpr const char* JVQuillaOriginalPathKey = "OriginalPath";
inline constexpr const char* JVQuillaFlaggedKey = "Flagged";
inline constexpr const char* JVQuillaHiddenKey = "Hidden";
inline constexpr const char* JVQuillaModDateAsTimerIntervalKey = "ModDateAsTimerInterval";
inline constexpr const char* JVQuillaDateAsTimerIntervalKey = "DateAsTimerInterval";
inline constexpr const char* JVQuillaRatingKey = "Rating";
inline constexpr const char* JVQuillaFacesAttributeKey = "Faces";
inline constexpr const char* JVQuillaPlacesAttributeKey = "Places";

// Keys of group attributes and of the album and event records on a pasteboard.
inline constexpr const char* JVQuillaAlbumTypeKey = "AlbumType";
inline constexpr const char* JVQuillaAlbumIDKey = "AlbumId";
inline constexpr const char* JVQuillaAlbumNameKey = "AlbumName";
inline constexpr const char* JVQuillaParentKey = "Parent";
inline constexpr const char* JVQuillaPhotoCountKey = "PhotoCount";
inline constexpr const char* JVQuillaKeyListKey = "KeyList";
inline constexpr const char* JVQuillaKeyListStringKey = "KeyListString";
inline constexpr const char* JVQuillaKeyPhotoKey = "KeyPhoto";
inline constexpr const char* JVQuillaEventIDKey = "EventId";
inline constexpr const char* JVQuillaEventNameKey = "EventName";
inline constexpr const char* JVQuillaMasterKey = "Master";
inline constexpr const char* JVQuillaListOfAlbumsKey = "ListOfAlbums";
inline constexpr const char* JVQuillaListOfEventsKey = "ListOfEvents";
inline constexpr const char* JVQuillaMasterImageListKey = "MasterImageList";
// The id of an Events group made from a pasteboard.
inline constexpr const char* JVQuillaEventsFolderIDKey = "QuillaEventsFolder";
// The application version in an album XML file.
inline constexpr const char* JVQuillaAppVersionKey = "Application Version";

// Keys of a badge record's keyed form (JVBadgeInfo::dictionary).
inline constexpr const char* JVPI_BadgeIconKey = "BadgeIcon";
inline constexpr const char* JVPI_BadgeRectKey = "BadgeRect";

// Keys of the host options (JVMediaManager::setExtendedAttributes).
inline constexpr const char* JVQuillaShowInvisibleItemsAttributeKey = "ShowInvisibleItems";
inline constexpr const char* JVQuillaShowTrashAlbumAttributeKey = "ShowTrashAlbum";
inline constexpr const char* JVQuillaShowSlideshowAlbumAttributeKey = "ShowSlideshowAlbum";
inline constexpr const char* JVQuillaUseChronexDBasePathAttributeKey = "UseBackupLibrary";
inline constexpr const char* JVQuillaChronexDBasePathAttributeKey = "BackupLibraryPath";

// The suite's shared preferences: the persistent domain of the user defaults and, under
// the key, an array of file URLs of album XML files.
inline constexpr const char* JVKivappsPrefsDomainName = "org.quillan.suite.shared";
inline constexpr const char* JVKivappsPrefsQuillaKey = "QuillaLibraryFiles";
// The file of that domain (the file UserDefaults::persistentDomainForName reads); a "~" is
// the caller's to expand. The host's set-up sets it (JVMediaBrowser::setUpHost); until then
// it is the file below the default root of the user defaults.
QHOST_API std::string JVKivappsPrefsPath();
QHOST_API void JVSetKivappsPrefsPath(std::string path);

// Media types of a media object.
inline constexpr int64_t JVMediaTypeAudio = 1;
inline constexpr int64_t JVMediaTypeImage = 2;
inline constexpr int64_t JVMediaTypeMovie = 3;

// The host's own pasteboard types, written by the base manager's writers: the file paths
// of media objects, and the ids of groups.
inline constexpr const char* JVFilenamesPboardType = "org.quillan.mediabrowser.pasteboard.filenames";
inline constexpr const char* JVMediaGroupIDsPboardType = "org.quillan.mediabrowser.pasteboard.groupIDs";

// YES when `identifier` is present and equal to `constant` (present too). nil equals nothing.
inline bool JVIdentifierEquals(const std::optional<std::string>& identifier, const char* constant) {
  return identifier && constant && *identifier == constant;
}
