/*
 * Checks how the property manager turns a dotted key path into a number for its value type, how it
 * renames IPTC keys, how it fixes the precision of numbers, and how it supplies the orientation
 * labels. The tests share one manager instance for the whole process, and type answers stay in its
 * cache between tests. That shared state shapes the tests: type lookups run twice to reach the
 * cache, the labels are read in a child process, and the thread test uses key paths that no other
 * test asks for.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "library/model/WZPropertyKeys.h"
#include "library/model/WZPropertyMgr.h"
#include "platform/StringsTableTestSupport.h"
#include "platform/Text.h"

using platform::Date;
using platform::Decimal;
using platform::DecimalNumber;
using platform::Value;
using QZN::WZPropertyMgr;

namespace {

int32_t valueType(const char* keyPath) { return WZPropertyMgr::sharedInstance()->valueTypeForKeyPath(keyPath); }

TEST(WZPropertyMgr, ValueTypesOfKeyPaths) {
  struct Case {
    const char* keyPath;
    int32_t type;
  };
  // Groups differ in how much of the path counts. For iptcProperties, statistics and customInfo
  // the prefix settles the type, even with an unknown key. For exifProperties the second component
  // must be in the table and anything after it is ignored. For basicProperties the whole path must
  // match, so "AlbumName" gives 3 and "AlbumName.x" gives 0. The 0 stands for no known type.
  const Case cases[] = {
      {"exifProperties.ImageDate", 2},
      {"exifProperties.Flash", 4},
      {"exifProperties.ColorSpace", 5},
      {"exifProperties.FPS", 6},
      {"exifProperties.BrightnessValue", 7},
      {"exifProperties.ShutterSpeed", 8},
      {"exifProperties.PictureStyle", 0},  // no entry
      {"exifProperties.imagedate", 0},     // case matters
      {"exifProperties.Make.Model", 3},    // the first two components decide
      {"exifProperties", 0},
      {"exifProperties.", 0},
      {"iptcProperties.Caption/Abstract", 3},
      {"iptcProperties.NoConstantNamesThis", 3},
      {"statistics.viewed", 4},
      {"customInfo.EventName", 3},
      {"adjustmentProperties.RawDecodeVersion", 3},
      {"placesProperties.kGQUSCityType", 3},
      {"basicProperties.AlbumName", 3},
      {"basicProperties.AlbumModelId", 4},
      {"basicProperties.FileName", 0},
      {"basicProperties.AlbumName.x", 0},
      {"tags.holiday", 0},
      {"badges.Audio", 0},
      {"keywords.x", 0},
      {"", 0},
  };
  // Paths without a type are repeated too, so a cached 0 has to come back as 0.
  for (int round = 0; round < 2; ++round)  // the second round answers from the cache
    for (const Case& c : cases) EXPECT_EQ(valueType(c.keyPath), c.type) << c.keyPath << " round " << round;
}

TEST(WZPropertyMgr, TheExifTableHoldsItsSeventyThreeKeys) {
  struct Group {
    int32_t type;
    std::vector<const char*> keys;
  };
  const Group groups[] = {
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
  size_t keys = 0;
  for (const Group& g : groups) {
    for (const char* key : g.keys) {
      // The prefix constant already ends in the dot. The temporary string lives until the end of
      // the full expression, so the pointer from c_str() is valid throughout the call.
      EXPECT_EQ(valueType((std::string(QZN::WZPropertyExifPrefix) + key).c_str()), g.type) << key;
      ++keys;
    }
  }
  // 1 + 24 + 33 + 1 + 3 + 5 + 6 = 73. The sum guards the list above: a key dropped from it by
  // accident fails here, although the remaining lookups would still pass.
  EXPECT_EQ(keys, 73u);
}

// The date key paths are compared as an ordered list: the full date first, then its parts down to
// the hour, with neither minute nor second.
TEST(WZPropertyMgr, DateKeyPathsAndIptcRenames) {
  EXPECT_EQ(WZPropertyMgr::sharedInstance()->exifDateKeyPaths(),
            (std::vector<std::string>{"exifProperties.ImageDate", "exifProperties.CaptureYear",
                                      "exifProperties.CaptureMonthOfYear", "exifProperties.CaptureDayOfMonth",
                                      "exifProperties.CaptureDayOfWeek", "exifProperties.CaptureHourOfDay"}));
  struct Case {
    const char* key;
    const char* current;
  };
  // Only an exact match in the right case is renamed. Any other key comes back unchanged,
  // including one that already has its new name, so converting twice does no harm.
  const Case cases[] = {
      {"Caption", "Caption/Abstract"},
      {"RecordEditStatus", "EditStatus"},
      {"ContentLocCode", "ContentLocationCode"},
      {"ContentLocName", "ContentLocationName"},
      {"CountryCode", "Country/PrimaryLocationCode"},
      {"ObjectAttributeRef", "ObjectAttributeReference"},
      {"ObjectTypeRef", "ObjectTypeReference"},
      {"SubjectRef", "SubjectReference"},
      {"Sublocation", "SubLocation"},
      {"caption", "caption"},
      {"Keywords", "Keywords"},
      {"Caption/Abstract", "Caption/Abstract"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WZPropertyMgr::convertKeyToNewIPTCKey(c.key), c.current) << c.key;
}

TEST(WZPropertyMgr, FixedPrecisionNumbers) {
  struct Case {
    Value number;
    uint32_t precision;
    std::optional<std::string> fixed;  // the decimal's text
  };
  // Two rows depend on rounding up. Read from its binary expansion, 1.1 lies a trace above 1.1 and
  // would become 1.11 at two places, which is why its shortest text is used. The sum 0.1 + 0.2
  // really is 0.30000000000000004 in that text, so at eight places it goes up to 0.30000001.
  const Case cases[] = {
      {Value(2.5), 0, "3"},
      {Value(-2.5), 0, "-2"},
      {Value(1.2341), 2, "1.24"},
      {Value(-1.2359), 2, "-1.23"},
      {Value(1.1), 2, "1.1"},  // the double's shortest text, not its binary expansion
      {Value(35.1), 2, "35.1"},
      {Value(0.1 + 0.2), 8, "0.30000001"},
      {Value(42), 2, "42"},
      {Value(true), 3, "1"},
      {DecimalNumber::value(Decimal::fromString("0.125")), 2, "0.13"},
      {Value(1.5), 100000, "1.5"},  // a precision beyond 16 bits is held at the largest scale
      {Value("3.14159"), 2, "3.14"},
      {Value("3.199"), 1, "3.1"},  // texts are cut, never rounded
      {Value("1.2.3"), 5, "1.2"},
      {Value("42"), 2, "42"},
      {Value("-0.567"), 0, "0"},
      {Value("abc"), 2, "NaN"},
      {Value(""), 2, "NaN"},
      {Value(Date(0)), 2, std::nullopt},
      {Value(), 2, std::nullopt},
      {Value::null(), 2, std::nullopt},
      {Value::array({1}), 2, std::nullopt},
  };
  for (const Case& c : cases) {
    // Compared as text, which keeps two outcomes apart: a text without a number gives a decimal
    // that prints "NaN", while a date, a nil, a null or an array gives no decimal at all.
    std::optional<Decimal> d = WZPropertyMgr::fixedPrecisionNumberForNumberPrecision(c.number, c.precision);
    EXPECT_EQ(d ? std::optional<std::string>(d->stringValue()) : std::nullopt, c.fixed)
        << c.number.description() << " at " << c.precision;
  }
  struct Scale {
    uint32_t precision;
    int16_t scale;
  };
  // The scale is a signed 16-bit number, so 32767 is its limit. Cut down to 16 bits instead of
  // being held there, 32768 would turn into -32768 and UINT32_MAX into -1.
  for (Scale s : {Scale{0, 0}, Scale{8, 8}, Scale{32767, 32767}, Scale{32768, 32767}, Scale{UINT32_MAX, 32767}}) {
    Decimal::Rounding r = WZPropertyMgr::decimalRounderForPrecision(s.precision);
    EXPECT_EQ(r.scale, s.scale) << s.precision;
    EXPECT_EQ(r.mode, Decimal::RoundingMode::Up);
  }
}

// Reads the labels from a table whose texts hold precomposed letters; YES when they come
// back decomposed and stay the same after the table changes.
bool orientationLabelsAreDecomposedAndKept() {
  ScopedStringsTables tables;
  ScopedStringsTables::write(tables.pluginRoot(), "en",
                             "\"orientationPortrait\" = \"Portr\xC3\xA4t\"; \"orientationLandscape\" = \"Landschaft\";"
                             "\"orientationSquare\" = \"Quadr\xC3\xA4t \xC3\xA9\";");
  // In UTF-8 the table's C3 A4 is one precomposed letter; the label must hold a plain a followed
  // by the combining mark CC 88. The second letter of the square label, C3 A9, likewise becomes e
  // and CC 81. This first read also fixes the labels for the rest of the process.
  const bool decomposed = WZPropertyMgr::orientationPortrait() == "Portra\xCC\x88t" &&
                          WZPropertyMgr::orientationLandscape() == "Landschaft" &&
                          WZPropertyMgr::orientationSquare() == "Quadra\xCC\x88t e\xCC\x81";
  // Rewrites the table after the labels were read, so a label looked up again would come back as
  // "Other".
  ScopedStringsTables::write(tables.pluginRoot(), "en", "\"orientationPortrait\" = \"Other\";");
  return decomposed && WZPropertyMgr::orientationPortrait() == "Portra\xCC\x88t";
}

// The labels are kept for the life of the process, so they are read in a process of their
// own.
TEST(WZPropertyMgr, OrientationLabelsComeBackDecomposed) {
  // In this style the child starts the test program anew instead of continuing from a fork, so
  // labels read earlier in the parent are not carried into it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The outcome travels as the exit status, because a failed expectation inside the child would
  // not reach the parent.
  EXPECT_EXIT(std::exit(orientationLabelsAreDecomposedAndKept() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// Each thread asks for the instance and then for four types at the same moment. All must get the
// same object and the same answers while the cache is being filled.
TEST(WZPropertyMgr, OneInstanceAndOneAnswerAcrossThreads) {
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  // Sized before the threads start, so each one writes to its own slot and the vectors are never
  // resized under them.
  std::vector<const WZPropertyMgr*> instances(kThreads);
  std::vector<std::vector<int32_t>> answers(kThreads);
  // Paths of their own, so the answers are not in the cache yet and the threads compete to work
  // them out. The third component does not disturb the Exif one, which still gives 6.
  const char* paths[] = {"statistics.concurrent", "exifProperties.FPS.concurrent", "customInfo.concurrent",
                         "basicProperties.concurrent"};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value; by reference, a thread could see the loop's later value and
    // write to another slot.
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      instances[t] = WZPropertyMgr::sharedInstance().get();
      for (const char* p : paths) answers[t].push_back(instances[t]->valueTypeForKeyPath(p));
    });
  }
  // The results are read only after all threads have ended, so the checks need no lock.
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(instances[t], WZPropertyMgr::sharedInstance().get());
    EXPECT_EQ(answers[t], (std::vector<int32_t>{4, 6, 3, 0}));
  }
}

}  // namespace
