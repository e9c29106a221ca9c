/*
 * Works out which value type a key path carries: its first component is matched against the known
 * groups and, for EXIF, the second against a table the constructor fills. Answers are kept in a
 * class-wide map that the constructor also creates, so a manager must exist before a path is asked
 * for. Beside this, the code renames old IPTC keys, keeps localized orientation labels, and cuts
 * texts or rounds numbers to a given count of fraction digits.
 */
#include "library/model/WZPropertyMgr.h"

#include <algorithm>
#include <mutex>

#include "library/model/WZPropertyKeys.h"
#include "library/model/WZStrings.h"
#include "platform/Locks.h"
#include "platform/Text.h"

namespace QZN {

using platform::Decimal;
using platform::Ref;
using platform::Value;

namespace {

// The class-wide cache of key path to value type; it only grows.
struct KeyPathTypes {
  platform::SpinLock lock;
  std::unordered_map<std::string, int32_t> types;
};

// Null until initialize() has run; valueTypeForKeyPath dereferences it unchecked and relies on the
// constructor having made it.
KeyPathTypes* gKeyPathTypes = nullptr;
std::once_flag gInitializeOnce;

// The EXIF keys by value type.
struct ExifTypeGroup {
  int32_t type;
  std::vector<const char*> keys;
};

const std::vector<ExifTypeGroup>& exifTypeGroups() {
  // List a key in one group only: the constructor inserts with emplace, which keeps the first
  // entry, so a repeat in a later group would have no effect.
  static const std::vector<ExifTypeGroup> groups = {
      {2, {"ImageDate"}},
      {3,
       {"Artist",
        "CameraSerialNumber",
        "ColorModel",
        "Copyright",
        "ExifVersion",
        "Firmware",
        "FlashPixVersion",
        "GPSVersion",
        "ImageDescription",
        "LensModel",
        "Make",
        "MapDatum",
        "Model",
        "NikonFlashSet",
        "NikonFlashSetting",
        "NikonFocusMode",
        "NikonImageSharpening",
        "NikonQuality",
        "NikonSharpenMode",
        "NikonWhiteBalanceMode",
        "OwnerName",
        "ProfileName",
        "Software",
        "UserComment"}},
      {4,
       {"Altitude",
        "AltitudeRef",
        "CaptureDayOfMonth",
        "CaptureDayOfWeek",
        "CaptureHourOfDay",
        "CaptureMinuteOfHour",
        "CaptureMonthOfYear",
        "CaptureSecondOfMinute",
        "CaptureYear",
        "Contrast",
        "Depth",
        "DNGBackwardVersion",
        "DNGVersion",
        "ExposureMode",
        "ExposureProgram",
        "Flash",
        "FocalLenIn35mmFilm",
        "FocusMode",
        "ISOSpeedRating",
        "LensMaxMM",
        "LensMinMM",
        "LightSource",
        "MeteringMode",
        "MovieDuration",
        "PixelHeight",
        "PixelWidth",
        "Saturation",
        "SceneCaptureType",
        "Sharpness",
        "ShootingMode",
        "SubsecondTime",
        "WhiteBalance",
        "WhiteBalanceIndex"}},
      {5, {"ColorSpace"}},
      {6, {"DataRate", "FocalLength", "FPS"}},
      {7, {"ApertureValue", "BrightnessValue", "FocusDistance", "MaxApertureValue", "SubjectDistance"}},
      {8, {"ExposureBiasValue", "FlashExposureComp", "Latitude", "Longitude", "MeasuredEV", "ShutterSpeed"}},
  };
  return groups;
}

// Old IPTC key names and their current ones, in the order they are tried.
constexpr std::pair<const char*, const char*> kIptcRenames[] = {
    {"Caption", WZPropertyIptcCaptionKey},
    {"RecordEditStatus", WZPropertyIptcEditStatusKey},
    {"ContentLocCode", WZPropertyIptcContentLocationCodeKey},
    {"ContentLocName", WZPropertyIptcContentLocationNameKey},
    {"CountryCode", WZPropertyIptcPrimaryLocationCodeKey},
    {"ObjectAttributeRef", WZPropertyIptcObjectAttributeReferenceKey},
    {"ObjectTypeRef", WZPropertyIptcObjectTypeReferenceKey},
    {"SubjectRef", WZPropertyIptcSubjectReferenceKey},
    {"Sublocation", WZPropertyIptcSubLocationKey},
};

std::string decomposedLabel(const char* key) { return platform::Text::decomposed(WZStrings::localizedString(key)); }

}  // namespace

WZPropertyMgr::WZPropertyMgr() {
  initialize();
  for (const ExifTypeGroup& group : exifTypeGroups())
    for (const char* key : group.keys) m_exifValueTypes.emplace(key, group.type);
}

void WZPropertyMgr::initialize() {
  // Every constructor call comes through here; call_once keeps a later manager from replacing the
  // map that others already use.
  std::call_once(gInitializeOnce, [] {
    gKeyPathTypes = new KeyPathTypes;  // lives as long as the process
    gKeyPathTypes->types.reserve(500);
  });
}

const Ref<WZPropertyMgr>& WZPropertyMgr::sharedInstance() {
  // The Ref itself is on the heap and never deleted, so the manager still exists for code that
  // runs during static destruction at exit.
  static const Ref<WZPropertyMgr>* shared = new Ref<WZPropertyMgr>(platform::makeRef<WZPropertyMgr>());
  return *shared;
}

std::vector<std::string> WZPropertyMgr::exifDateKeyPaths() const {
  return {WZPropertyExifImageDate,         WZPropertyExifCaptureYear,      WZPropertyExifCaptureMonthOfYear,
          WZPropertyExifCaptureDayOfMonth, WZPropertyExifCaptureDayOfWeek, WZPropertyExifCaptureHourOfDay};
}

int32_t WZPropertyMgr::valueTypeForKeyPath(std::string_view keyPath) const {
  if (keyPath.empty()) return 0;
  const std::string path(keyPath);
  {
    // Held for the lookup alone and taken again for the insert, because threads waiting on a spin
    // lock burn processor time while the type is worked out.
    std::lock_guard g(gKeyPathTypes->lock);
    auto it = gKeyPathTypes->types.find(path);
    if (it != gKeyPathTypes->types.end()) return it->second;
  }
  // Without a dot, find gives npos and substr returns the entire path, so a bare group name is
  // classified like a path inside that group. EXIF is the exception, as it needs a second
  // component.
  const size_t dot = keyPath.find(*WZDotSeparator);
  const std::string_view group = keyPath.substr(0, dot);
  int32_t type = 0;
  if (group == WZPropertyIptc || group == WZPropertyCustomInfo || group == WZPropertyAdjustment ||
      group == WZPropertyPlaces) {
    type = 3;
  } else if (group == WZPropertyStatistic) {
    type = 4;
  } else if (group == WZPropertyExif) {
    if (dot != std::string_view::npos) {
      std::string_view rest = keyPath.substr(dot + 1);
      // Just the component after the group counts, so "exifProperties.Flash.x" looks up "Flash"
      // and gives 4. An unlisted key leaves the type at 0.
      auto it = m_exifValueTypes.find(std::string(rest.substr(0, rest.find(*WZDotSeparator))));
      if (it != m_exifValueTypes.end() && it->second <= 9) type = it->second;
    }
  } else if (keyPath == WZPropertyAlbumName) {
    // The two album properties are matched by the entire path and not by a group, so a longer path
    // does not match them.
    type = 3;
  } else if (keyPath == WZPropertyAlbumModelId) {
    type = 4;
  }
  std::lock_guard g(gKeyPathTypes->lock);
  // Type 0 is stored too, so an unknown path is not classified again. If another thread stored the
  // path meanwhile, emplace leaves that entry alone.
  gKeyPathTypes->types.emplace(path, type);
  return type;
}

const std::string& WZPropertyMgr::orientationPortrait() {
  static const std::string label = decomposedLabel("orientationPortrait");
  return label;
}

const std::string& WZPropertyMgr::orientationLandscape() {
  static const std::string label = decomposedLabel("orientationLandscape");
  return label;
}

const std::string& WZPropertyMgr::orientationSquare() {
  static const std::string label = decomposedLabel("orientationSquare");
  return label;
}

std::string WZPropertyMgr::convertKeyToNewIPTCKey(const std::string& key) {
  for (const auto& [oldKey, newKey] : kIptcRenames)
    if (key == oldKey) return newKey;
  return key;
}

std::optional<Decimal> WZPropertyMgr::fixedPrecisionNumberForNumberPrecision(const Value& number, uint32_t precision) {
  if (const std::string* text = number.textIf()) {
    // Cut, never rounded: the whole part, and of the fraction its first `precision`
    // characters; anything after a second "." is dropped.
    const size_t dot = text->find(*WZDotSeparator);
    if (dot == std::string::npos) return Decimal::fromString(*text);
    std::string rest = text->substr(dot + 1);
    // With precision 2, "12.3456.7" leaves "3456.7" here; its dot is at 4, the smaller of 4 and 2
    // is 2, and the text parsed is "12.34". With no second dot, find gives npos and the precision
    // decides.
    rest = rest.substr(0, std::min<size_t>(rest.find(*WZDotSeparator), precision));
    return Decimal::fromString(text->substr(0, dot) + WZDotSeparator + rest);
  }
  std::optional<Decimal> decimal = Decimal::fromValue(number);
  if (!decimal) return std::nullopt;
  return decimal->rounded(decimalRounderForPrecision(precision));
}

Decimal::Rounding WZPropertyMgr::decimalRounderForPrecision(uint32_t precision) {
  // The clamp comes before the cast, so a precision of 40000 becomes 32767 and not a negative
  // scale.
  return {Decimal::RoundingMode::Up, static_cast<int16_t>(std::min<uint32_t>(precision, INT16_MAX))};
}

QUILLAN_DEFINE_CLASS(WZPropertyMgr, platform::Object, nullptr, nullptr)

}  // namespace QZN
