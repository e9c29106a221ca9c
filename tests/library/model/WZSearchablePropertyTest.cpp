/*
 * Checks the static conversions of WZSearchableProperty: key paths such as "exifProperties.Make"
 * to a key and a numeric type and back, type names, value types, and the form in which a number or
 * text is stored. The tests are mainly tables of cases run in a loop, with the input streamed so
 * that a failure names its row. A nil result is carried as nullopt, which keeps it apart from an
 * empty string. Converted paths and shared key strings outlive a single call, so some checks
 * depend on what was asked before, and calls within a test must keep their order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "library/model/WZPropertyKeys.h"
#include "library/model/WZSearchableProperty.h"
#include "platform/Decimal.h"

using platform::Date;
using platform::Decimal;
using platform::DecimalNumber;
using platform::Value;
using QZN::WZSearchableProperty;

namespace {

// The key a path converts to (nil as nullopt) and the type it sets, from a preset of -1.
struct Converted {
  std::optional<std::string> key;
  int32_t type;
  bool operator==(const Converted&) const = default;
};

Converted convert(const std::string& keyPath) {
  // No case expects -1, so a -1 afterwards proves that the call left the caller's variable
  // untouched, while 0 proves that it was written.
  int32_t type = -1;
  Value key = WZSearchableProperty::convertKeyPathToKeyAndType(keyPath, &type);
  return {key ? std::optional<std::string>(key.text()) : std::nullopt, type};
}

TEST(WZSearchableProperty, ConvertsKeyPathsToKeyAndType) {
  struct Case {
    std::string keyPath;
    Converted answer;
  };
  const Case cases[] = {
      {"exifProperties.ApertureValue", {"ApertureValue", 3}},
      {"exifProperties.x.Make", {"Make", 3}},  // the last component, the first one's type
      {std::string(QZN::WZPropertyTags) + ".holiday", {"holiday", 2}},
      {std::string(QZN::WZPropertyIptcPrefix) + QZN::WZPropertyIptcProvinceStateKey, {"Province/State", 4}},
      {QZN::WZPropertyFileName, {"FileName", 5}},
      {"badges.Raw+Jpeg Using Raw", {"Raw+Jpeg Using Raw", 6}},
      {"allBadges.X", {"X", 6}},
      {QZN::WZPropertyCustomInfoEventName, {"EventName", 7}},
      {QZN::WZPropertyAdjustmentRawDecodeVersion, {"RawDecodeVersion", 8}},
      {QZN::WZPropertyStatisticOrderedViaBook, {"orderedViaBook", 9}},
      {std::string(QZN::WZPropertyPlacesPrefix) + QZN::kPlaceTypeKey, {"kPlaceType", 10}},
      {"keywords.beach", {std::nullopt, 0}},
      {"foo.bar", {std::nullopt, 0}},
      {"Flash", {std::nullopt, 0}},
      {"", {std::nullopt, 0}},
  };
  // On the first pass an unknown path such as "foo.bar" must write 0 over the preset. That holds
  // only the first time the process converts the path, so nothing may convert these paths before
  // this loop.
  for (const Case& c : cases) EXPECT_EQ(convert(c.keyPath), c.answer) << c.keyPath;
  // Asked again, a path known to be of type 0 leaves the caller's preset alone.
  for (const Case& c : cases) {
    Converted again = convert(c.keyPath);
    EXPECT_EQ(again.key, c.answer.key) << c.keyPath;
    // "exifProperties.ApertureValue" gives 3 on both passes, whereas "foo.bar" gives 0 on the
    // first and leaves -1 on the second.
    EXPECT_EQ(again.type, c.answer.type == 0 ? -1 : c.answer.type) << c.keyPath;
  }
  // The type pointer may be null when only the key is wanted.
  EXPECT_EQ(WZSearchableProperty::convertKeyPathToKeyAndType("exifProperties.Make", nullptr).text(), "Make");
}

TEST(WZSearchableProperty, EqualKeysShareOneString) {
  Value first(std::string("SharedKeyForTest"));
  Value second(std::string("SharedKeyForTest"));
  // The two values must start with distinct text objects; otherwise the identity checks below
  // would prove nothing.
  ASSERT_NE(first.textIf(), second.textIf());
  Value a = WZSearchableProperty::reusablePropertyKey(first);
  Value b = WZSearchableProperty::reusablePropertyKey(second);
  EXPECT_EQ(a.textIf(), first.textIf());  // the first one given is kept
  EXPECT_EQ(b.textIf(), first.textIf());
  int32_t type = 0;
  // A key cut out of a path goes through the same pool, so the caller gets the text object of
  // first and not a new copy.
  Value converted = WZSearchableProperty::convertKeyPathToKeyAndType("iptcProperties.SharedKeyForTest", &type);
  EXPECT_EQ(converted.textIf(), first.textIf());
  EXPECT_FALSE(WZSearchableProperty::reusablePropertyKey(Value()));
  EXPECT_EQ(WZSearchableProperty::reusablePropertyKey(Value(7)), Value(7));  // no text: not interned
}

// The type selects the prefix and the key is appended unchanged, slash included. Types 1 and 11
// have no prefix and so give no path, as do a nil key and a key that is a number.
TEST(WZSearchableProperty, KeyPathsForKeysOfEachType) {
  struct Case {
    Value key;
    int32_t type;
    std::optional<std::string> keyPath;
  };
  const Case cases[] = {
      {"Make", 3, "exifProperties.Make"},
      {"Make", 1, std::nullopt},
      {"Make", 11, std::nullopt},
      {"Audio", 6, "badges.Audio"},
      {"x", 2, "tags.x"},
      {"x", 10, "placesProperties.x"},
      {"Writer/Editor", 4, "iptcProperties.Writer/Editor"},
      {Value(), 3, std::nullopt},
      {Value(3), 3, std::nullopt},
  };
  for (const Case& c : cases) {
    Value path = WZSearchableProperty::keyPathForKeyPropertyType(c.key, c.type);
    EXPECT_EQ(path ? std::optional<std::string>(path.text()) : std::nullopt, c.keyPath)
        << c.key.description() << " " << c.type;
  }
  // Equal characters would not be enough here: textIf compares identity, so the second call must
  // return the text object made by the first.
  Value once = WZSearchableProperty::keyPathForKeyPropertyType("Model", 3);
  EXPECT_EQ(WZSearchableProperty::keyPathForKeyPropertyType("Model", 3).textIf(), once.textIf());
}

TEST(WZSearchableProperty, TypeNamesAndValueTypes) {
  // Types 2 to 10 have a name that converts back to the same number; 1 and 11, just outside that
  // range, have none.
  for (int32_t type = 2; type <= 10; ++type)
    EXPECT_EQ(WZSearchableProperty::propertyTypeFromString(WZSearchableProperty::stringFromPropertyType(type)), type);
  EXPECT_STREQ(WZSearchableProperty::stringFromPropertyType(6), "badges");
  EXPECT_EQ(WZSearchableProperty::stringFromPropertyType(1), nullptr);
  EXPECT_EQ(WZSearchableProperty::stringFromPropertyType(11), nullptr);
  // Two names lead to type 6, but the way back gives only "badges", so a round trip that starts
  // from "allBadges" does not return to it.
  EXPECT_EQ(WZSearchableProperty::propertyTypeFromString("allBadges"), 6);
  EXPECT_EQ(WZSearchableProperty::propertyTypeFromString("keywords"), 0);
  EXPECT_EQ(WZSearchableProperty::propertyTypeForKeyPath("statistics.viewed"), 9);
  EXPECT_EQ(WZSearchableProperty::prefixForKeyPath("statistics.viewed"), "statistics");
  EXPECT_EQ(WZSearchableProperty::prefixForKeyPath(""), std::nullopt);

  struct Case {
    const char* keyPath;
    int32_t valueType;
  };
  const Case byPath[] = {
      {"foo.bar", 3},  // no property type
      {"tags.x", 1},
      {"exifProperties.FocalLength", 6},
      {"exifProperties.PictureStyle", 0},
      {"iptcProperties.City", 3},
      {"basicProperties.AlbumModelId", 4},
      {"basicProperties.FileName", 0},
      {"badges.Audio", 9},
      {"customInfo.x", 3},
      {"adjustmentProperties.RawDecodeVersion", 3},
      {"statistics.viewed", 4},
      {"placesProperties.x", 3},
  };
  for (const Case& c : byPath)
    EXPECT_EQ(WZSearchableProperty::propertyValueTypeForKeyPath(c.keyPath), c.valueType) << c.keyPath;

  struct KeyCase {
    const char* key;
    int32_t type;
    int32_t valueType;
  };
  // Asking by key and type is not the same as asking by path: "tags.x" has value type 1 and
  // "placesProperties.x" has 3, yet key "x" with type 2 or 10 gives 0. A missing type differs too,
  // with 3 by path and 0 by key.
  const KeyCase byKey[] = {
      {"ShutterSpeed", 3, 8},
      {"City", 4, 3},
      {"AlbumName", 5, 3},
      {"FileName", 5, 0},
      {"Audio", 6, 9},
      {"x", 7, 3},
      {"x", 8, 3},
      {"viewed", 9, 4},
      {"x", 2, 0},
      {"x", 10, 0},
      {"x", 0, 0},
  };
  for (const KeyCase& c : byKey)
    EXPECT_EQ(WZSearchableProperty::propertyValueTypeFromKeyPropertyType(Value(c.key), c.type), c.valueType)
        << c.key << " " << c.type;
}

TEST(WZSearchableProperty, BasicPropertyKeys) {
  for (const char* key : {"AspectRatio", "FileName", "FileSize", "MasterLocation", "ProjectName", "MainRating",
                          "VersionName", "Orientation", "PixelSize", "ProcessedPixelSize", "Label", "LastModifiedDate"})
    EXPECT_TRUE(WZSearchableProperty::isBasicPropertyKey(key)) << key;
  // The match is exact in case, so "fileName" fails where "FileName" passes.
  for (const char* key : {"ImportGroup", "Flagged", "ColorLabel", "fileName", ""})
    EXPECT_FALSE(WZSearchableProperty::isBasicPropertyKey(key)) << key;
}

// The stored number's text (a DecimalNumber's or a number's), or nullopt for nil.
std::optional<std::string> stored(const Value& v) {
  if (v.isNil()) return std::nullopt;
  // The "decimal " prefix separates a DecimalNumber from a plain number with the same digits,
  // which is the only difference between value types 5 and 8 for 1.23456789.
  if (auto d = v.objectAs<DecimalNumber>()) return "decimal " + d->decimal().stringValue();
  return v.stringValue();
}

TEST(WZSearchableProperty, NumbersToStoreByValueType) {
  struct Case {
    int32_t valueType;
    std::optional<std::string> fromDouble, fromText;
  };
  // Type 6 rounds up to two places, so 1.23456789 becomes 1.24 and not the nearest 1.23; type 7
  // keeps three places and type 8 does not round. Type 2 gives 0 whatever the input, except for
  // nil, which gives nil for the types listed.
  const Case cases[] = {
      {0, std::nullopt, std::nullopt},   {1, std::nullopt, std::nullopt},    {2, "0", "0"},
      {3, std::nullopt, std::nullopt},   {4, "1.23456789", std::nullopt},    {5, "1.23456789", std::nullopt},
      {6, "decimal 1.24", std::nullopt}, {7, "decimal 1.235", std::nullopt}, {8, "decimal 1.23456789", std::nullopt},
      {9, "1.23456789", std::nullopt},   {10, std::nullopt, std::nullopt},   {-1, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stored(WZSearchableProperty::numberPropertyForValueWithValueType(Value(1.23456789), c.valueType)),
              c.fromDouble)
        << c.valueType;
    EXPECT_EQ(stored(WZSearchableProperty::numberPropertyForValueWithValueType(Value("1.5"), c.valueType)), c.fromText)
        << c.valueType;
    EXPECT_EQ(stored(WZSearchableProperty::numberPropertyForValueWithValueType(Value(), c.valueType)), std::nullopt);
  }
  Value decimal = DecimalNumber::value(Decimal::fromString("1.23456"));
  // A value that is already a DecimalNumber comes back as the same object, so 1.23456 is not
  // rounded to 1.24 on this way.
  EXPECT_EQ(WZSearchableProperty::numberPropertyForValueWithValueType(decimal, 6).object(), decimal.object());
  EXPECT_EQ(stored(WZSearchableProperty::numberPropertyForValueWithValueType(Value(Date(5)), 6)), std::nullopt);
}

TEST(WZSearchableProperty, TextsToStoreAreDecomposed) {
  struct Case {
    Value value;
    int32_t valueType;
    std::optional<std::string> text;
  };
  // The composed letter, bytes C3 A9, must come out as a plain "e" followed by the combining
  // accent CC 81. A number is turned into text first, and value type 4 gives no text at all.
  const Case cases[] = {
      {"caf\xC3\xA9", 3, "cafe\xCC\x81"},
      {42, 3, "42"},
      {"caf\xC3\xA9", 4, std::nullopt},
      {Value(), 3, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WZSearchableProperty::stringPropertyForValueWithValueType(c.value, c.valueType), c.text)
        << c.value.description();
}

}  // namespace
