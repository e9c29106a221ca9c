/*
 * Supplies the fixed texts by which picture properties are named, as compile-time string constants
 * without state or functions. A macro glues a group's prefix to a key and yields two constants,
 * the full path and the bare key; names that need just one of them are written out by hand. A bare
 * key does not identify a property by itself: "Orientation" is a key of both the basic and the
 * EXIF group, so a lookup needs the path or the group as well. The helper macros are undefined at
 * the end, which leaves includers with the constants alone.
 */
#pragma once
// The vocabulary of searchable properties: group names, key paths, keys, the column names
// of the property tables and the separators, shared by the records, the queries and the
// plug-in. Keys and key paths are compared by their text; the same texts are the
// propertyKey values stored in "Properties.tsdb" and the keys of stored smart-album
// criteria, so none of them may change.
//
// A key path is a group name, ".", and a key. For a key K of a group, WZProperty + group
// word + name holds the key path and the same name + "Key" holds K alone:
// WZPropertyExifFlash is "exifProperties.Flash", WZPropertyExifFlashKey is "Flash". The
// group words are Exif, Iptc, CustomInfo (Custom for the label), Statistic, Adjustment and
// AV (movie keys of the EXIF group); basic and badge names have none (WZPropertyFileName,
// WZPropertyAudio). The name is the key with its first letter in capitals and without
// "/", "+" and blanks, unless given otherwise below.
//
// Thread safety: constants.

namespace QZN {

// Defines the key-path constant `Name` (group prefix + key) and `Name`Key (the key alone).
#define QZN_PROPERTY_PATH_AND_KEY(Name, prefix, key) \
  inline constexpr const char* Name = prefix key;    \
  inline constexpr const char* Name##Key = key;

// --- Groups, with the property type each is numbered by (WZSearchableProperty).

inline constexpr const char* WZPropertyTags = "tags";                        // 2
// Has to stay equal to QZN_EXIF_PREFIX without its dot; nothing in the code ties the two texts
// together.
inline constexpr const char* WZPropertyExif = "exifProperties";              // 3
// Starts the path of every IPTC field below. The display groups such as "iptcContact" are
// different words and start no path here.
inline constexpr const char* WZPropertyIptc = "iptcProperties";              // 4
// Also opens the sort key paths further down, where it is typed out again instead of being taken
// from a shared definition.
inline constexpr const char* WZPropertyBasic = "basicProperties";            // 5
inline constexpr const char* WZPropertyBadges = "badges";                    // 6
// Shares its number with the group above, so the number alone does not tell which of the two words
// was meant. No key path in this file starts with this one.
inline constexpr const char* WZPropertyAllBadges = "allBadges";              // 6
// Keys of this group come in both spellings, "EventName" with a capital and "cameraTimeZoneName"
// without, so the case of a key has to be copied and not assumed.
inline constexpr const char* WZPropertyCustomInfo = "customInfo";            // 7
inline constexpr const char* WZPropertyAdjustment = "adjustmentProperties";  // 8
// The constant is singular and the text plural; paths follow the text, as in "statistics.viewed".
inline constexpr const char* WZPropertyStatistic = "statistics";             // 9
// No key of this group is listed here, only its prefix, WZPropertyPlacesPrefix.
inline constexpr const char* WZPropertyPlaces = "placesProperties";          // 10
// Differs from WZPropertyIptcKeywordsKey, "Keywords", by the case of one letter, so comparisons
// must respect case.
inline constexpr const char* WZPropertyKeywords = "keywords";                // no property type

// The prefixes are macros because only adjacent string literals are joined by the compiler:
// QZN_EXIF_PREFIX "Flash" becomes "exifProperties.Flash", whereas a const char* constant in the
// same place would not compile. Each ends in the dot, so the key follows directly.
#define QZN_EXIF_PREFIX "exifProperties."
#define QZN_IPTC_PREFIX "iptcProperties."
#define QZN_BASIC_PREFIX "basicProperties."
// Has no counterpart among the prefix constants below. Once the macro is undefined, code that
// needs this text has to join WZPropertyBadges and a dot itself.
#define QZN_BADGES_PREFIX "badges."
#define QZN_CUSTOM_INFO_PREFIX "customInfo."
// Also without a prefix constant; outside this header the text has to be built from
// WZPropertyAdjustment and a dot.
#define QZN_ADJUSTMENT_PREFIX "adjustmentProperties."
#define QZN_STATISTICS_PREFIX "statistics."

// These constants outlive the macros and keep the trailing dot: cutting the 15 characters of
// "exifProperties." off "exifProperties.Flash" leaves "Flash" with no separator to remove.
inline constexpr const char* WZPropertyExifPrefix = QZN_EXIF_PREFIX;
inline constexpr const char* WZPropertyIptcPrefix = QZN_IPTC_PREFIX;
inline constexpr const char* WZPropertyBasicPrefix = QZN_BASIC_PREFIX;
inline constexpr const char* WZPropertyCustomInfoPrefix = QZN_CUSTOM_INFO_PREFIX;
inline constexpr const char* WZPropertyStatisticsPrefix = QZN_STATISTICS_PREFIX;
// Typed out, as this group has no macro; it must be kept equal to WZPropertyPlaces plus a dot by
// hand.
inline constexpr const char* WZPropertyPlacesPrefix = "placesProperties.";

// --- Basic properties (computed from the version).

QZN_PROPERTY_PATH_AND_KEY(WZPropertyAspectRatio, QZN_BASIC_PREFIX, "AspectRatio")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyFileName, QZN_BASIC_PREFIX, "FileName")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyFileSize, QZN_BASIC_PREFIX, "FileSize")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyMainRating, QZN_BASIC_PREFIX, "MainRating")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyVersionName, QZN_BASIC_PREFIX, "VersionName")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyOrientation, QZN_BASIC_PREFIX, "Orientation")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyPixelSize, QZN_BASIC_PREFIX, "PixelSize")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyMasterLocation, QZN_BASIC_PREFIX, "MasterLocation")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyProjectName, QZN_BASIC_PREFIX, "ProjectName")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyProcessedPixelSize, QZN_BASIC_PREFIX, "ProcessedPixelSize")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyImportGroup, QZN_BASIC_PREFIX, "ImportGroup")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyColorLabel, QZN_BASIC_PREFIX, "ColorLabel")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyLastModifiedDate, QZN_BASIC_PREFIX, "LastModifiedDate")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyFlagged, QZN_BASIC_PREFIX, "Flagged")
// Key paths without a key constant.
inline constexpr const char* WZPropertyAlbumName = QZN_BASIC_PREFIX "AlbumName";
inline constexpr const char* WZPropertyAlbumModelId = QZN_BASIC_PREFIX "AlbumModelId";
// The same path is spelled out again as the second half of WZPropertyProjectDateAndCreateDate, and
// the two have to agree.
inline constexpr const char* WZPropertyCreateDate = QZN_BASIC_PREFIX "CreateDate";

