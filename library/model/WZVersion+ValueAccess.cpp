// The version's value access: key paths of the property groups, the sort descriptors of the
// version sort keys, the display texts of sizes, orientations, aspect ratios and colour
// labels, and the zones of image dates shared by name.
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

#include "library/model/String+VantilsFix.h"
#include "library/model/WZImageProxyState.h"
#include "library/model/WZNullAtEndSortDescriptor.h"
#include "library/model/WZPropertyKeys.h"
#include "library/model/WZPropertyMgr.h"
#include "library/model/WZSearchableProperty.h"
#include "library/model/WZStrings.h"
#include "library/model/WZVersion.h"
#include "platform/KeyValue.h"
#include "platform/Locale.h"
#include "platform/Locks.h"
#include "platform/Log.h"
#include "platform/TextFormat.h"
#include "platform/UserDefaults.h"
#include "platform/ValueTransformer.h"

namespace QZN {

using platform::Ref;
using platform::SortDescriptor;
using platform::TimeZone;
using platform::Value;

// ----- time zones -----------------------------------------------------------------------

Ref<TimeZone> WZVersion::timeZoneForName(const Value& name) {
  const std::string* text = name.textIf();
  if (!text) return nullptr;
  // Looked up and filled under one lock, so each name makes one zone (nil: unknown). Kept for
  // the life of the process.
  static std::mutex lock;
  // The map is allocated and not deleted, so no destructor runs at process exit while another
  // thread may still be asking for a zone.
  static auto* zones = new std::map<std::string, Ref<TimeZone>, std::less<>>;
  std::lock_guard<std::mutex> g(lock);
  auto it = zones->find(*text);
  // The result is stored even when it is nil, so an unknown name costs one lookup and is answered
  // from the map afterwards.
  if (it == zones->end()) it = zones->emplace(*text, TimeZone::named(*text)).first;
  return it->second;
}

// ----- key paths ------------------------------------------------------------------------

Value WZVersion::valueForKeyPath(const std::string& keyPath) {
  // The type starts at 0 and still being 0 after the conversion means the path belongs to none of
  // the property groups. Such a path goes to the general key-path lookup on this object; the
  // others are answered by valueForKeyType with the key the conversion gave back.
  int32_t type = 0;
  Value key = WZSearchableProperty::convertKeyPathToKeyAndType(keyPath, &type);
  if (type == 0) return platform::valueForKeyPathByKeys(Value(Ref<WZVersion>(this)), keyPath);
  return valueForKeyType(key.stringValue(), type);
}

namespace {

Value numberOrNil(const Value& v) { return v; }

// A group whose dictionary could not be had arrives here as a null reference and reads as nil, so
// callers can pass the getter's result straight in.
Value fromCache(const Ref<WZVersion::PropertyCache>& cache, const std::string& key) {
  return cache ? cache->objectForKey(Value(key)) : Value();
}

// The IPTC date keys and their time keys ("" for none).
const char* iptcTimeKeyFor(const std::string& key, bool* isDate) {
  // The pointers returned from this table are to string literals and stay valid after the call.
  // ReferenceDate has no partner, so its time can come just from its own text.
  static const std::pair<const char*, const char*> kDates[] = {{"DateCreated", "TimeCreated"},
                                                               {"DigitalCreationDate", "DigitalCreationTime"},
                                                               {"ExpirationDate", "ExpirationTime"},
                                                               {"ReleaseDate", "ReleaseTime"},
                                                               {"ReferenceDate", ""}};
  for (const auto& [date, time] : kDates) {
    if (key == date) {
      *isDate = true;
      return time;
    }
  }
  *isDate = false;
  return "";
}

// Takes the text by value and edits that copy; std::remove moves the kept characters forward and
// erase cuts off the leftover end.
std::string without(std::string text, char c) {
  text.erase(std::remove(text.begin(), text.end(), c), text.end());
  return text;
}

}  // namespace

// Answers one key of one property group. The type number picks the source: 5 basic, 3 EXIF, 4
// IPTC, 7 custom, 8 adjustments, 9 statistics, 10 places. Any other number gives nil. The basic
// group is answered key by key from the individual getters, while the rest read mostly from the
// group's dictionary.
Value WZVersion::valueForKeyType(const std::string& key, int32_t type) {
  switch (type) {
    case 5: {
      if (key == "MainRating") return mainRatingAsNumber();
      if (key == "VersionName") return name();
      // This size comes from the processed width and height, whereas PixelSize below uses the
      // master's stored ones, so the two can differ for one version. Audio has no picture, so the
      // size, orientation and aspect keys give nil for it.
      if (key == "ProcessedPixelSize") return isAudio() ? Value() : Value(formattedPixelSize(masterSizeWithGeometry()));
      if (key == "PixelSize") return isAudio() ? Value() : Value(formattedPixelSize(masterSize()));
      if (key == "Orientation") return isAudio() ? Value() : Value(orientationStringForSize(masterSizeWithGeometry()));
      if (key == "AspectRatio")
        return isAudio() ? Value() : Value(formattedAspectRatioForSize(masterSizeWithGeometry()));
      if (key == "FileName") return fileName();
      if (key == "MasterLocation") return masterLocation();
      if (key == "ProjectName") return projectDisplayName();
      if (key == "FileSize") return fileSize();
      if (key == "ImportGroup") return importGroupName();
      if (key == "ColorLabel") return colorLabelIndex();
      if (key == "Flagged") return Value(isFlagged());
      if (key == "LastModifiedDate") {
        std::optional<platform::Date> d = lastModifiedDate();
        return d ? Value(*d) : Value();
      }
      // A basic key without a branch above is logged and reads as nil; a new basic key therefore
      // needs its own branch here.
      platform::consoleLog(
          "Warning: Basic properties should have special case handling in valueForKey: to avoid constructing full "
          "basicProperties dictionary - missing Basic key: " +
          key);
      return Value();
    }
    case 3: {
      if (key == "ImageDate") {
        std::optional<platform::Date> d = imageDate();
        return d ? Value(*d) : Value();
      }
      if (key == "WhiteBalance") return whiteBalance();
      if (key == "Latitude") return exifLatitude();
      if (key == "Longitude") return exifLongitude();
      // This test has to come before the dictionary lookup, or an audio version would report
      // whatever width and height its EXIF data holds.
      if ((key == "PixelWidth" || key == "PixelHeight") && isAudio()) return Value();
      Ref<PropertyCache> exif = exifProperties();
      Value value = fromCache(exif, key);
      if (key == "Altitude") {
        Value ref = fromCache(exif, "AltitudeRef");
        // Both tests are needed because the integer reading may drop a fraction: a reference of
        // 1.5 could pass the first but fails the second. Taking the absolute value first means
        // that 12 and -12 both come out as -12.
        if (ref.isNumber() && ref.longLongValue() == 1 && ref.doubleValue() == 1.0)
          return Value(-std::fabs(value.doubleValue()));  // below sea level
      }
      return numberOrNil(value);
    }
    case 4: {
      Value value;
      // Keywords are built from the version's keyword names, not read from the IPTC dictionary
      // like the other keys of this group.
      if (key == "Keywords") {
        value = joinedWithCommaSpace(keywordNames());
      } else {
        value = fromCache(iptcProperties(), key);
      }
      if (value.isNil()) return Value();
      bool isDate = false;
      // Date keys are brought to one form by joining date and time, parsing them and writing them
      // out again. For example, DateCreated "2011-05-07" with TimeCreated "10:20:30" is handed to
      // the transformer as "20110507T102030". Keys that are not dates leave unchanged on the next
      // line.
      const char* timeKey = iptcTimeKeyFor(key, &isDate);
      if (!isDate) return value;
      Ref<platform::ValueTransformer> transformer = platform::ValueTransformer::valueTransformerForName("StringToDate");
      if (!transformer) return value;
      std::string text = value.stringValue();
      size_t t = text.find('T');
      // Without a "T" the position is npos and substr takes the whole text, so a bare date needs
      // no special case.
      std::string datePart = without(text.substr(0, t), '-');
      Value time = *timeKey ? fromCache(iptcProperties(), timeKey) : Value();
      // The partner field wins; the part after the date's own "T" is used when that field gave
      // nil. "2011-05-07T08:00:00" with no TimeCreated thus still keeps its time.
      if (time.isNil() && t != std::string::npos) time = Value(text.substr(t + 1));
      // A missing time is left out, so the transformer sees only the date and a "T".
      std::string timePart = time.isText() ? without(time.text(), ':') : time.isNil() ? "" : time.stringValue();
      Value forward = transformer->transformedValue(Value(datePart + "T" + timePart));
      // Text the transformer cannot parse is returned as it was stored, so an oddly written date
      // stays visible instead of vanishing.
      if (forward.isNil()) return value;
      return transformer->reverseTransformedValue(forward);
    }
    case 7:
      return fromCache(customProperties(), key);
    case 8:
      return fromCache(adjustmentProperties(), key);
    case 9:
      return fromCache(statistics(), key);
    case 10: {
      Value places = placesProperties();
      // The places value is indexed after checking that it is a dictionary; anything else, nil
      // included, gives nil.
      return places.isDictionary() ? places[Value(key)] : Value();
    }
    default:
      return Value();
  }
}

// Passes the key on to the image-proxy state. Getting that state may read the database, since
// imageProxyState fetches it when none is attached yet. A version without one gives nil.
Value WZVersion::valueForUndefinedKey(const std::string& key) {
  Ref<WZImageProxyState> state = imageProxyState();
  return state ? platform::valueForKey(Value(state), key) : Value();
}

// ----- sort descriptors -----------------------------------------------------------------

namespace {

Ref<SortDescriptor> plain(const std::string& key, bool ascending) {
  return platform::makeRef<SortDescriptor>(key, ascending, "compare");
}
Ref<SortDescriptor> numeric(const std::string& key, bool ascending) {
  return platform::makeRef<SortDescriptor>(key, ascending, "caseInsensitiveNumericCompare");
}
Ref<SortDescriptor> localized(const std::string& key, bool ascending) {
  return platform::makeRef<SortDescriptor>(key, ascending, "localizedCaseInsensitiveCompare");
}
Ref<SortDescriptor> nullLast(const std::string& key, bool ascending, const char* selector) {
  return platform::makeRef<WZNullAtEndSortDescriptor>(key, ascending, selector);
}

// Registers the numeric text comparison the descriptors name; texts by their digit runs,
// other pairs by the platform's order of values (nil first, then by kind), so every pair
// is ordered one consistent way.
void registerNumericComparison() {
  // The comparison has to be registered before a descriptor made by numeric() is used, because
  // descriptors refer to it by name. sortDescriptorsForKeyPathAscending calls this first, and the
  // once flag makes later calls do nothing.
  static std::once_flag once;
  std::call_once(once, [] {
    SortDescriptor::registerComparison("caseInsensitiveNumericCompare", [](const Value& a, const Value& b) {
      return a.isText() && b.isText() ? caseInsensitiveNumericCompare(a.text(), b.text()) : a.compare(b);
    });
  });
}

}  // namespace

// Turns a sort key path into a list of descriptors: the main key or keys first, then tie-breakers
// ending in the model id, so that two records with equal keys still have a fixed order. The same
// direction is given to the whole list, so a descending sort turns the ties round as well.
std::vector<Ref<SortDescriptor>> WZVersion::sortDescriptorsForKeyPathAscending(const Value& keyPathValue, bool asc) {
  registerNumericComparison();
  std::string path;
  if (keyPathValue.isText()) {
    path = keyPathValue.text();
  } else {
    platform::consoleLog("Warning: No sort keyPath provided to sortDescriptorsForKeyPath - using ImageDate");
    path = "exifProperties.ImageDate";
  }
  std::vector<Ref<SortDescriptor>> d;
  // Appends to whatever the list holds. Call it after assigning to d, since an assignment replaces
  // the contents and would drop the tie-breakers.
  auto tail = [&] {
    d.push_back(plain("imageDate", asc));
    d.push_back(plain("modelIdAsNumber", asc));
  };
  // Paths with this prefix sort by project date first and by the part after the "&" within one
  // project date.
  const std::string projectDate = "basicProperties.projectDate&";
  if (path == "exifProperties.ImageDate") {
    // The image date is already the main key here, so the shared tail is not used; the name goes
    // between the date and the model id.
    d = {plain("imageDate", asc), numeric("name", asc), plain("modelIdAsNumber", asc)};
  } else if (path == "basicProperties.MainRating") {
    d = {plain("mainRating", asc)};
    tail();
  } else if (path == "basicProperties.FileName") {
    d = {numeric("fileName", asc)};
    tail();
  } else if (path == "basicProperties.VersionName") {
    d = {numeric("name", asc)};
    tail();
  } else if (path == "basicProperties.ImportGroup") {
    d = {localized("master.importGroupName", asc)};
    tail();
  } else if (path == "basicProperties.CreateDate") {
    d = {plain("master.createDate", asc)};
    tail();
  } else if (path == projectDate + "exifProperties.ImageDate") {
    d = {plain("projectDate", asc), plain("imageDate", asc), numeric("name", asc), plain("modelIdAsNumber", asc)};
  } else if (path == projectDate + "basicProperties.CreateDate") {
    d = {plain("projectDate", asc), plain("master.createDate", asc)};
    tail();
  } else if (path == projectDate + "iptcProperties.Keywords") {
    d = {plain("projectDate", asc), nullLast("keywordNamesAsString", asc, "localizedCaseInsensitiveCompare")};
    tail();
  } else if (path == projectDate + "basicProperties.VersionName") {
    d = {plain("projectDate", asc), numeric("name", asc)};
    tail();
  } else if (path == projectDate + "basicProperties.MainRating") {
    d = {plain("projectDate", asc), plain("mainRating", asc)};
    tail();
  } else if (path == "allBadges") {
    for (const char* k :
         {"keywords.@count", "hasEnabledAdjustments", "isExternallyEditable", "isMissing", "isNotEditable"})
      d.push_back(plain(k, asc));
    tail();
  } else if (path == "iptcProperties.Keywords") {
    d = {nullLast("keywordNamesAsString", asc, "localizedCaseInsensitiveCompare")};
    tail();
  } else if (path == "basicProperties.ProcessedPixelSize") {
    // Sorts by the numbers behind the size, width before height, not by the display text, in which
    // "10000" would come before "4000".
    d = {nullLast("processedWidth", asc, "compare"), nullLast("processedHeight", asc, "compare")};
    tail();
  } else if (path == "basicProperties.MasterLocation" || path == "basicProperties.ProjectName") {
    d = {numeric(path, asc)};
    tail();
  } else if (path == "basicProperties.ColorLabel") {
    d = {plain(path, asc)};
    tail();
  } else {
    // Paths without a branch above depend on the property manager: value type 3 is compared as
    // text with digit runs read as numbers, other types by plain value order.
    bool text = WZPropertyMgr::sharedInstance()->valueTypeForKeyPath(path) == 3;
    d = {nullLast(path, asc, text ? "caseInsensitiveNumericCompare" : "compare")};
    tail();
  }
  return d;
}

std::optional<std::vector<Ref<WZVersion>>> WZVersion::sortVersionsByKeyPathAscending(
    const std::vector<Ref<WZVersion>>& versions, const Value& keyPath, bool ascending) {
  // An empty input gives nullopt, not an empty list, so callers have to test the result before
  // using it.
  if (versions.empty()) return std::nullopt;
  return SortDescriptor::sortedArrayUsingDescriptors(versions, sortDescriptorsForKeyPathAscending(keyPath, ascending));
}

// ----- display texts --------------------------------------------------------------------

namespace {

// A localized format, or the built-in text when the table has none.
std::string formatText(const char* key, const char* builtIn) {
  // A lookup that finds nothing hands back the key itself, so getting the key back is how a miss
  // is recognised.
  std::string text = WZStrings::localizedString(key);
  return text == key ? builtIn : text;
}

// The user's decimal separator, read once for the process, and a test's replacement.
struct DecimalSeparator {
  const std::string locale = platform::Locale::current(platform::Locale::Category::Numeric).decimalSeparator();
  platform::Mutex lock;
  std::optional<std::string> replacement GUARDED_BY(lock);
};

DecimalSeparator& decimalSeparator() {
  static DecimalSeparator* d = new DecimalSeparator;
  return *d;
}

// Returns a copy made under the lock, so the caller can format without holding it and a
// replacement set meanwhile cannot change the text in use.
std::string currentDecimalSeparator() {
  DecimalSeparator& d = decimalSeparator();
  platform::MutexLock g(d.lock);
  return d.replacement ? *d.replacement : d.locale;
}

}  // namespace

// Passing nullopt goes back to the locale's separator. An empty string counts as a replacement and
// makes formattedPixelSize leave the points as they are.
void WZVersion::setDecimalSeparatorForTesting(std::optional<std::string> separator) {
  DecimalSeparator& d = decimalSeparator();
  platform::MutexLock g(d.lock);
  d.replacement = std::move(separator);
}

// With the built-in format, 4000 by 3000 is 12000000 pixels and reads "4000 × 3000 (12.0 MP)";
// under a decimal comma the last part becomes "12,0 MP".
std::string WZVersion::formattedPixelSize(ZXSize size) {
  // The format is looked up once.
  static const std::string* format =
      new std::string(formatText("pixelSizeFormatWithMegapixels", "%.0f \xC3\x97 %.0f (%.1f MP)"));
  const std::string separatorText = currentDecimalSeparator();
  const std::string* separator = &separatorText;
  double megapixels = static_cast<double>(size.width * size.height) / 1000000.0;
  std::string text = platform::TextFormat::format(
      *format, {Value(static_cast<double>(size.width)), Value(static_cast<double>(size.height)), Value(megapixels)});
  if (*separator != "." && !separator->empty()) {
    std::string out;
    // A separator can be longer than one byte in UTF-8, so a new string is built instead of
    // overwriting characters in place.
    for (char c : text) out += c == '.' ? *separator : std::string(1, c);
    text = out;
  }
  return text;
}

// A ratio of exactly 1 counts as square, and so does NaN, because it fails both comparisons.
std::string WZVersion::orientationStringForSize(ZXSize size) {
  double ratio = ZXSizeAspectRatio(size);
  if (ratio > 1) return WZPropertyMgr::orientationLandscape();
  if (ratio < 1) return WZPropertyMgr::orientationPortrait();
  return WZPropertyMgr::orientationSquare();
}

std::string WZVersion::formattedAspectRatioForSize(ZXSize size) {
  double ratio = ZXSizeAspectRatio(size);
  // Written as a negated test so that NaN is caught together with zero and negative ratios.
  if (!(ratio > 0)) return "1:1";
  uint64_t a = 0, b = 0;
  AspectRatioToWholeLengths(ratio, &a, &b);
  return std::to_string(a) + ":" + std::to_string(b);
}

// Finds a pair of whole numbers for a ratio. The work is done on the ratio of longer to shorter
// side, and the pair is turned round at the end for upright shapes: 1.5 gives 3 and 2, while
// 0.6667 becomes about 1.49993, matches the same entry and gives 2 and 3.
void AspectRatioToWholeLengths(double ratio, uint64_t* first, uint64_t* second) {
  uint64_t a = 100, b = 100;
  if (ratio > 0) {
    bool wide = ratio >= 1;
    double q = wide ? ratio : 1 / ratio;
    // The closest two entries, 1.375 and 1.4, lie 0.025 apart, more than twice the tolerance of
    // 0.01, so a ratio can match one entry at most. A new entry nearer than 0.02 to another would
    // make the order of the table matter.
    static const struct {
      double value;
      uint64_t longer, shorter;
    } kFixed[] = {{1.0, 1, 1}, {1.3333, 4, 3}, {1.25, 5, 4}, {1.4, 7, 5}, {1.5, 3, 2}, {1.7777, 16, 9}, {1.375, 11, 8}};
    uint64_t longer = 0, shorter = 100;
    bool matched = false;
    for (const auto& f : kFixed) {
      if (std::fabs(q - f.value) < 0.01) {
        longer = f.longer;
        shorter = f.shorter;
        matched = true;
        break;
      }
    }
    // Other ratios are given against 100 and the pair is not reduced: for 2.0 the longer side is
    // made from 200 and the shorter stays 100.
    if (!matched) longer = ZXPixelsFromStored(q * 100);
    a = wide ? longer : shorter;
    b = wide ? shorter : longer;
  } else {
    // For a ratio that is not positive the first length stays 100. formattedAspectRatioForSize
    // does not come here, as it answers "1:1" beforehand.
    b = ZXPixelsFromStored(std::fabs(ratio) * 100);
  }
  // Either output pointer may be null when the caller wants just one side.
  if (first) *first = a;
  if (second) *second = b;
}

// Gives the label's name: one the user has stored under "LabelName" plus the index, otherwise the
// localized one. A negative index means no label and gives nil. The lock is let go during those
// lookups, so two threads may both work out the same name.
Value WZVersion::colorLabelName() const {
  int32_t index = colorLabelIndex().intValue();
  if (index < 0) return Value();
  // Made once and kept for the process; filled under its lock.
  static platform::Mutex* lock = new platform::Mutex;
  static auto* names = new std::map<int32_t, std::string>;
  {
    platform::MutexLock g(*lock);
    auto it = names->find(index);
    if (it != names->end()) return Value(it->second);
  }
  std::string key = "LabelName" + std::to_string(index);
  std::optional<std::string> stored = platform::UserDefaults::standardUserDefaults().stringForKey(key);
  std::string name = stored ? *stored : WZStrings::localizedString(key);
  // The key coming back from the string table means it has no such entry. A stored name is exempt,
  // so a user's label that happens to equal the key is kept.
  if (!stored && name == key) name.clear();
  // Empty names are not put in the map, so an index without a name is looked up again on the next
  // call.
  if (name.empty()) return Value();
  platform::MutexLock g(*lock);
  // If another thread has filled the entry since the first check, emplace leaves that one in
  // place.
  names->emplace(index, name);
  return Value(name);
}

}  // namespace QZN
