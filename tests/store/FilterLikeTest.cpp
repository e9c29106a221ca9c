// The in-memory LIKE matcher against the engine's own "text like pattern escape '\'".
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/VxModelPredicate.h"

namespace JVMB_QUILLA {
namespace {

// Every string of up to `maxLen` pieces over `alphabet`.
std::vector<std::string> allStrings(const std::vector<std::string>& alphabet, size_t maxLen) {
  // The empty string is the only one of length 0 and seeds the first round. With 9 pieces and
  // maxLen 3 the result has 1 + 9 + 81 + 729 = 820 strings.
  std::vector<std::string> out{""};
  size_t begin = 0;
  for (size_t len = 1; len <= maxLen; ++len) {
    // The end is fixed before the loop appends to the same vector. The range from begin to end
    // then holds just the strings of the previous length, and each is extended once by every
    // piece.
    size_t end = out.size();
    for (size_t i = begin; i < end; ++i)
      for (const auto& a : alphabet) out.push_back(out[i] + a);
    begin = end;
  }
  return out;
}

// The (pattern, text) index pairs that SQLite's LIKE matches.
std::set<std::pair<int, int>> sqliteMatches(const std::vector<std::string>& patterns,
                                            const std::vector<std::string>& texts) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  sqlite3_exec(db, "create table P (i integer, v text); create table T (i integer, v text)", nullptr, nullptr, nullptr);
  auto fill = [db](const char* sql, const std::vector<std::string>& values) {
    // One transaction around all the inserts spares SQLite a commit for each row.
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    for (size_t i = 0; i < values.size(); ++i) {
      sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(i));
      // SQLITE_STATIC makes SQLite use the string's own memory without copying it, so the values
      // must stay alive and unchanged until the statement is done with them. They do, as the
      // caller owns the vector throughout.
      sqlite3_bind_text(st, 2, values[i].c_str(), -1, SQLITE_STATIC);
      sqlite3_step(st);
      // A statement that has been stepped must be reset before new values can be bound for the
      // next row.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  };
  fill("insert into P values (?,?)", patterns);
  fill("insert into T values (?,?)", texts);
  std::set<std::pair<int, int>> out;
  sqlite3_stmt* st = nullptr;
  // The join without a condition on the indexes tests every pattern against every text in one
  // query. Results are index pairs, so equal strings at different positions stay apart.
  EXPECT_EQ(sqlite3_prepare_v2(db, "select P.i, T.i from P, T where T.v like P.v escape '\\'", -1, &st, nullptr),
            SQLITE_OK);
  while (sqlite3_step(st) == SQLITE_ROW) out.emplace(sqlite3_column_int(st, 0), sqlite3_column_int(st, 1));
  // The statement goes first, because sqlite3_close refuses to close a connection that still has
  // unfinalized statements.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

void expectSameAsSqlite(const std::vector<std::string>& patterns, const std::vector<std::string>& texts) {
  std::set<std::pair<int, int>> expected = sqliteMatches(patterns, texts);
  int differences = 0;
  for (size_t p = 0; p < patterns.size(); ++p) {
    for (size_t t = 0; t < texts.size(); ++t) {
      bool ours = compareUsingLike(patterns[p].c_str(), texts[t].c_str()) != 0;
      bool engine = expected.count({static_cast<int>(p), static_cast<int>(t)}) != 0;
      // The counter rises only when the two results differ, since && skips it otherwise. The first
      // ten differences are printed in full; later ones are just counted, and the final check
      // reports the total.
      if (ours != engine && ++differences <= 10)
        ADD_FAILURE() << "'" << texts[t] << "' like '" << patterns[p] << "': ours " << ours << ", engine " << engine;
    }
  }
  EXPECT_EQ(differences, 0);
}

TEST(FilterLike, ExhaustiveShortPatternsMatchTheEngine) {
  // Wildcards, the escape, ASCII letters in both cases, letters beyond ASCII in both
  // cases (one and two bytes longer), and a quote.
  const std::vector<std::string> alphabet = {"a", "B", "b", "%", "_", "\\", "\xC3\xA9" /* é */, "\xC3\x89" /* É */,
                                             "'"};
  std::vector<std::string> strings = allStrings(alphabet, 3);
  // The same 820 strings serve as patterns and as texts, giving 672,400 pairs. Patterns ending in
  // a lone backslash and backslashes before ordinary letters are among them.
  expectSameAsSqlite(strings, strings);
}

TEST(FilterLike, RandomLongerPatternsMatchTheEngine) {
  // Escaped pairs are single pieces here so that they turn up often. The lone backslash may still
  // land before any other piece, or at the end of the pattern.
  const std::vector<std::string> patternPieces = {"a",
                                                  "A",
                                                  "z",
                                                  "%",
                                                  "_",
                                                  "\\%",
                                                  "\\_",
                                                  "\\\\",
                                                  "\\a",
                                                  "\xCE\xA3" /* Σ */,
                                                  "\xCF\x83" /* σ */,
                                                  "\xE2\x82\xAC" /* € */,
                                                  "\xF0\x9F\x98\x80",
                                                  "\\"};
  const std::vector<std::string> textPieces = {
      "a", "A", "z", "Z", "%", "_", "\\", "\xCE\xA3", "\xCF\x83", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", " "};
  // The fixed seed makes a failure repeatable. Plain remainders are used because the standard
  // fixes the generator's sequence, but not the results of its distribution classes.
  std::mt19937 rng(12345);
  auto make = [&rng](const std::vector<std::string>& pieces, size_t maxLen) {
    std::string s;
    // The length runs from 0 to maxLen inclusive, so empty patterns and texts can occur.
    size_t len = rng() % (maxLen + 1);
    for (size_t i = 0; i < len; ++i) s += pieces[rng() % pieces.size()];
    return s;
  };
  std::vector<std::string> patterns, texts;
  for (int i = 0; i < 400; ++i) patterns.push_back(make(patternPieces, 7));
  for (int i = 0; i < 400; ++i) texts.push_back(make(textPieces, 9));
  // Texts that the patterns are likely to match: the patterns with their wildcards filled.
  for (const auto& p : patterns) {
    // For example, the pattern a\%_% becomes the text a%qxy: the escaped percent sign is kept as a
    // character, "_" becomes "q" and "%" becomes "xy".
    std::string t;
    for (size_t i = 0; i < p.size(); ++i) {
      // A backslash at the very end has nothing to escape and is copied as it is. Working by bytes
      // is sound, as no byte of a multi-byte UTF-8 character equals a wildcard or a backslash.
      if (p[i] == '\\' && i + 1 < p.size())
        t += p[++i];
      else if (p[i] == '%')
        t += "xy";
      else if (p[i] == '_')
        t += "q";
      else
        t += p[i];
    }
    texts.push_back(t);
  }
  expectSameAsSqlite(patterns, texts);
}

TEST(FilterLike, RulesOfTheMatcher) {
  // These expectations are written out by hand, so they state the matcher's rules without asking
  // the engine.
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"a_c", "ABC", true},      {"%", "", true},     {"\\%", "%", true},
      {"\\%", "a", false},       {"\\%", "", false},  {"\xC3\xA9", "\xC3\x89", false},  // é does not match É
      {"_", "\xC3\xA9", true},                                                          // one character, two bytes
      {"__", "\xC3\xA9", false}, {"a%", "abc", true}, {"a", "ab", false},               // the whole text
      {"[a]", "a", false},                                                              // no bracket syntax
      {"a\\", "a", false},  // a trailing escape matches nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(compareUsingLike(c.pattern, c.text) != 0, c.match) << c.pattern << " / " << c.text;
  // A null pattern or a null text counts as no match.
  EXPECT_EQ(compareUsingLike(nullptr, "a"), 0);
  EXPECT_EQ(compareUsingLike("a", nullptr), 0);
}

}  // namespace
}  // namespace JVMB_QUILLA