// Sort key paths: a project date, then a second key path, joined with "&".
inline constexpr const char* WZPropertyProjectDateAndExifImageDate =
    "basicProperties.projectDate&exifProperties.ImageDate";
// Cut such a text at "&" before looking for dots: that gives "basicProperties.projectDate" and
// "basicProperties.CreateDate". Cutting at the first dot instead would leave
// "projectDate&basicProperties.CreateDate" as the key.
inline constexpr const char* WZPropertyProjectDateAndCreateDate =
    "basicProperties.projectDate&basicProperties.CreateDate";
// The halves belong to different groups, basic and IPTC, so the group has to be read from each
// half and not once for the whole text.
inline constexpr const char* WZPropertyProjectDateAndIptcKeywords =
    "basicProperties.projectDate&iptcProperties.Keywords";
// The second half repeats the text of WZPropertyVersionName; a change to either has to be made in
// both.
inline constexpr const char* WZPropertyProjectDateAndVersionName =
    "basicProperties.projectDate&basicProperties.VersionName";
// "projectDate" begins in lower case, unlike the keys in the second halves, and has no constant of
// its own; it occurs only inside these sort paths.
inline constexpr const char* WZPropertyProjectDateAndMainRating =
    "basicProperties.projectDate&basicProperties.MainRating";

// --- Badges.

