// The keyword select: its sub-selects by match type, the compound statement binding the
// keyword ids (with all descendants) found when it renders, and its constructors for
// filters, text criteria and keyword conditions.
#include "query/WZKeywordSelect.h"

#include "library/database/WZDatabase.h"
#include "library/entities/WZKeywordEntity.h"
#include "library/entities/WZKeywordForVersionEntity.h"
#include "library/model/WZKeyword.h"
#include "platform/Text.h"
#include "query/WZInvertSelect.h"
#include "query/WZMultiItemQuery.h"
#include "query/WZSingleItemQuery.h"
#include "query/WZWhereClause.h"
#include "query/WZWherePredicate.h"
#include "sql/VxKPreparedSql.h"
#include "store/VxModel.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::VxModel;
using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(WZKeywordSelect, WZSelect, nullptr, nullptr)

namespace {

// "select distinct versionId from WZKeywordForVersion where keywordId in (#?)" (or "not
// in"), the ids bound by the owner.
Ref<WZSelect> keywordIdSelect(int32_t predicateType) {
  // The predicate is given no values here. The owner must append one id set right after rendering
  // this select, so that values and placeholders stay in step.
  return WZSelect::selectFromTableWherePredicate(
      WZKeywordForVersionVersionId, WZKeywordForVersionTableName,
      WZWherePredicate::predicateWithKeyPredicateType(WZKeywordForVersionKeywordId, predicateType));
}

// These qualifiers search for the words like their positive counterparts; the finished select is
// then wrapped in an inversion.
bool isInvertedTextQualifier(int64_t q) { return q == 24 || q == 26 || q == 31 || q == 32; }

}  // namespace

WZKeywordSelect::WZKeywordSelect() { setTable(WZKeywordTableName); }

WZKeywordSelect::~WZKeywordSelect() = default;

// Nil and repeated entries are dropped. Repeats would otherwise render a second equal part and
// count towards the two entries that make isWrapped true.
void WZKeywordSelect::addKeywordString(const Value& keyword) {
  if (keyword.isNilOrNull()) return;
  for (const Value& present : _keywordStrings)
    if (present == keyword) return;
  _keywordStrings.push_back(keyword);
}

// Chooses how the ids are asked for. For entries that resolve to {3, 4} and {7}, types 0 and 16
// bind {3, 4, 7} to a single select, while types 1, 17 and 33 render one select per entry.
// Sub-selects set earlier are not cleared, so this is meant for a fresh select.
void WZKeywordSelect::setQueriesForMatchType(int32_t matchType) {
  switch (matchType) {
    case 0:
    case 16:
      _forAllKeywords = keywordIdSelect(WZWherePredicate::kInList);
      break;
    case 1:
      _forEachKeyword = keywordIdSelect(WZWherePredicate::kInList);
      break;
    case 17:
      _forEachKeyword = keywordIdSelect(WZWherePredicate::kInList);
      _combine = 1;
      break;
    case 33:
      // Finds versions carrying any keyword outside the asked ones, which are then subtracted. If
      // 3 and 7 are asked for, a version with 3, 7 and 9 is removed because of its row for 9.
      _exactMatchOnly = keywordIdSelect(WZWherePredicate::kNotInList);
      _forEachKeyword = keywordIdSelect(WZWherePredicate::kInList);
      break;
    // Another match type sets no sub-select, and rendering then gives nil.
    default:
      break;
  }
}

Ref<WZKeywordSelect> WZKeywordSelect::selectFromFilter(WZMultiItemQuery* filter) {
  if (!filter || !filter->isEnabled()) return nullptr;
  WZMultiItemQuery::Subqueries enabled = filter->enabledSubqueries();
  if (enabled.empty()) return nullptr;
  auto select = platform::makeRef<WZKeywordSelect>();
  select->setMatchType(filter->matchType());
  for (const auto& query : enabled) {
    // Only criteria carry a first value; an entry of a nested filter contributes nothing.
    if (auto* criterion = dynamic_cast<WZSingleItemQuery*>(query.get()))
      select->addKeywordString(criterion->firstValue());
  }
  select->setQueriesForMatchType(filter->matchType());
  return select;
}

