/*
 * Turns searchable-property key paths into a numeric property type plus a key, and back, and
 * prepares values for storage as number or text. The first component of a path is looked up among
 * the group names, the last is interned, and the results stay in dictionaries that live as long as
 * the process. Value types are a fixed choice per property type, or come from WZPropertyMgr for
 * types 3, 5 and 8. Separately, unique strings that no row of the three property tables names are
 * deleted.
 */
#include "library/model/WZSearchableProperty.h"

#include <array>
#include <mutex>

#include "library/database/WZDatabase.h"
#include "library/entities/WZUniqueStringEntity.h"
#include "library/model/WZPropertyKeys.h"
#include "library/model/WZPropertyMgr.h"
#include "platform/Decimal.h"
#include "platform/Text.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKeyPathSplitter.h"
#include "sql/VxLockedDictionary.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::VxKeyPathSplitter;
using JVMB_QUILLA::VxLockedDictionary;
using platform::makeRef;
using platform::Ref;
using platform::Value;

namespace {

using TextCache = VxLockedDictionary<std::string, Value>;

constexpr int32_t kFirstType = 2;
// There is one key-path cache per type, at index type minus 2, so these bounds, the nine
// capacities and stringFromPropertyType must change together.
constexpr int32_t kLastType = 10;

// The class-side caches, made together once.
struct Caches {
  // Key path to its property type (a number).
  Ref<TextCache> types = TextCache::dictionaryWithCapacity(300);
  // Key to the one shared key text.
  Ref<TextCache> keys = TextCache::dictionaryWithCapacity(300);
  // Per property type 2 to 10: key to its key path.
  std::array<Ref<TextCache>, kLastType - kFirstType + 1> keyPaths;
  // Guards the insertions into keyPaths.
  std::mutex keyPathsLock;
  VxKeyPathSplitter splitter;

