/*
 * Finds localized texts by reading strings files from per-language folders under two configurable
 * roots. A lookup walks the user's languages, builds a path for each and asks tableAt for the
 * parsed table, which comes from a shared cache or from the file by way of decodeText and Parser.
 * Parsing works on UTF-16 units throughout and converts to UTF-8 only when an entry is stored. One
 * mutex guards roots and cache, and tables are handed out as shared constant objects, so a flush
 * does not disturb a lookup in progress.
 */
#include "platform/StringsTable.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/FileManager.h"
#include "platform/Utf16.h"

namespace platform {

namespace {

// --- The file text.

std::optional<std::u16string> decodeText(std::span<const uint8_t> b) {
  // The mark gives the byte order: FE FF 00 41 and FF FE 41 00 both read as "A". An odd byte count
  // leaves half a unit, so the whole text is refused.
  if (b.size() >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE))) {
    if (b.size() % 2 != 0) return std::nullopt;
    const bool bigEndian = b[0] == 0xFE;
    std::u16string text;
    text.reserve(b.size() / 2 - 1);
    for (size_t i = 2; i < b.size(); i += 2)
      text.push_back(static_cast<char16_t>(bigEndian ? (b[i] << 8) | b[i + 1] : (b[i + 1] << 8) | b[i]));
    return text;
  }
  if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) b = b.subspan(3);
  return utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

bool isWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' ||
         c == u'+' || c == u'/' || c == u':' || c == u'.' || c == u'-';
}

// What a one-letter escape stands for, or 0.
char16_t escapedCharacter(char16_t e) {
  constexpr std::pair<char16_t, char16_t> kEscapes[] = {{u'n', u'\n'}, {u't', u'\t'}, {u'r', u'\r'}, {u'a', u'\a'},
                                                        {u'b', u'\b'}, {u'f', u'\f'}, {u'v', u'\v'}};
  for (const auto& [letter, character] : kEscapes)
    if (e == letter) return character;
  // Zero can mean "none" because no letter in the table stands for NUL.
  return 0;
}

int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

class Parser {
 public:
  explicit Parser(std::u16string text) : t_(std::move(text)) {}

  // Reads entries until the text ends between two of them, the one place where ending is allowed;
  // an empty or comment-only text thus gives an empty table. An error anywhere discards the
  // entries already read.
  std::optional<StringsTable::Entries> entries() {
    StringsTable::Entries out;
    while (skipSpaceAndComments()) {
      if (i_ >= t_.size()) return out;
      std::optional<std::u16string> key = string();
      if (!key || !skipSpaceAndComments()) return std::nullopt;
      // The key stands in as the value until an equals sign brings another, which covers the lone
      // `"key";` form.
      std::u16string value = *key;
      if (i_ < t_.size() && t_[i_] == u'=') {
        ++i_;
        if (!skipSpaceAndComments()) return std::nullopt;
        std::optional<std::u16string> v = string();
        if (!v || !skipSpaceAndComments()) return std::nullopt;
        value = std::move(*v);
      }
      if (i_ >= t_.size() || t_[i_] != u';') return std::nullopt;
      ++i_;
      // Converting whole strings joins surrogates written as two escapes: \UD83D\UDE00 becomes one
      // character. Of duplicate keys, the last one holds.
      out.insert_or_assign(utf16ToUtf8(*key), utf16ToUtf8(value));
    }
    return std::nullopt;
  }