// Qualifiers 23 to 28, 31 and 32 search keyword names, 29 and 30 ask whether a version has
// keywords at all, and the others give nil.
Ref<WZSelect> WZKeywordSelect::selectForQualifierFirstValue(int64_t qualifier, const Value& firstValue) {
  if (qualifier > 32) return nullptr;
  if ((qualifier >= 23 && qualifier <= 28) || qualifier == 31 || qualifier == 32) {
    std::vector<std::string> words;
    if (firstValue.isText()) words = WZKeyword::splitUpMultipleKeywords(platform::Text::decomposed(firstValue.text()));
    // A value that is no text, or splits into no words, gives nil for the inverted qualifiers too,
    // not a select of all versions.
    if (words.empty()) return nullptr;
    const std::string format = WZWherePredicate::searchFormatForQualifier(qualifier).value_or("%%%@%%");
    std::vector<WZWhereClause::Member> likes;
    for (const std::string& word : words) {
      auto like = WZWherePredicate::predicateWithKeyPredicateType(WZKeywordName, WZWherePredicate::kLike);
      // The word is escaped before it goes into the format, so a "%" or "_" typed by the user
      // matches literally while the wildcards of the format keep their meaning.
      like->addValue(
          Value(WZWherePredicate::fillSearchFormat(format, JVMB_QUILLA::VxKPreparedSql::escapeLikeSpecialChars(word))));
      likes.push_back(like);
    }
    auto select = platform::makeRef<WZKeywordSelect>();
    // One matching word is enough; when inverted, a version must match none of them.
    select->setKeywordsLike(WZWhereClause::orClause(likes));
    // Type 0 is needed here: the ids found by name patterns go only into the joint set, which the
    // all-keywords select binds.
    select->setQueriesForMatchType(0);
    // Inverting the versions differs from negating the pattern: a version with "sky" and "sea"
    // would still pass a "not like sky" test through "sea".
    if (isInvertedTextQualifier(qualifier)) return WZInvertSelect::invertSelect(select);
    return select;
  }
  if (qualifier == 29 || qualifier == 30) {
    // Versions with at least one keyword; 29 the others.
    Ref<WZSelect> any =
        WZSelect::selectFromTableWhere(WZKeywordForVersionVersionId, WZKeywordForVersionTableName, nullptr);
    if (qualifier == 29) return WZInvertSelect::invertSelect(any);
    return any;
  }
  return nullptr;
}

// The pattern is used as given; unlike in the text search above, nothing is escaped or decomposed,
// so the caller must do that.
Ref<WZKeywordSelect> WZKeywordSelect::selectKeywordsLike(const Ref<WZWherePredicate>& predicate) {
  auto select = platform::makeRef<WZKeywordSelect>();
  select->setKeywordsLike(WZWhereClause::andClause({predicate}));
  select->setQueriesForMatchType(0);
  return select;
}

// Resolves text by keyword name, a number by model id, and a set or row-id list as several ids.
// The result is empty when no keyword is found.
platform::ValueSet WZKeywordSelect::keywordIdsOfEntry(const Value& entry, WZDatabase* database) {
  platform::ValueSet ids;
  const platform::Class* cls = WZKeyword::staticClass();
  // An entry of another kind (stored data may hold anything) finds nothing.
  if (entry.isText()) {
    if (Ref<WZKeyword> keyword = WZKeyword::findKeywordWithStringFromDatabase(entry, database))
      ids.insert(keyword->modelIdAsNumber());
  } else if (entry.isNumber() && !entry.isBool()) {
    // Booleans are kept out so that true is not taken for model id 1.
    if (Ref<VxModel> keyword = VxModel::modelForIdFromDatabase(cls, entry, database))
      ids.insert(keyword->modelIdAsNumber());
  } else if (entry.isSet() || (entry.isObject() && dynamic_cast<JVMB_QUILLA::VxRidList*>(entry.object().get()))) {
    if (std::optional<JVMB_QUILLA::VxModelSet> keywords = VxModel::modelsForIdsFromDatabase(cls, entry, database))
      for (const auto& k : *keywords) ids.insert(k->modelIdAsNumber());
  }
  // Descendants count as matches: if keyword 3 has the children 4 and 5, entry 3 gives {3, 4, 5},
  // and a version tagged only with 4 is found.
  if (!ids.empty()) WZKeyword::expandSetToIncludeAllChildrenIdsFromDatabase(ids, database);
  return ids;
}

// Shared by the statement and the description so that both show the same brackets. Two entries of
// which only one resolves are still wrapped.
bool WZKeywordSelect::isWrapped() const {
  // Counted on the entries asked for, not on the parts that render.
  return _exactMatchOnly || (_forEachKeyword && _keywordStrings.size() >= 2);
}