QZN_PROPERTY_PATH_AND_KEY(WZPropertyAudio, QZN_BADGES_PREFIX, "Audio")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyMovie, QZN_BADGES_PREFIX, "Movie")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyOffline, QZN_BADGES_PREFIX, "Offline")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyMissing, QZN_BADGES_PREFIX, "Missing")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExternallyEditable, QZN_BADGES_PREFIX, "ExternallyEditable")
inline constexpr const char* WZPropertyHasEnabledAdjustments = QZN_BADGES_PREFIX "HasEnabledAdjustments";
// Badge keys without a key path.
inline constexpr const char* WZPropertyTrackPathKey = "TrackPath";
inline constexpr const char* WZPropertyReferenceKey = "Reference";
inline constexpr const char* WZPropertyNotEditableKey = "NotEditable";
// A key apart from "HasEnabledAdjustments" above; a value filed under one is not found under the
// other.
inline constexpr const char* WZPropertyIsAdjustedKey = "IsAdjusted";
// A search that ignores case and accepts partial matches would find "keywords" in this text, in
// the group name and in the IPTC key alike, so compare the whole text.
inline constexpr const char* WZPropertyHasKeywordsKey = "HasKeywords";
inline constexpr const char* WZPropertyXMPSidecarFileKey = "XMPSidecarFile";
// This key and the next share their first 15 characters, "Raw+Jpeg Using ", and differ only in the
// last word, so a prefix match cannot tell them apart.
inline constexpr const char* WZPropertyRawJpegUsingRawKey = "Raw+Jpeg Using Raw";
inline constexpr const char* WZPropertyRawJpegUsingJpegKey = "Raw+Jpeg Using Jpeg";
// Begins in lower case, unlike the badge keys before it. The similarly named
// WZPropertyExifFocusPointsKey holds "AFInfo", so the two constants are not interchangeable.
inline constexpr const char* WZPropertyFocusPointsKey = "focusPoints";
inline constexpr const char* WZPropertyNoFocusPointsKey = "noFocusPoints";

// --- EXIF properties.

QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifImageDate, QZN_EXIF_PREFIX, "ImageDate")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifCaptureYear, QZN_EXIF_PREFIX, "CaptureYear")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifCaptureMonthOfYear, QZN_EXIF_PREFIX, "CaptureMonthOfYear")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifCaptureDayOfMonth, QZN_EXIF_PREFIX, "CaptureDayOfMonth")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifCaptureDayOfWeek, QZN_EXIF_PREFIX, "CaptureDayOfWeek")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifCaptureHourOfDay, QZN_EXIF_PREFIX, "CaptureHourOfDay")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifCaptureMinuteOfHour, QZN_EXIF_PREFIX, "CaptureMinuteOfHour")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifCaptureSecondOfMinute, QZN_EXIF_PREFIX, "CaptureSecondOfMinute")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifDepth, QZN_EXIF_PREFIX, "Depth")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifColorSpace, QZN_EXIF_PREFIX, "ColorSpace")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifColorModel, QZN_EXIF_PREFIX, "ColorModel")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifProfileName, QZN_EXIF_PREFIX, "ProfileName")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifPixelWidth, QZN_EXIF_PREFIX, "PixelWidth")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifPixelHeight, QZN_EXIF_PREFIX, "PixelHeight")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifPixelXDimension, QZN_EXIF_PREFIX, "PixelXDimension")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifPixelYDimension, QZN_EXIF_PREFIX, "PixelYDimension")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifOrientation, QZN_EXIF_PREFIX, "Orientation")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifMake, QZN_EXIF_PREFIX, "Make")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifModel, QZN_EXIF_PREFIX, "Model")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifApertureValue, QZN_EXIF_PREFIX, "ApertureValue")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifMaxApertureValue, QZN_EXIF_PREFIX, "MaxApertureValue")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifShutterSpeed, QZN_EXIF_PREFIX, "ShutterSpeed")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifFlash, QZN_EXIF_PREFIX, "Flash")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifExposureMode, QZN_EXIF_PREFIX, "ExposureMode")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifExposureBiasValue, QZN_EXIF_PREFIX, "ExposureBiasValue")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifISORatingValue, QZN_EXIF_PREFIX, "ISOSpeedRating")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifFocalLength, QZN_EXIF_PREFIX, "FocalLength")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifFocalLength35mm, QZN_EXIF_PREFIX, "FocalLenIn35mmFilm")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifLensModel, QZN_EXIF_PREFIX, "LensModel")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifLensMinimumMM, QZN_EXIF_PREFIX, "LensMinMM")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifLensMaximumMM, QZN_EXIF_PREFIX, "LensMaxMM")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifCameraSerialNumber, QZN_EXIF_PREFIX, "CameraSerialNumber")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifFlashExposureComp, QZN_EXIF_PREFIX, "FlashExposureComp")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifWhiteBalance, QZN_EXIF_PREFIX, "WhiteBalance")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifLightSource, QZN_EXIF_PREFIX, "LightSource")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifFocusDistance, QZN_EXIF_PREFIX, "FocusDistance")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifFocusMode, QZN_EXIF_PREFIX, "FocusMode")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifPictureStyle, QZN_EXIF_PREFIX, "PictureStyle")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifLatitude, QZN_EXIF_PREFIX, "Latitude")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifLongitude, QZN_EXIF_PREFIX, "Longitude")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyExifAltitude, QZN_EXIF_PREFIX, "Altitude")
// Movie values in the EXIF group.
QZN_PROPERTY_PATH_AND_KEY(WZPropertyAVDuration, QZN_EXIF_PREFIX, "MovieDuration")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyAVFPS, QZN_EXIF_PREFIX, "FPS")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyAVDataRate, QZN_EXIF_PREFIX, "DataRate")
// EXIF keys without a key path.
inline constexpr const char* WZPropertyExifAuxKey = "{ExifAux}";
// The text shares nothing with the constant's name, so searching stored data for "FocusPoints"
// does not find it.
inline constexpr const char* WZPropertyExifFocusPointsKey = "AFInfo";
// In the EXIF standard this is the time the file was last changed, while the next two are the
// times the picture was taken and digitized, so the three may differ for one picture. The
// searchable date above has a key of its own, "ImageDate".
inline constexpr const char* WZPropertyExifDateTimeKey = "DateTime";
inline constexpr const char* WZPropertyExifDateTimeOriginalKey = "DateTimeOriginal";
inline constexpr const char* WZPropertyExifDateTimeDigitizedKey = "DateTimeDigitized";
inline constexpr const char* WZPropertyExifLensInfoKey = "LensInfo";
// Not the text of WZPropertyExifCameraSerialNumberKey, which is "CameraSerialNumber"; the two name
// separate entries.
inline constexpr const char* WZPropertyExifSerialNumberKey = "SerialNumber";
inline constexpr const char* WZPropertyExifOwnerNameKey = "OwnerName";
inline constexpr const char* WZPropertyExifFirmwareKey = "Firmware";
// Separate from WZPropertyExifFlashExposureCompKey, whose text is "FlashExposureComp".
inline constexpr const char* WZPropertyExifFlashCompensationKey = "FlashCompensation";
// EXIF keeps the latitude without a sign and the hemisphere apart, as "N" or "S", so a raw value
// means little without this one: 33.9 with "S" is -33.9.
inline constexpr const char* WZPropertyExifLatitudeRefKey = "LatitudeRef";
// The same for longitude, with "E" or "W": 118.2 with "W" is -118.2.
inline constexpr const char* WZPropertyExifLongitudeRefKey = "LongitudeRef";
// Unlike the two above, this EXIF reference is a number and not a letter; 1 marks an altitude
// below sea level, so 12 with 1 is -12.
inline constexpr const char* WZPropertyExifAltitudeRefKey = "AltitudeRef";
// The capture keys once more, without the group word.
inline constexpr const char* WZPropertyCaptureYearKey = "CaptureYear";
// The constants of this run repeat the texts of the WZPropertyExifCapture...Key constants in
// definitions of their own, so an edit to one set does not reach the other.
inline constexpr const char* WZPropertyCaptureMonthOfYearKey = "CaptureMonthOfYear";
inline constexpr const char* WZPropertyCaptureDayOfMonthKey = "CaptureDayOfMonth";
inline constexpr const char* WZPropertyCaptureHourOfDayKey = "CaptureHourOfDay";
// Holds the key alone; the matching path is "exifProperties.CaptureDayOfWeek", available as
// WZPropertyExifCaptureDayOfWeek.
inline constexpr const char* WZPropertyCaptureDayOfWeekKey = "CaptureDayOfWeek";
inline constexpr const char* WZPropertyCaptureMinuteOfHourKey = "CaptureMinuteOfHour";
inline constexpr const char* WZPropertyCaptureSecondOfMinuteKey = "CaptureSecondOfMinute";

