/*
 * Checks the lookup of localized texts in two tables, the plug-in's and the host's, and the
 * filling of formats read from them. The first two tests write small tables of their own through
 * ScopedStringsTables, which has to exist before the tables are written and read. The last test
 * leaves WZStrings aside and parses the shipped English file directly, to make sure that the
 * expected keys are there and that the formats fit their arguments.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "library/model/WZStrings.h"
#include "platform/StringsTableTestSupport.h"
#include "platform/TextFormat.h"

using platform::StringsTable;
using QZN::WZStrings;

namespace {

// The resources folder the project ships, from the source tree.
std::string shippedResources() {
  // The environment variable wins. Without it the path climbs three folders from this source file,
  // and since __FILE__ is spelled as the compiler was given it, a relative spelling resolves only
  // from a matching working directory.
  if (const char* root = std::getenv("QUILLAN_SOURCE_DIR")) return std::string(root) + "/library/resources";
  return (std::filesystem::path(__FILE__).parent_path() / "../../../library/resources").lexically_normal().string();
}

TEST(WZStrings, PluginTableFallsBackToTheKeyHostTableTellsMissing) {
  ScopedStringsTables tables;
  ScopedStringsTables::write(tables.pluginRoot(), "en", "\"onlyPlugin\" = \"P\"; \"both\" = \"plug-in\";");
  ScopedStringsTables::write(tables.hostRoot(), "en",
                             "\"onlyHost\" = \"H\"; \"both\" = \"host\"; \"sentinel\" = \"** Invalid **\";");
  struct Case {
    const char* key;
    const char* localized;
    std::optional<std::string> ifExists;
  };
  // The two lookups do not share a fallback: localizedString reads the plug-in table and otherwise
  // returns the key, so "onlyHost" does not yield "H", while localizedStringIfExists and
  // hasLocalizedString answer from the host table alone.
  const Case cases[] = {
      {"onlyPlugin", "P", std::nullopt},
      {"onlyHost", "onlyHost", "H"},
      {"both", "plug-in", "host"},
      {"neither", "neither", std::nullopt},
      {"sentinel", "sentinel", "** Invalid **"},  // an entry that reads like the missing marker is present
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WZStrings::localizedString(c.key), c.localized) << c.key;
    EXPECT_EQ(WZStrings::localizedStringIfExists(c.key), c.ifExists) << c.key;
    EXPECT_EQ(WZStrings::hasLocalizedString(c.key), c.ifExists.has_value()) << c.key;
  }
}

TEST(WZStrings, FormatsFromTheTableAreChecked) {
  ScopedStringsTables tables;
  ScopedStringsTables::write(tables.pluginRoot(), "en", "\"count\" = \"%@ has %d photos\"; \"danger\" = \"%s%n%s\";");
  EXPECT_EQ(WZStrings::localizedStringWithFormat("count", "Trip", 12), "Trip has 12 photos");
  // With the arguments swapped, %@ still accepts the number 12, but %d refuses the text and prints
  // the placeholder.
  EXPECT_EQ(WZStrings::localizedStringWithFormat("count", 12, "Trip"), "12 has (?) photos");
  EXPECT_EQ(WZStrings::localizedStringWithFormat("count"), "(?) has (?) photos");
  // In C, %s would read through a pointer and %n would write through one. Here the three
  // conversions give a placeholder apiece, although a number was passed.
  EXPECT_EQ(WZStrings::localizedStringWithFormat("danger", 1), "(?)(?)(?)");
  EXPECT_EQ(WZStrings::localizedStringWithFormat("%d left", 3), "3 left");  // a missing key is its own format
}

TEST(WZStrings, TheShippedEnglishTableHoldsEveryKeyTheRecordsUse) {
  const std::string file = shippedResources() + "/en.lproj/Localizable.strings";
  std::ifstream in(file, std::ios::binary);
  // The assertions end the test at once, because the parsing and the lookups below need the file's
  // content.
  ASSERT_TRUE(in) << file;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<StringsTable::Entries> entries =
      StringsTable::parse(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(entries);
  const char* keys[] = {
      "acceptableDateOrderings",
      "acceptableTimeOrderings",
      "dateSeperators",
      "timeSeperators",
      "orientationPortrait",
      "orientationLandscape",
      "orientationSquare",
      "pixelSizeFormat",
      "pixelSizeFormatWithMegapixels",
      "noHeightPixelSizeFormat",
      "noWidthPixelSizeFormat",
      "pixelSizeSeperators",
      "importSessionFormat",
      "libraryFolderTitle",
      "allProjects",
      "allPhotosAlbum",
      "allPlacedPhotosAlbum",
      "flaggedAlbum",
      "trashAlbum",
      "lastNMonthsAlbum",
      "lastImportAlbum",
      "peopleAlbum",
      "importedKeywordsLabel",
      "QuillaHiddenKeyword",
      "QuillaFlaggedKeyword",
      "importQuillaFavoriteKeyword",
      "QuillaConvertedKeyword",
      "QuillaOriginalKeyword",
      "QuillaEditedKeyword",
      "days",
      "weeks",
      "months",
      "years",
      "NoFlash",
      "StrobeNotDetected",
      "StrobeDetected",
      "FlashFired",
      "FlashNotFired",
      "FlashReturnDetected",
      "FlashReturnNotDetected",
      "FlashAutoMode",
      "FlashCompulsory",
      "FlashRedEye",
  };
  // A missing key does not stop the loop, so one run reports the whole list of gaps.
  for (const char* key : keys) EXPECT_TRUE(entries->count(key)) << key;

  // The orderings name only their letters, and the size formats take their doubles.
  for (const char* key : {"acceptableDateOrderings", "acceptableTimeOrderings"}) {
    // For a missing key, operator[] inserts an empty string, which passes the letter check; the
    // loop above is what reports the gap.
    const std::string& orderings = (*entries)[key];
    EXPECT_EQ(orderings.find_first_not_of(std::string(key) == "acceptableDateOrderings" ? "ymd;" : "hms;"),
              std::string::npos)
        << orderings;
  }
  const std::string size = platform::TextFormat::format((*entries)["pixelSizeFormat"], {3000.0, 2000.0});
  const std::string mega =
      platform::TextFormat::format((*entries)["pixelSizeFormatWithMegapixels"], {3000.0, 2000.0, 6.0});
  EXPECT_EQ(size.find(platform::TextFormat::kPlaceholder), std::string::npos) << size;
  EXPECT_EQ(mega.find(platform::TextFormat::kPlaceholder), std::string::npos) << mega;
  // A format without any conversion would hold no placeholder either, so the width must also
  // appear in the result.
  EXPECT_NE(mega.find("3000"), std::string::npos) << mega;
}

}  // namespace
