#pragma once
// VxModelFilterParser: the tokenizer and parser of the in-memory filter language, a small
// subset of SQL where clauses:
//
//   clause    := list, then the end of the tokens
//   list      := member { connective member }      (every connective of a list the same,
//                                                   "and" or "or")
//   member    := "(" list ")" | predicate
//   predicate := field ("=" | "<>" | "!=") value
//              | field ["not"] "like" value ["escape" token]
//              | field "is" ["not"] "null"
//              | field ["not"] "in" ("(#?)" | "(" [literal {"," literal}] ")")
//   value     := integer | "?" | quoted text;   literal := integer | quoted text
//   field     := a word (or double-quoted text) naming a field of the entity that is
//                neither derived nor of type kDecimal
//
// Anything else is refused (null), and the caller answers that where text with SQL; so is
// a text whose parentheses nest deeper than kMaxNesting (the parse never recurses further).
// Thread safety: one parser serves one parse on one thread.
//
//   VxModelFilterParser parser("isInTrash=1 and albumSubclass in (2,3)", entity);
//   platform::Ref<VxModelFilter> filter = parser.parseModelFilter();

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Class.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace JVMB_QUILLA {

class VxEntity;
class VxModelFilter;
class VxModelFilterMember;

class VxModelFilterParser : public platform::Object {
  QUILLAN_CLASS

 public:
  // Parentheses nest at most this deep.
  static constexpr int kMaxNesting = 256;

  // Keeps both and tokenizes the clause. The entity is not retained: table classes
  // register their filters from their own constructors, before anything owns them.
  VxModelFilterParser(const std::string& sql, VxEntity* entity);
  ~VxModelFilterParser() override;

  // The whole clause as a filter (a single predicate becomes an and-filter holding it);
  // null when the text is refused.
  platform::Ref<VxModelFilter> parseModelFilter();
  // The grammar's productions: a list, one member, a set of literals "(1,'a')". Each
  // answers null when it refuses.
  platform::Ref<VxModelFilterMember> parseFilterOrPredicate();
  platform::Ref<VxModelFilterMember> parsePredicate();
  // A set Value of the literals (empty for "()"), nil when refused.
  platform::Value parseSetOfLiterals();

  // Token access. Tokens are texts (words, marks, quoted texts with their single quotes)
  // and integer numbers; nil at the end.
  platform::Value peekToken() const;
  // Moves to the next token and answers it.
  platform::Value nextToken();
  // Answers the current token and moves on.
  platform::Value getToken();
  // No tokens, or the index is at or past their count.
  bool atEof() const;

  // The tokens of a text, or nothing when the tokenizer refuses it.
  static std::optional<platform::ValueArray> sqlTokensForString(const std::string& text);
  // "=" 1, "<>" and "!=" 2, "like" 3, anything else 0.
  static int32_t predicateTypeForString(const platform::Value& token);
  // The operator text of a predicate type ("=", " like ", " is null"...); nothing for a
  // code outside 1-8.
  static std::optional<std::string> stringForPredicateType(int32_t type);

  // Accessors.
  const std::string& sql() const { return _sql; }
  void setSql(const std::string& sql) { _sql = sql; }
  VxEntity* entity() const { return _entity; }
  void setEntity(VxEntity* entity) { _entity = entity; }
  // Nothing when the tokenizer refused the text.
  const std::optional<platform::ValueArray>& tokens() const { return _tokens; }
  void setTokens(std::optional<platform::ValueArray> tokens) { _tokens = std::move(tokens); }
  int64_t nextTokenIndex() const { return _nextTokenIndex; }
  void setNextTokenIndex(int64_t index) { _nextTokenIndex = index; }
  uint64_t nextArgIndex() const { return _nextArgIndex; }
  void setNextArgIndex(uint64_t index) { _nextArgIndex = index; }

 private:
  std::string _sql;
  VxEntity* _entity;  // not retained
  std::optional<platform::ValueArray> _tokens;
  int64_t _nextTokenIndex = 0;
  uint64_t _nextArgIndex = 0;
  int _nesting = 0;  // "(" open in the parse
};

}  // namespace JVMB_QUILLA