// --- IPTC properties.

QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcCaption, QZN_IPTC_PREFIX, "Caption/Abstract")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcByline, QZN_IPTC_PREFIX, "Byline")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcCopyrightNotice, QZN_IPTC_PREFIX, "CopyrightNotice")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcKeywords, QZN_IPTC_PREFIX, "Keywords")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcUrgency, QZN_IPTC_PREFIX, "Urgency")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcDateCreated, QZN_IPTC_PREFIX, "DateCreated")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcDigitalCreationDate, QZN_IPTC_PREFIX, "DigitalCreationDate")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcDigitalCreationTime, QZN_IPTC_PREFIX, "DigitalCreationTime")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcExpirationDate, QZN_IPTC_PREFIX, "ExpirationDate")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcExpirationTime, QZN_IPTC_PREFIX, "ExpirationTime")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcReferenceDate, QZN_IPTC_PREFIX, "ReferenceDate")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcReleaseDate, QZN_IPTC_PREFIX, "ReleaseDate")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcReleaseTime, QZN_IPTC_PREFIX, "ReleaseTime")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcTimeCreated, QZN_IPTC_PREFIX, "TimeCreated")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcEditStatus, QZN_IPTC_PREFIX, "EditStatus")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcContentLocationCode, QZN_IPTC_PREFIX, "ContentLocationCode")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcContentLocationName, QZN_IPTC_PREFIX, "ContentLocationName")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcPrimaryLocationCode, QZN_IPTC_PREFIX, "Country/PrimaryLocationCode")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcObjectAttributeReference, QZN_IPTC_PREFIX, "ObjectAttributeReference")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcObjectTypeReference, QZN_IPTC_PREFIX, "ObjectTypeReference")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcSubjectReference, QZN_IPTC_PREFIX, "SubjectReference")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcSubLocation, QZN_IPTC_PREFIX, "SubLocation")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcScene, QZN_IPTC_PREFIX, "Scene")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcCreatorContactInfo, QZN_IPTC_PREFIX, "CreatorContactInfo")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcContactInfoCiAdrCity, QZN_IPTC_PREFIX, "CiAdrCity")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcContactInfoCiAdrCtry, QZN_IPTC_PREFIX, "CiAdrCtry")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcContactInfoCiAdrExtadr, QZN_IPTC_PREFIX, "CiAdrExtadr")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcContactInfoCiAdrPcode, QZN_IPTC_PREFIX, "CiAdrPcode")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcContactInfoCiAdrRegion, QZN_IPTC_PREFIX, "CiAdrRegion")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcContactInfoCiEmailWork, QZN_IPTC_PREFIX, "CiEmailWork")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcContactInfoCiTelWork, QZN_IPTC_PREFIX, "CiTelWork")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcContactInfoCiUrlWork, QZN_IPTC_PREFIX, "CiUrlWork")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcActionAdvised, QZN_IPTC_PREFIX, "ActionAdvised")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcAudioDuration, QZN_IPTC_PREFIX, "AudioDuration")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcAudioOutcue, QZN_IPTC_PREFIX, "AudioOutcue")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcAudioSamplingRate, QZN_IPTC_PREFIX, "AudioSamplingRate")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcAudioSamplingRes, QZN_IPTC_PREFIX, "AudioSamplingRes")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcAudioType, QZN_IPTC_PREFIX, "AudioType")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcBylineTitle, QZN_IPTC_PREFIX, "BylineTitle")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcCategory, QZN_IPTC_PREFIX, "Category")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcCity, QZN_IPTC_PREFIX, "City")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcContact, QZN_IPTC_PREFIX, "Contact")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcPrimaryLocationName, QZN_IPTC_PREFIX, "Country/PrimaryLocationName")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcCredit, QZN_IPTC_PREFIX, "Credit")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcEditorialUpdate, QZN_IPTC_PREFIX, "EditorialUpdate")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcFixtureIdentifier, QZN_IPTC_PREFIX, "FixtureIdentifier")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcHeadline, QZN_IPTC_PREFIX, "Headline")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcImageOrientation, QZN_IPTC_PREFIX, "ImageOrientation")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcImageType, QZN_IPTC_PREFIX, "ImageType")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcLanguageIdentifier, QZN_IPTC_PREFIX, "LanguageIdentifier")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcObjectCycle, QZN_IPTC_PREFIX, "ObjectCycle")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcOriginatingProgram, QZN_IPTC_PREFIX, "OriginatingProgram")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcOriginalTransmissionReference, QZN_IPTC_PREFIX, "OriginalTransmissionReference")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcProgramVersion, QZN_IPTC_PREFIX, "ProgramVersion")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcProvinceState, QZN_IPTC_PREFIX, "Province/State")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcObjectName, QZN_IPTC_PREFIX, "ObjectName")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcReferenceNumber, QZN_IPTC_PREFIX, "ReferenceNumber")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcReferenceService, QZN_IPTC_PREFIX, "ReferenceService")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcSource, QZN_IPTC_PREFIX, "Source")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcSpecialInstructions, QZN_IPTC_PREFIX, "SpecialInstructions")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcSupplementalCategory, QZN_IPTC_PREFIX, "SupplementalCategory")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcWriterEditor, QZN_IPTC_PREFIX, "Writer/Editor")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyIptcRightsUsageTerms, QZN_IPTC_PREFIX, "UsageTerms")
// Display groups of IPTC fields.
inline constexpr const char* WZPropertyIptcContactGroup = "iptcContact";
// These words contain no dot and are not prefixes: a field's path begins with "iptcProperties."
// whichever group it is shown in.
inline constexpr const char* WZPropertyIptcContentGroup = "iptcContent";
inline constexpr const char* WZPropertyIptcImageGroup = "iptcImage";
inline constexpr const char* WZPropertyIptcStatusGroup = "iptcStatus";
// Which field belongs to which group is not expressed by these constants, so defining a new IPTC
// key does not place it in one.
inline constexpr const char* WZPropertyIptcLegacyGroup = "iptcLegacy";

