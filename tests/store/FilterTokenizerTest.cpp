// The tokenizer of the in-memory filter language.
#include <gtest/gtest.h>

#include <string>

#include "store/VxModelFilter.h"
#include "store/VxModelFilterParser.h"
#include "store/VxModelPredicate.h"

namespace JVMB_QUILLA {
namespace {

using platform::Value;

// Tokens written one per element, numbers as "#n" so that they differ from texts.
std::string show(const std::optional<platform::ValueArray>& tokens) {
  // A refused text is an empty optional, while a blank text is an empty list of tokens and shows
  // as "". The marker keeps the two apart.
  if (!tokens) return "<refused>";
  std::string s;
  for (const Value& t : *tokens) {
    if (!s.empty()) s += " | ";
    // The mark separates the integer 7 from a text token 7. Quoted texts need none, since their
    // tokens keep the single quotes.
    if (t.isInteger()) s += '#';
    s.append(t.isInteger() ? t.stringValue() : t.text());
  }
  return s;
}

TEST(FilterTokenizer, TokensOfTexts) {
  // The rows cover the edges of the language: "a1" splits into a word and a number, "+7" loses its
  // sign, "(#?)" is one token while a bare "#?" is refused, and integers are accepted up to both
  // 64-bit limits.
  struct Case {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"isInTrash=1 and albumSubclass in (2,3)", "isInTrash | = | #1 | and | albumSubclass | in | ( | #2 | , | #3 | )"},
      {"  a<>-5\n\tor b!=+7 ", "a | <> | #-5 | or | b | != | #7"},
      {"a<=1 b>=2 c<3 d>4", "a | <= | #1 | b | >= | #2 | c | < | #3 | d | > | #4"},
      {"uuid in (#?) and name like ? escape '\\'", "uuid | in | (#?) | and | name | like | ? | escape | '\\'"},
      {"name='it''s'", "name | = | 'it' | 's'"},  // adjacent texts, no doubling
      {"name=' a b '", "name | = | ' a b '"},     // blanks inside quotes are kept
      {"\"isInTrash\"=0", "isInTrash | = | #0"},  // a double-quoted name acts as a word
      {"caf\xC3\xA9=1", "caf\xC3\xA9 | = | #1"},  // letters of any alphabet
      {"a1", "a | #1"},
      {"", ""},
      {"   ", ""},
      {"9223372036854775807", "#9223372036854775807"},
      {"-9223372036854775808", "#-9223372036854775808"},
      // Refused.
      {"is_in_trash=1", "<refused>"},
      {"a.b=1", "<refused>"},
      {"a=#?", "<refused>"},
      {"a='open", "<refused>"},
      {"\"open=1", "<refused>"},
      {"a=1.5", "<refused>"},
      {"a=-", "<refused>"},
      {"9223372036854775808", "<refused>"},  // beyond 64 bits: left to SQL
      {"a=\xE2\x82\xAC", "<refused>"},       // a symbol is no letter
      {"a=\xFF", "<refused>"},               // malformed UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(show(VxModelFilterParser::sqlTokensForString(c.text)), c.tokens) << c.text;
}

TEST(FilterTokenizer, PredicateTypeTexts) {
  EXPECT_EQ(VxModelFilterParser::predicateTypeForString(Value("=")), 1);
  EXPECT_EQ(VxModelFilterParser::predicateTypeForString(Value("<>")), 2);
  // Both spellings of "not equal" share type 2, so a filter written with != is rendered with <>.
  EXPECT_EQ(VxModelFilterParser::predicateTypeForString(Value("!=")), 2);
  EXPECT_EQ(VxModelFilterParser::predicateTypeForString(Value("like")), 3);
  // Words are compared exactly, so the upper-case form is unknown and gives 0, as does a token
  // that is not text.
  EXPECT_EQ(VxModelFilterParser::predicateTypeForString(Value("LIKE")), 0);
  EXPECT_EQ(VxModelFilterParser::predicateTypeForString(Value(1)), 0);
  const char* texts[] = {"=", "<>", " like ", " not like ", " in ", " not in ", " is null", " is not null"};
  // Types start at 1 and the array at 0, hence t - 1. The fallback "?" turns a missing text into
  // an ordinary mismatch.
  for (int t = 1; t <= 8; ++t) EXPECT_EQ(VxModelFilterParser::stringForPredicateType(t).value_or("?"), texts[t - 1]);
  EXPECT_FALSE(VxModelFilterParser::stringForPredicateType(0));
  EXPECT_FALSE(VxModelFilterParser::stringForPredicateType(9));
}

TEST(FilterTokenizer, TokenWalk) {
  // The tokens are a, = and 1. Peeking leaves the position at 0, getToken returns "a" and then
  // steps to 1, and nextToken steps to 2 first and returns the 1 found there.
  VxModelFilterParser parser("a = 1", nullptr);
  EXPECT_FALSE(parser.atEof());
  EXPECT_EQ(parser.peekToken(), Value("a"));
  EXPECT_EQ(parser.getToken(), Value("a"));
  EXPECT_EQ(parser.nextToken(), Value(1));
  EXPECT_EQ(parser.nextTokenIndex(), 2);
  // Stepping past the last token gives nil, and further reads stay nil.
  EXPECT_TRUE(parser.nextToken().isNil());
  EXPECT_TRUE(parser.atEof());
  EXPECT_TRUE(parser.getToken().isNil());
  // A refused text leaves the parser without tokens, so it is at its end from the start and
  // parsing gives no filter.
  VxModelFilterParser refused("a_b", nullptr);
  EXPECT_FALSE(refused.tokens());
  EXPECT_TRUE(refused.atEof());
  EXPECT_FALSE(refused.parseModelFilter());
}

}  // namespace
}  // namespace JVMB_QUILLA