 private:
  // Passes white space and comments; NO for a comment that does not end.
  bool skipSpaceAndComments() {
    while (i_ < t_.size()) {
      char16_t c = t_[i_];
      if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v' || c == 0xFEFF ||
          c == 0x2028 || c == 0x2029) {
        ++i_;
      } else if (c == u'/' && i_ + 1 < t_.size() && t_[i_ + 1] == u'*') {
        size_t end = t_.find(u"*/", i_ + 2);
        if (end == std::u16string::npos) return false;
        i_ = end + 2;
      } else if (c == u'/' && i_ + 1 < t_.size() && t_[i_ + 1] == u'/') {
        while (i_ < t_.size() && t_[i_] != u'\n' && t_[i_] != u'\r') ++i_;
      } else {
        break;
      }
    }
    return true;
  }

  // Reads a quoted string or an unquoted word at the current position and leaves `i_` just behind
  // it. A word needs at least one character, while `""` is a valid empty string.
  std::optional<std::u16string> string() {
    if (i_ >= t_.size()) return std::nullopt;
    if (t_[i_] != u'"') {
      size_t start = i_;
      while (i_ < t_.size() && isWordChar(t_[i_])) ++i_;
      if (i_ == start) return std::nullopt;
      return t_.substr(start, i_ - start);
    }
    ++i_;
    std::u16string s;
    while (i_ < t_.size()) {
      char16_t c = t_[i_++];
      if (c == u'"') return s;
      if (c != u'\\') {
        s.push_back(c);
        continue;
      }
      if (i_ >= t_.size()) return std::nullopt;
      char16_t e = t_[i_++];
      if (char16_t c = escapedCharacter(e)) {
        s.push_back(c);
      } else if (e == u'U') {  // up to four hex digits: one UTF-16 unit
        unsigned unit = 0;
        // Stops early at the first character that is no hex digit: \U41 before a space gives 0x41,
        // "A", and the space is read as ordinary text.
        for (int n = 0; n < 4 && i_ < t_.size() && hexDigit(t_[i_]) >= 0; ++n) unit = unit * 16 + hexDigit(t_[i_++]);
        s.push_back(static_cast<char16_t>(unit));
      } else if (e >= u'0' && e <= u'7') {  // up to three octal digits
        // The first digit is already taken, so at most two more follow: \101 gives (1 * 8 + 0) * 8
        // + 1 = 65, "A". The largest, \777, is 511 and fits a unit.
        unsigned code = e - u'0';
        for (int n = 1; n < 3 && i_ < t_.size() && t_[i_] >= u'0' && t_[i_] <= u'7'; ++n)
          code = code * 8 + (t_[i_++] - u'0');
        s.push_back(static_cast<char16_t>(code));
      } else {
        s.push_back(e);  // \" \\ and any other character stand for themselves
      }
    }
    return std::nullopt;  // no closing quote
  }

  std::u16string t_;
  // The next unread unit; each reading step moves it forward only.
  size_t i_ = 0;
};

// --- Languages.

bool isLanguageName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

// Appends the forms of one locale name, most specific first: "pt_BR.UTF-8" adds "pt_BR", "pt-BR"
// and "pt". Names already listed keep their earlier, stronger place, so "pt-BR", whose dashed form
// is the same, adds only two.
void addLanguage(std::vector<std::string>& out, std::string_view entry) {
  entry = entry.substr(0, entry.find_first_of(".@"));
  if (entry == "C" || entry == "POSIX" || !isLanguageName(entry)) return;
  auto add = [&](std::string name) {
    for (const std::string& have : out)
      if (have == name) return;
    out.push_back(std::move(name));
  };
  std::string full(entry);
  add(full);
  size_t sep = full.find_first_of("_-");
  if (sep == std::string::npos) return;
  std::string dashed = full;
  for (char& c : dashed) c = c == '_' ? '-' : c;
  add(dashed);
  add(full.substr(0, sep));
}

// --- Settings and the files read.

struct State {
  std::mutex lock;
  std::string pluginRoot, hostRoot;
  // Parsed tables by full path. A file that could not be read or parsed is kept too, as an empty
  // table, so it is not tried again at every lookup.
  std::map<std::string, std::shared_ptr<const StringsTable::Entries>, std::less<>> files;
};

State& state() {
  static State* s = new State;  // never destroyed: lookups may run during exit
  return *s;
}

std::shared_ptr<const StringsTable::Entries> tableAt(const std::string& path) {
  State& s = state();
  {
    std::lock_guard g(s.lock);
    auto it = s.files.find(path);
    if (it != s.files.end()) return it->second;
  }
  // The file is read without the lock, so slow reading does not hold up other threads. Two threads
  // may therefore read the same file at once.
  auto entries = std::make_shared<StringsTable::Entries>();
  if (std::optional<Bytes> bytes = FileManager::defaultManager().contentsAtPath(path))
    if (std::optional<StringsTable::Entries> parsed = StringsTable::parse(*bytes)) *entries = std::move(*parsed);
  std::lock_guard g(s.lock);
  // emplace leaves an existing entry alone, so a thread that finishes second drops its own copy
  // and returns the table stored first.
  return s.files.emplace(path, std::move(entries)).first->second;
}

}  // namespace

