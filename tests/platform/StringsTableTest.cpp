/*
 * Checks how string tables are parsed, which languages are tried and in what order, and how
 * lookups and their cache behave. The parser tests work on text in memory, while the lookup tests
 * write real files into temporary plug-in and host folders. Resource roots, cached files and
 * language variables are shared by the whole process, so scoped helpers set them for one test and
 * put the roots back afterwards. A missing text is always reported as an empty optional, not as
 * the key.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "StringsTableTestSupport.h"
#include "platform/StringsTable.h"

using platform::StringsTable;
using Bundle = platform::StringsTable::Bundle;

namespace {

// The span borrows the text's bytes without copying them. The length is passed explicitly, so the
// zero bytes of UTF-16 input reach the parser instead of ending the text.
std::optional<StringsTable::Entries> parseText(const std::string& text) {
  return StringsTable::parse(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The text in UTF-16 with a byte-order mark (ASCII input only).
std::string utf16(const std::string& ascii, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    // Each character becomes two bytes, with the zero first in big-endian order: 'y' turns into 00
    // 79, or 79 00 in little-endian order.
    out += bigEndian ? '\0' : c;
    out += bigEndian ? c : '\0';
  }
  return out;
}

TEST(StringsTable, ParsesTheFileText) {
  struct Case {
    std::string text;
    std::optional<StringsTable::Entries> entries;
  };
  // Empty text is a valid table without entries, which differs from the nullopt of a broken one.
  // Among the escapes, \101 is octal for 65, the letter A. The halves D83D and DE00 join to
  // 0x10000 + 0xF400 + 0x200 = U+1F600, while a half on its own becomes the replacement character
  // U+FFFD.
  const Case cases[] = {
      {"", StringsTable::Entries{}},
      {"/* a comment */\n\"key\" = \"value\";\n// a line comment\n", StringsTable::Entries{{"key", "value"}}},
      {"\"a\"=\"1\";\"a\"=\"2\";", StringsTable::Entries{{"a", "2"}}},  // the later entry wins
      {"\"lone\";", StringsTable::Entries{{"lone", "lone"}}},
      {"word_1 = other.word-2;", StringsTable::Entries{{"word_1", "other.word-2"}}},
      {"\"esc\" = \"q\\\" b\\\\ n\\n t\\t o\\101 u\\U00e9\";",
       StringsTable::Entries{{"esc", "q\" b\\ n\n t\t oA u\xC3\xA9"}}},
      {"\"pair\" = \"\\UD83D\\UDE00\";", StringsTable::Entries{{"pair", "\xF0\x9F\x98\x80"}}},
      {"\"lost\" = \"\\UD83D\";", StringsTable::Entries{{"lost", "\xEF\xBF\xBD"}}},  // an unpaired half
      {"\xEF\xBB\xBF\"bom\" = \"caf\xC3\xA9\";", StringsTable::Entries{{"bom", "caf\xC3\xA9"}}},
      {utf16("\"le\" = \"x\";", false), StringsTable::Entries{{"le", "x"}}},
      {utf16("\"be\" = \"y\";", true), StringsTable::Entries{{"be", "y"}}},
      // Broken files read as nothing at all.
      {"\"a\" = \"1\"", std::nullopt},
      {"\"a\" = \"1;", std::nullopt},
      {"\"a\" = ;", std::nullopt},
      {"/* open", std::nullopt},
      {"\"a\" \"b\";", std::nullopt},
      {"\"a\" = \"1\"; = \"2\";", std::nullopt},
      {"\xFF\xFE\x22", std::nullopt},  // UTF-16 with an odd byte count
  };
  for (const Case& c : cases) EXPECT_EQ(parseText(c.text), c.entries) << c.text;
}

TEST(StringsTable, PicksTheUsersLanguagesInOrder) {
  struct Case {
    const char* language;
    const char* all;
    const char* messages;
    const char* lang;
    std::vector<std::string> languages;
  };
  // A locale name drops its encoding or modifier and then yields itself, its hyphen form and its
  // bare language. "C" and "POSIX" add nothing, yet the variables after them are still read. "en"
  // closes each list and is not repeated, as the "en_US@euro" row shows.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, {"en"}},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", {"de_DE", "de-DE", "de", "en"}},
      {"fr:pt_BR", "C", "it", "de", {"fr", "pt_BR", "pt-BR", "pt", "it", "de", "en"}},
      {"", "POSIX", nullptr, "en_US@euro", {"en_US", "en-US", "en"}},
      {"../x:de/y:es", nullptr, nullptr, "sv", {"es", "sv", "en"}},  // names that could leave a folder are skipped
  };
  for (const Case& c : cases) {
    ScopedEnv language("LANGUAGE", c.language), all("LC_ALL", c.all), messages("LC_MESSAGES", c.messages),
        lang("LANG", c.lang);
    EXPECT_EQ(StringsTable::preferredLanguages(), c.languages) << (c.language ? c.language : "-");
  }
}

