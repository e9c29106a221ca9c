#pragma once
// WZKeywordSelect: the select of keyword criteria: the versions carrying given keywords
// (any of them, each of them, or exactly them) or keywords whose names match a condition,
// a keyword always counting with all its descendants. It renders one statement over the
// keyword-for-version table, possibly a compound of parts joined by "intersect", "union" or
// "except", binding lists of keyword ids found in the library when it renders; the base
// class runs it. Names, ids and words come from stored queries: they are bound, never
// written into the SQL.
//
// Threading: built on one thread, then only read; rendering looks the keywords up afresh.
//
//   auto s = WZKeywordSelect::selectFromFilter(keywordFilter);
//   Ref<VxRidList> ids = s->matchingVersionIdsLimitedToFromDatabase(nullptr, db);

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Value.h"
#include "query/WZSelect.h"

namespace QZN {

class WZMultiItemQuery;
class WZWhereClause;
class WZWherePredicate;

class WZKeywordSelect : public WZSelect {
  QUILLAN_CLASS
 public:
  // init: no keywords, combine 0, the keyword table.
  WZKeywordSelect();
  ~WZKeywordSelect() override;

  // Nil for a disabled filter or one without enabled subqueries; else the keywords of the
  // enabled subqueries' first values with the sub-selects of the filter's match type.
  static Ref<WZKeywordSelect> selectFromFilter(WZMultiItemQuery* filter);
  // A text criterion on keyword names (see the source); nil for qualifiers it has no
  // select for, and for like qualifiers without words.
  static Ref<WZSelect> selectForQualifierFirstValue(int64_t qualifier, const Value& firstValue);
  // The versions with a keyword matching the predicate on the keyword table.
  static Ref<WZKeywordSelect> selectKeywordsLike(const Ref<WZWherePredicate>& predicate);

  // Creates the sub-selects of a match type: 0 and 16 any keyword; 1 each keyword
  // (intersect); 17 each keyword (union); 33 no other keyword, then each keyword.
  void setQueriesForMatchType(int32_t matchType);
  int32_t matchType() const { return _matchType; }
  void setMatchType(int32_t matchType) { _matchType = matchType; }
  // The keywords asked for, each once, in the order added: a name, a keyword id, or a
  // row-id list or set of keyword ids.
  const platform::ValueArray& keywordStrings() const { return _keywordStrings; }
  void addKeywordString(const Value& keyword);
  const Ref<WZWhereClause>& keywordsLike() const { return _keywordsLike; }
  void setKeywordsLike(Ref<WZWhereClause> clause) { _keywordsLike = std::move(clause); }
  int32_t combine() const { return _combine; }
  void setCombine(int32_t combine) { _combine = combine; }
  const Ref<WZSelect>& forAllKeywords() const { return _forAllKeywords; }
  void setForAllKeywords(Ref<WZSelect> s) { _forAllKeywords = std::move(s); }
  const Ref<WZSelect>& forEachKeyword() const { return _forEachKeyword; }
  void setForEachKeyword(Ref<WZSelect> s) { _forEachKeyword = std::move(s); }
  const Ref<WZSelect>& forExactMatchOnly() const { return _exactMatchOnly; }
  void setForExactMatchOnly(Ref<WZSelect> s) { _exactMatchOnly = std::move(s); }

  // The statement (the limit is applied by the base class afterwards). Nil without keywords
  // or sub-selects, and when no keyword asked for exists and no part would be rendered.
  std::optional<std::string> queryWithBindingValuesBindingVariablesLimitedToFromDatabase(
      platform::ValueArray& bindingValues, WZBindingVariables& variables, const VxRidList* limit,
      WZDatabase* database) const override;
  std::string descriptionWithIndent(int64_t level) const override;

 private:
  // The ids of one entry with all their descendants; empty when it finds no keyword.
  static platform::ValueSet keywordIdsOfEntry(const Value& entry, WZDatabase* database);
  // Whether the statement is wrapped in "select * from (" ... ")".
  bool isWrapped() const;

  platform::ValueArray _keywordStrings;
  Ref<WZWhereClause> _keywordsLike;
  int32_t _matchType = 0;
  Ref<WZSelect> _forAllKeywords;
  int32_t _combine = 0;
  Ref<WZSelect> _forEachKeyword;
  Ref<WZSelect> _exactMatchOnly;
};

}  // namespace QZN