// Renders the parts per entry, then the part for all ids, then the exclusion. Each id set is
// pushed directly after its part is rendered, which keeps the values in the order of their
// placeholders.
std::optional<std::string> WZKeywordSelect::queryWithBindingValuesBindingVariablesLimitedToFromDatabase(
    platform::ValueArray& bindingValues, WZBindingVariables& variables, const VxRidList*, WZDatabase* database) const {
  if (_keywordStrings.empty() && !_keywordsLike) return std::nullopt;
  if (!_forAllKeywords && !_forEachKeyword && !_exactMatchOnly) return std::nullopt;
  platform::ValueArray values;  // appended to the caller's only when a statement comes out
  platform::ValueSet allIds;
  std::string parts;
  bool rendered = false;
  // Name patterns take precedence: when they are set, the keyword entries are not looked at.
  if (!_keywordsLike) {
    const std::string word = combineAsString(_combine).value_or("intersect");
    // Entries giving {3, 4}, nothing and {7} render two parts with one combine word between them;
    // the values are {3, 4} and {7}, and allIds is {3, 4, 7}.
    for (const Value& entry : _keywordStrings) {
      platform::ValueSet ids = keywordIdsOfEntry(entry, database);
      if (ids.empty()) continue;  // no keyword: nothing of this entry
      // Must come before the push below, which moves the ids away.
      allIds.insert(ids.begin(), ids.end());
      // For types 0 and 16 the loop only collects ids.
      if (!_forEachKeyword) continue;
      std::optional<std::string> part =
          _forEachKeyword->queryWithBindingValuesBindingVariablesFromDatabase(values, variables, database);
      if (!part) continue;
      // The combine word goes before every part but the first rendered.
      if (rendered) parts += word + "\n";
      parts += *part;
      values.push_back(Value::set(std::move(ids)));
      rendered = true;
    }
  } else {
    // Kept apart from values: these arguments belong to the keyword lookup run right here, not to
    // the statement returned.
    platform::ValueArray likeArgs;
    std::optional<std::string> where =
        _keywordsLike->queryWithBindingValuesBindingVariablesFromDatabase(likeArgs, variables, database);
    if (where) {
      Value found = VxModel::modelIdsFromDatabaseWhereArgs(WZKeyword::staticClass(), database, *where,
                                                           Value::array(std::move(likeArgs)));
      if (found.isSet() && !found.setValue().empty()) {
        platform::ValueSet ids(found.setValue().begin(), found.setValue().end());
        WZKeyword::expandSetToIncludeAllChildrenIdsFromDatabase(ids, database);
        allIds.insert(ids.begin(), ids.end());
      }
    }
  }
  if (_forAllKeywords) {
    std::optional<std::string> part =
        _forAllKeywords->queryWithBindingValuesBindingVariablesFromDatabase(values, variables, database);
    if (part) {
      if (rendered) parts += combineAsString(_combine).value_or("intersect") + "\n";
      parts += *part;
      // The set is bound even when empty, so under type 0 a statement can come out although no
      // keyword was found.
      values.push_back(Value::set(allIds));
      rendered = true;
    }
  }
  // Without a part that selects versions (every keyword asked for is gone) there is no
  // statement: no version carries a keyword that does not exist.
  if (!rendered) return std::nullopt;
  if (_exactMatchOnly) {
    std::optional<std::string> part =
        _exactMatchOnly->queryWithBindingValuesBindingVariablesFromDatabase(values, variables, database);
    if (part) {
      // Comes last so that it is taken from the combined result, and only after the check above,
      // since "except" needs a select before it.
      parts += "except\n" + *part;
      values.push_back(Value::set(allIds));
    }
  }
  bindingValues.insert(bindingValues.end(), values.begin(), values.end());
  if (!isWrapped()) return parts;
  return "select * from (\n" + parts + ")\n";
}

// The sub-selects are described at level 0 because the indent is written here. As in rendering,
// name patterns are shown in place of the entries. A combine value without a word shows as "?",
// where the statement falls back to "intersect".
std::string WZKeywordSelect::descriptionWithIndent(int64_t level) const {
  const std::string indent = WZWherePredicate::indentForLevel(level);
  std::string text = indent;
  if (isWrapped()) text += "select * from (\n";
  if (_forAllKeywords) text += _forAllKeywords->descriptionWithIndent(0);
  if (_forEachKeyword)
    text += indent + "forEach (" + combineAsString(_combine).value_or("?") +
            "): " + _forEachKeyword->descriptionWithIndent(0);
  if (_exactMatchOnly) text += "exactMatch: " + _exactMatchOnly->descriptionWithIndent(0);
  if (isWrapped()) text += indent + ")\n";
  if (_keywordsLike) return text + indent + "Keywords Like: " + _keywordsLike->description() + "\n";
  return text + indent + "Keyword Strings: " + Value::array(_keywordStrings).description() + "\n";
}

}  // namespace QZN