  Caches() {
    constexpr size_t kCapacities[] = {10, 200, 200, 50, 10, 20, 10, 30, 10};
    for (size_t i = 0; i < keyPaths.size(); ++i) keyPaths[i] = TextCache::dictionaryWithCapacity(kCapacities[i]);
  }
};

Caches& caches() {
  static Caches* c = new Caches;  // lives as long as the process
  return *c;
}

constexpr const char* kBasicPropertyKeys[] = {
    WZPropertyAspectRatioKey, WZPropertyFileNameKey,           WZPropertyFileSizeKey,    WZPropertyMasterLocationKey,
    WZPropertyProjectNameKey, WZPropertyMainRatingKey,         WZPropertyVersionNameKey, WZPropertyOrientationKey,
    WZPropertyPixelSizeKey,   WZPropertyProcessedPixelSizeKey, WZPropertyCustomLabelKey, WZPropertyLastModifiedDateKey,
};

// The value type of the property types 3 to 9 (0 for any other): the property manager's
// value type of the key path `keyPath()` answers for 3, 5 and 8.
template <class KeyPath>
int32_t valueTypeOfStoredType(int32_t propertyType, KeyPath keyPath) {
  switch (propertyType) {
    case 3:
    case 5:
    case 8:
      // The callable runs for these three types alone, so the others cost no path building or
      // cache lookup.
      return WZPropertyMgr::sharedInstance()->valueTypeForKeyPath(keyPath());
    case 4:
    case 7:
      return 3;
    case 6:
      return 9;
    case 9:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

Value WZSearchableProperty::convertKeyPathToKeyAndType(std::string_view keyPath, int32_t* type) {
  Caches& c = caches();
  const std::string path(keyPath);
  const Value cached = c.types->objectForKey(path);
  // A stored 0 marks a path already found to have no type, while an unseen path gives nil; the
  // known one is not split again.
  if (cached && cached.intValue() == 0) return Value();
  const std::optional<std::string> last = c.splitter.lastComponentForKeyPath(path);
  if (!last) {
    if (type) *type = 0;
    c.types->setObjectForKey(Value(0), path);
    return Value();
  }
  // Interned before the type is known, so the last component of a path with an unknown group
  // enters the key cache as well.
  const Value key = reusablePropertyKey(Value(*last));
  int32_t t = cached ? cached.intValue() : 0;
  if (!cached) {
    std::optional<std::string> first = c.splitter.firstComponentForKeyPath(path);
    t = first ? propertyTypeFromString(*first) : 0;
    c.types->setObjectForKey(Value(t), path);
  }
  if (type) *type = t;
  return t == 0 ? Value() : key;
}

Value WZSearchableProperty::keyPathForKeyPropertyType(const Value& key, int32_t propertyType) {
  // The range check protects both the array index below and the std::string made from
  // stringFromPropertyType, which returns null outside 2 to 10.
  if (!key.isText() || propertyType < kFirstType || propertyType > kLastType) return Value();
  Caches& c = caches();
  const Ref<TextCache>& cache = c.keyPaths[static_cast<size_t>(propertyType - kFirstType)];
  if (Value path = cache->objectForKey(key.text())) return path;
  // For key "Make" and type 3 the cache is the one at index 1 and the text is
  // "exifProperties.Make". It is built before the lock is taken, which keeps the locked part
  // short.
  Value built(std::string(stringFromPropertyType(propertyType)) + WZDotSeparator + key.text());
  std::lock_guard g(c.keyPathsLock);
  if (Value path = cache->objectForKey(key.text())) return path;
  cache->setObjectForKey(built, key.text());
  return built;
}

int32_t WZSearchableProperty::propertyTypeForKeyPath(std::string_view keyPath) {
  std::optional<std::string> first = prefixForKeyPath(keyPath);
  return first ? propertyTypeFromString(*first) : 0;
}

std::optional<std::string> WZSearchableProperty::prefixForKeyPath(std::string_view keyPath) {
  return caches().splitter.firstComponentForKeyPath(keyPath);
}

int32_t WZSearchableProperty::propertyValueTypeForKeyPath(std::string_view keyPath) {
  const int32_t type = propertyTypeForKeyPath(keyPath);
  // Types 0, 2 and 10 are settled here because valueTypeOfStoredType answers 0 for them. A tags
  // path thus gives 1, whereas propertyValueTypeFromKeyPropertyType gives 0 for type 2.
  if (type == 0 || type == 10) return 3;
  if (type == 2) return 1;
  return valueTypeOfStoredType(type, [&] { return std::string(keyPath); });
}

int32_t WZSearchableProperty::propertyValueTypeFromKeyPropertyType(const Value& key, int32_t propertyType) {
  return valueTypeOfStoredType(propertyType, [&] { return keyPathForKeyPropertyType(key, propertyType).text(); });
}

Value WZSearchableProperty::reusablePropertyKey(const Value& key) {
  if (!key.isText()) return key;
  Caches& c = caches();
  if (Value stored = c.keys->objectForKey(key.text())) return stored;
  c.keys->setObjectForKey(key, key.text());
  return key;
}

bool WZSearchableProperty::isBasicPropertyKey(std::string_view key) {
  for (const char* basic : kBasicPropertyKeys)
    if (key == basic) return true;
  return false;
}

Value WZSearchableProperty::numberPropertyForValueWithValueType(const Value& value, int32_t valueType) {
  if (value.isNil()) return Value();
  switch (valueType) {
    case 4:
    case 5:
    case 9:
      return value.isNumber() ? value : Value();
    case 6:
    case 7:
    case 8: {
      // This test comes before the rounding, so a DecimalNumber keeps all its digits, even beyond
      // the precision of its value type.
      if (value.objectAs<platform::DecimalNumber>()) return value;
      if (!value.isNumber()) return Value();
      // A plain number 2.8001 of value type 7 gets precision 3 and, as rounding goes up, becomes
      // 2.801.
      const uint32_t precision = valueType == 6 ? 2 : valueType == 7 ? 3 : 8;
      std::optional<platform::Decimal> fixed = WZPropertyMgr::fixedPrecisionNumberForNumberPrecision(value, precision);
      return fixed ? platform::DecimalNumber::value(*fixed) : Value();
    }
    case 2:
      // The value is not read for type 2: whatever it holds, the number is 0.
      return Value(0);
    default:
      return Value();
  }
}

std::optional<std::string> WZSearchableProperty::stringPropertyForValueWithValueType(const Value& value,
                                                                                     int32_t valueType) {
  // Other value types have no text form here; their numbers go through
  // numberPropertyForValueWithValueType.
  if (valueType != 3 || value.isNil()) return std::nullopt;
  return platform::Text::decomposed(value.isText() ? value.text() : value.stringValue());
}

const char* WZSearchableProperty::stringFromPropertyType(int32_t propertyType) {
  switch (propertyType) {
    case 2:
      return WZPropertyTags;
    case 3:
      return WZPropertyExif;
    case 4:
      return WZPropertyIptc;
    case 5:
      return WZPropertyBasic;
    case 6:
      return WZPropertyBadges;
    case 7:
      return WZPropertyCustomInfo;
    case 8:
      return WZPropertyAdjustment;
    case 9:
      return WZPropertyStatistic;
    case 10:
      return WZPropertyPlaces;
    default:
      return nullptr;
  }
}

int32_t WZSearchableProperty::propertyTypeFromString(std::string_view name) {
  // The alias "allBadges" is a name stringFromPropertyType does not return, so the loop could not
  // find it. Turning it into a type and back therefore gives "badges".
  if (name == WZPropertyAllBadges) return 6;
  for (int32_t type = kFirstType; type <= kLastType; ++type)
    if (name == stringFromPropertyType(type)) return type;
  return 0;
}

void WZSearchableProperty::deleteUnusedStringsForDatabase(WZDatabase* database) {
  if (!database) return;
  auto strings = platform::refCast<WZUniqueStringEntity>(database->uniqueStringEntity());
  Ref<JVMB_QUILLA::VxKDatabaseManager> properties = database->propertyDatabaseManager();
  if (!strings || !properties) return;
  // The strings' users must have written their rows before the unused ones are found.
  for (const Ref<JVMB_QUILLA::VxEntity>& entity :
       {Ref<JVMB_QUILLA::VxEntity>(strings), database->iptcPropertyEntity(), database->exifStringPropertyEntity(),
        database->otherPropertyEntity()})
    if (entity) entity->waitForOutstandingWrites();
  auto unused = platform::makeRef<JVMB_QUILLA::VxRidList>();
  // Each except takes away the ids one property table still uses. With unique strings 1, 2 and 3,
  // id 1 in WZOtherProperty and id 3 in WZIptcProperty, the list receives 2. Unlike with NOT IN, a
  // null stringId in a property row cannot empty the result.
  database->insertIntoRidListFromDatabaseMgrIdsForQuery(
      unused.get(), properties.get(),
      "select distinct modelId from WZUniqueString except select distinct stringId from WZOtherProperty except "
      "select distinct stringId from WZIptcProperty except select distinct stringId from WZExifStringProperty");
  strings->deleteStringsForIds(unused.get());
}

}  // namespace QZN