// --- Custom info.

QZN_PROPERTY_PATH_AND_KEY(WZPropertyCustomInfoEventName, QZN_CUSTOM_INFO_PREFIX, "EventName")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyCustomInfoCameraTimeZoneName, QZN_CUSTOM_INFO_PREFIX, "cameraTimeZoneName")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyCustomInfoPictureTimeZoneName, QZN_CUSTOM_INFO_PREFIX, "pictureTimeZoneName")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyCustomInfoQuillaRoll, QZN_CUSTOM_INFO_PREFIX, "QuillaRoll")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyCustomInfoQuillaEvent, QZN_CUSTOM_INFO_PREFIX, "QuillaEvent")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyCustomLabel, QZN_CUSTOM_INFO_PREFIX, "Label")
// Further names, without a group.
inline constexpr const char* WZPropertyCameraTimeZoneName = "cameraTimeZoneName";
// Holds a bare key although its name lacks the "Key" ending. It equals
// WZPropertyCustomInfoPictureTimeZoneNameKey, whereas WZPropertyCustomInfoPictureTimeZoneName is
// the full path "customInfo.pictureTimeZoneName".
inline constexpr const char* WZPropertyPictureTimeZoneName = "pictureTimeZoneName";
// Unlike the two time zone names, this text and the two after it do not recur in the custom-info
// group above, so no key path is defined for them.
inline constexpr const char* WZPropertyHasBeenPlacedCustomProperty = "hasBeenPlacedCustomProperty";
inline constexpr const char* WZPropertyBlankSlideType = "blankSlideType";
// The text ends in "Property", which the constant's name has in front, so it cannot be derived
// from the name.
inline constexpr const char* WZPropertyUnsupportedCodecs = "unsupportedCodecsProperty";

// --- Adjustments.

QZN_PROPERTY_PATH_AND_KEY(WZPropertyAdjustmentRawDecodeVersion, QZN_ADJUSTMENT_PREFIX, "RawDecodeVersion")

// --- Statistics.

QZN_PROPERTY_PATH_AND_KEY(WZPropertyStatisticViewed, QZN_STATISTICS_PREFIX, "viewed")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyStatisticExported, QZN_STATISTICS_PREFIX, "exported")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyStatisticPrinted, QZN_STATISTICS_PREFIX, "printed")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyStatisticEmailed, QZN_STATISTICS_PREFIX, "emailed")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyStatisticOrderedViaBook, QZN_STATISTICS_PREFIX, "orderedViaBook")
QZN_PROPERTY_PATH_AND_KEY(WZPropertyStatisticOrderedPrint, QZN_STATISTICS_PREFIX, "orderedPrint")

