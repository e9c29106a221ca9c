#pragma once
// StringsTable: the localized text tables of the plug-in's resources and of the host
// application's, the platform's bundle lookup of "<table>.strings" in our form.
//
// Each bundle has a resources folder (the setting below; none until set) holding one
// "<lang>.lproj/" folder per language. A lookup tries the user's languages in order
// (preferredLanguages) and answers the first table that holds the key. A missing,
// unreadable or damaged file, a missing folder and an unset root read as empty tables. Files
// are read once and kept until the roots change or flushCache.
//
// The file text is UTF-8 (a byte-order mark is skipped) or UTF-16 with a byte-order mark:
// entries `"key" = "value";`, a lone `"key";` (the key is its own value), unquoted words of
// letters, digits and "_$+/:.-", the escapes \" \\ \n \t \r \a \b \f \v \Uxxxx (UTF-16
// units, pairs joined) and \ooo (octal), and comments (/* */ and //). A file that breaks
// these rules reads as empty.
//
//   StringsTable::setResourceRoots(pluginResources, hostResources);
//   StringsTable::lookup(StringsTable::Bundle::Plugin, "orientationSquare");   // "Square"
//
// Thread safety: every member may be called from any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Export.h"

namespace platform {

class QPLAT_API StringsTable {
 public:
  enum class Bundle { Plugin, Host };
  using Entries = std::unordered_map<std::string, std::string>;

  static constexpr const char* kDefaultTable = "Localizable";

  StringsTable() = delete;

  // The resources folders of the plug-in and of the host application ("" for none).
  static void setResourceRoots(std::string pluginRoot, std::string hostRoot);
  static std::string resourceRoot(Bundle bundle);

  // The languages tried, in order: the entries of LANGUAGE (":"-separated), then LC_ALL,
  // LC_MESSAGES and LANG, each as given ("pt_BR"), with "-" ("pt-BR") and without its
  // region ("pt"), then "en". Codesets and modifiers ("de_DE.UTF-8@euro") are dropped;
  // "C", "POSIX" and names with other characters than letters, digits, "_" and "-" are
  // skipped. Read from the environment at each call.
  static std::vector<std::string> preferredLanguages();

  // The localizations of the bundle: the names of the "<name>.lproj" folders of its
  // resources folder, sorted; empty without a root.
  static std::vector<std::string> localizations(Bundle bundle);
  // The first of `localizations` that the user's languages pick: for each language of
  // preferredLanguages in order, the localization of that name, or one of the older
  // English names of that language ("French" for "fr"); nullopt when none is picked.
  static std::optional<std::string> preferredLocalizationFrom(const std::vector<std::string>& localizations);

  // The text of `key` in `table` of the bundle; nullopt when no language's table has it.
  // A table name with "/" or that is empty finds nothing.
  static std::optional<std::string> lookup(Bundle bundle, std::string_view key, std::string_view table = kDefaultTable);

  // The entries of a strings file; nullopt when the bytes break the rules above.
  static std::optional<Entries> parse(std::span<const uint8_t> bytes);

  // Forgets the files read so far.
  static void flushCache();
};

}  // namespace platform