void StringsTable::setResourceRoots(std::string pluginRoot, std::string hostRoot) {
  State& s = state();
  std::lock_guard g(s.lock);
  s.pluginRoot = std::move(pluginRoot);
  s.hostRoot = std::move(hostRoot);
  s.files.clear();
}

std::string StringsTable::resourceRoot(Bundle bundle) {
  State& s = state();
  std::lock_guard g(s.lock);
  return bundle == Bundle::Plugin ? s.pluginRoot : s.hostRoot;
}

std::vector<std::string> StringsTable::preferredLanguages() {
  std::vector<std::string> out;
  if (const char* list = std::getenv("LANGUAGE")) {
    std::string_view rest(list);
    while (!rest.empty()) {
      size_t colon = rest.find(':');
      // For "de_AT:fr" this passes "de_AT" and then "fr". Empty parts between colons are turned
      // down by addLanguage.
      addLanguage(out, rest.substr(0, colon));
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  // All three variables contribute, not just the first one set, so a lower one still serves as a
  // fallback.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(name)) addLanguage(out, value);
  addLanguage(out, "en");
  return out;
}

std::vector<std::string> StringsTable::localizations(Bundle bundle) {
  std::vector<std::string> names;
  const std::string root = resourceRoot(bundle);
  if (root.empty()) return names;
  std::error_code ec;
  // The error_code forms make a missing or unreadable folder end the loop instead of throwing.
  for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    constexpr std::string_view kSuffix = ".lproj";
    // The strict size test leaves out a folder named just ".lproj", which would give an empty
    // language name.
    if (name.size() > kSuffix.size() && name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0 &&
        it->is_directory(ec))
      names.push_back(name.substr(0, name.size() - kSuffix.size()));
  }
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> StringsTable::preferredLocalizationFrom(const std::vector<std::string>& localizations) {
  // The older English names of localization folders, by language code.
  static const std::map<std::string, std::string, std::less<>> kEnglishNames{
      {"en", "English"}, {"de", "German"}, {"fr", "French"}, {"ja", "Japanese"},
      {"es", "Spanish"}, {"nl", "Dutch"},  {"it", "Italian"}};
  // The user's order outweighs that of `localizations`. With "fr_CA" and the folders "English" and
  // "French", "fr_CA" and "fr-CA" match nothing, then "fr" picks "French" before "en" is reached.
  for (const std::string& language : preferredLanguages()) {
    for (const std::string& l : localizations)
      if (l == language) return l;
    auto english = kEnglishNames.find(language);
    if (english == kEnglishNames.end()) continue;
    for (const std::string& l : localizations)
      if (l == english->second) return l;
  }
  return std::nullopt;
}

std::optional<std::string> StringsTable::lookup(Bundle bundle, std::string_view key, std::string_view table) {
  // A slash would let the table name lead out of the language's folder.
  if (table.empty() || table.find('/') != std::string_view::npos) return std::nullopt;
  const std::string root = resourceRoot(bundle);
  if (root.empty()) return std::nullopt;
  for (const std::string& language : preferredLanguages()) {
    // Each language is tried for the key itself, not just for the file, so a partly translated
    // table falls back to the next language entry by entry.
    auto entries = tableAt(root + "/" + language + ".lproj/" + std::string(table) + ".strings");
    auto it = entries->find(std::string(key));
    if (it != entries->end()) return it->second;
  }
  return std::nullopt;
}

std::optional<StringsTable::Entries> StringsTable::parse(std::span<const uint8_t> bytes) {
  std::optional<std::u16string> text = decodeText(bytes);
  if (!text) return std::nullopt;
  return Parser(std::move(*text)).entries();
}

void StringsTable::flushCache() {
  State& s = state();
  std::lock_guard g(s.lock);
  s.files.clear();
}

}  // namespace platform