// --- Query words.

inline constexpr const char* WZPropertyAnyProperty = "properties.any";
// The dot is part of the suffix, so it goes after a group name and not after a prefix constant:
// "badges" gives "badges.all", but "exifProperties." would give "exifProperties..all".
inline constexpr const char* WZPropertyAllSuffix = ".all";
// WZPropertyAnyProperty, "properties.any", ends in this suffix too, so code that treats it
// specially has to compare the whole text before testing for the suffix.
inline constexpr const char* WZPropertyAnySuffix = ".any";
// Has no dot, so it is neither a path of group and key nor a suffix; compare it as a whole word.
inline constexpr const char* WZPropertyNone = "none";
// The word of WZPropertyAnySuffix without its dot. The two do not compare equal; dropping the
// first character of ".any" gives this text.
inline constexpr const char* WZPropertyConjunctionAny = "any";
// Relates to WZPropertyAllSuffix in the same way.
inline constexpr const char* WZPropertyConjunctionAll = "all";

// --- Column and record names of the property tables.

inline constexpr const char* WZPropertyPropertyKey = "propertyKey";
// A second name for the column above. As both hold one text, using both in a column list or as
// dictionary keys names the same entry twice.
inline constexpr const char* WZPropertyKey = "propertyKey";
inline constexpr const char* WZPropertyPropertyType = "propertyType";
// Another alias, of WZPropertyPropertyType. Its "Key" ending does not follow the path-and-key
// pattern of the groups: the text is a column name, not a property's key.
inline constexpr const char* WZPropertyTypeKey = "propertyType";
inline constexpr const char* WZPropertyVersionId = "versionId";
inline constexpr const char* WZPropertyStringId = "stringId";
// Name and text differ here. WZPropertyNumericValueKey sounds alike but holds
// "propertySpecificNumber", so swapping the two addresses another name.
inline constexpr const char* WZPropertyNumberValue = "numberProperty";
// The same care applies to strings: this is "stringProperty", while WZPropertyStringValueKey is
// "propertySpecificString".
inline constexpr const char* WZPropertyStringValue = "stringProperty";
inline constexpr const char* WZPropertyValueTypeKey = "valueType";
inline constexpr const char* WZPropertyStringValueKey = "propertySpecificString";
inline constexpr const char* WZPropertyNumericValueKey = "propertySpecificNumber";
inline constexpr const char* WZPropertyListPlistKey = "plist";
inline constexpr const char* WZPropertyImageAdjustments = "WZImageAdjustments";
inline constexpr const char* WZPropertySetTableName = "WZPropertySet";

// --- Separators and formats.

inline constexpr const char* WZDashSeparator = "-";
// EXIF date texts use colons in the date as well as in the time, so cutting "2009:07:04 12:30:00"
// at this alone gives five pieces, the third being "04 12".
inline constexpr const char* WZColonSeparator = ":";
// Such a date text has one blank, between date and time; cutting there first keeps the two apart.
inline constexpr const char* WZWhitespaceSeparator = " ";
// The character that parts group and key. No key in this file contains a dot, so the first dot of
// a single key path ends its group; a new key has to keep to that.
inline constexpr const char* WZDotSeparator = ".";
// Cutting "a, b" at this leaves a blank in front of the second piece, " b".
inline constexpr const char* WZCommaSeparator = ",";
// Takes the blank along, but does not match at all in "a,b", so joining and splitting have to use
// the same constant.
inline constexpr const char* WZCommaSpaceSeparator = ", ";
inline constexpr const char* WZEmptyStringSeparator = "";
// The calendar format of EXIF date texts.
inline constexpr const char* WZDateCalendarFormat = "%Y:%m:%d %H:%M:%S";

// The key under which a version's place hierarchy keeps the place its checkedPlace answers.
inline constexpr const char* kPlaceTypeKey = "kPlaceType";

#undef QZN_PROPERTY_PATH_AND_KEY
#undef QZN_EXIF_PREFIX
#undef QZN_IPTC_PREFIX
#undef QZN_BASIC_PREFIX
#undef QZN_BADGES_PREFIX
#undef QZN_CUSTOM_INFO_PREFIX
#undef QZN_ADJUSTMENT_PREFIX
#undef QZN_STATISTICS_PREFIX

}  // namespace QZN