TEST(StringsTable, LooksUpEachBundleInTheLanguageOrder) {
  // Must come before the ScopedEnv objects below: its constructor clears the language variables
  // and would otherwise undo their settings.
  ScopedStringsTables tables;
  const std::string plugin = tables.pluginRoot(), host = tables.hostRoot();
  ScopedStringsTables::write(plugin, "de", "\"all\" = \"de\"; \"deOnly\" = \"d\";");
  ScopedStringsTables::write(plugin, "it", "\"all\" = \"it\"; \"itAndEn\" = \"it\";");
  ScopedStringsTables::write(plugin, "en", "\"all\" = \"en\"; \"itAndEn\" = \"en\"; \"enOnly\" = \"e\";");
  ScopedStringsTables::write(plugin, "pt", "\"region\" = \"pt\";");
  ScopedStringsTables::write(host, "en", "\"hostOnly\" = \"h\"; \"invalid\" = \"** Invalid **\";");
  ScopedStringsTables::write(plugin, "en", "\"other\" = \"table\";", "Other");

  // The order becomes fr, de, the Italian forms, then en. No "fr" folder exists, so that language
  // is passed over.
  ScopedEnv language("LANGUAGE", "fr:de"), lang("LANG", "it_IT.UTF-8");
  struct Case {
    Bundle bundle;
    const char* key;
    std::optional<std::string> text;
  };
  // The fallback works key by key, not file by file: the German table is found, but it lacks
  // "itAndEn", so the Italian text is used before the English one. The two bundles do not fall
  // back on each other, and a key from another table is not found.
  const Case cases[] = {
      {Bundle::Plugin, "all", "de"},
      {Bundle::Plugin, "deOnly", "d"},
      {Bundle::Plugin, "itAndEn", "it"},
      {Bundle::Plugin, "enOnly", "e"},
      {Bundle::Plugin, "hostOnly", std::nullopt},
      {Bundle::Host, "hostOnly", "h"},
      {Bundle::Host, "all", std::nullopt},
      {Bundle::Host, "invalid", "** Invalid **"},  // present
      {Bundle::Plugin, "none", std::nullopt},
      {Bundle::Plugin, "other", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(StringsTable::lookup(c.bundle, c.key), c.text) << c.key;
  EXPECT_EQ(StringsTable::lookup(Bundle::Plugin, "other", "Other"), "table");
  // The path leads to the "Other" table written above, so the empty result comes from refusing the
  // name, not from a missing file.
  EXPECT_EQ(StringsTable::lookup(Bundle::Plugin, "other", "../en.lproj/Other"), std::nullopt);
  EXPECT_EQ(StringsTable::lookup(Bundle::Plugin, "other", ""), std::nullopt);

  // The new language order takes effect without flushing the cache. "pt_BR" and "pt-BR" have no
  // folders, so the lookup reaches "pt".
  ScopedEnv region("LANGUAGE", "pt_BR");
  EXPECT_EQ(StringsTable::lookup(Bundle::Plugin, "region"), "pt");  // the language without its region
}

TEST(StringsTable, MissingAndBrokenTablesReadAsEmpty) {
  ScopedStringsTables tables;
  EXPECT_EQ(StringsTable::lookup(Bundle::Plugin, "key"), std::nullopt);  // no folder at all
  // The closing quote is missing, so the file does not parse. write() also flushes the cache, so
  // the earlier miss cannot answer for this lookup.
  ScopedStringsTables::write(tables.pluginRoot(), "en", "\"key\" = \"broken");
  EXPECT_EQ(StringsTable::lookup(Bundle::Plugin, "key"), std::nullopt);
  // The table's path exists but cannot be read as a file, and the lookup must still come back
  // empty.
  std::filesystem::create_directories(tables.hostRoot() + "/en.lproj/Localizable.strings");  // a folder
  EXPECT_EQ(StringsTable::lookup(Bundle::Host, "key"), std::nullopt);

  StringsTable::setResourceRoots("", "");
  EXPECT_EQ(StringsTable::lookup(Bundle::Plugin, "key"), std::nullopt);  // no root set
}

TEST(StringsTable, KeepsFilesUntilTheRootsChangeOrTheCacheIsFlushed) {
  ScopedStringsTables tables;
  const std::string file = tables.pluginRoot() + "/en.lproj/Localizable.strings";
  ScopedStringsTables::write(tables.pluginRoot(), "en", "\"k\" = \"1\";");
  EXPECT_EQ(StringsTable::lookup(Bundle::Plugin, "k"), "1");
  // Written directly because ScopedStringsTables::write() would flush the cache and hide what is
  // tested. The temporary stream closes at the end of the statement, so the new text is on disk
  // before the lookup.
  std::ofstream(file, std::ios::binary) << "\"k\" = \"2\";";
  EXPECT_EQ(StringsTable::lookup(Bundle::Plugin, "k"), "1");
  StringsTable::flushCache();
  EXPECT_EQ(StringsTable::lookup(Bundle::Plugin, "k"), "2");
  std::ofstream(file, std::ios::binary) << "\"k\" = \"3\";";
  // The roots passed are the ones already set, so the call drops the cached files even when
  // neither root changes.
  StringsTable::setResourceRoots(tables.pluginRoot(), tables.hostRoot());
  EXPECT_EQ(StringsTable::lookup(Bundle::Plugin, "k"), "3");
}

}  // namespace
