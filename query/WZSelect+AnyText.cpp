// The any-text search: one union of the versions whose keywords, place names, persons or
// text properties match a text (and, for a number, whose number properties equal it), and
// the strict decimal reading of a search text.
#include <cctype>

#include "library/entities/WZDetectedFaceEntity.h"
#include "library/entities/WZFaceNameEntity.h"
#include "library/entities/WZKeywordEntity.h"
#include "library/entities/WZPlaceNameEntity.h"
#include "library/entities/WZVersionEntity.h"
#include "library/model/WZPropertyKeys.h"
#include "library/model/WZPropertyMgr.h"
#include "platform/Decimal.h"
#include "platform/Text.h"
#include "query/WZBindingVariable.h"
#include "query/WZInvertSelect.h"
#include "query/WZKeywordSelect.h"
#include "query/WZPlaceNameSelect.h"
#include "query/WZPropertySelectGroup.h"
#include "query/WZSelect.h"
#include "query/WZSelectGroup.h"
#include "query/WZUniqueStringLikeSelect.h"
#include "query/WZWhereClause.h"
#include "query/WZWherePredicate.h"
#include "sql/VxKPreparedSql.h"

namespace QZN {

using platform::Decimal;
using platform::Ref;
using platform::Value;

namespace {

// YES when the whole text (blanks around it aside) is one decimal number: a sign, digits
// with at most one ".", at least one digit, an optional exponent. No locale is consulted.
bool isWholeDecimal(std::string_view text) {
  size_t i = 0, end = text.size();
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (i < end && blank(text[i])) ++i;
  while (end > i && blank(text[end - 1])) --end;
  if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false, point = false;
  for (; i < end; ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i]))) {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return false;
  if (i < end && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
    bool exponentDigits = false;
    while (i < end && std::isdigit(static_cast<unsigned char>(text[i]))) {
      exponentDigits = true;
      ++i;
    }
    if (!exponentDigits) return false;
  }
  return i == end;
}

Ref<WZWherePredicate> like(const char* key, const std::string& pattern) {
  auto p = WZWherePredicate::predicateWithKeyPredicateType(key, WZWherePredicate::kLike);
  p->addValue(Value(pattern));
  return p;
}

Ref<WZWherePredicate> inList(const char* key, const Value& value) {
  auto p = WZWherePredicate::predicateWithKeyPredicateType(key, WZWherePredicate::kInList);
  p->addValue(value);
  return p;
}

bool isTextQualifier(int64_t q) { return (q >= 23 && q <= 28) || q == 31 || q == 32; }
bool isInvertedTextQualifier(int64_t q) { return q == 24 || q == 26 || q == 31 || q == 32; }

// The members of the text-property group: the versions of the property tables whose
// unique-string id is among "matchingStringIds" (or whose number equals the text).
std::vector<Ref<WZSelect>> textPropertySelects(int32_t type, const Ref<WZWhereClause>& number) {
  auto pid = [] {
    return inList(WZPropertyStringId, Value(platform::makeRef<WZBindingVariable>(kMatchingStringIdsVarName, nullptr)));
  };
  auto select = [](const char* table, Ref<WZWhereClause> where) {
    return WZSelect::selectFromTableWhere(WZPropertyVersionId, table, std::move(where));
  };
  std::vector<Ref<WZSelect>> members;
  if (type != 15) {
    members.push_back(
        select("WZOtherProperty", number ? WZWhereClause::orClause({WZWhereClause::andClause({pid()}), number})
                                         : WZWhereClause::andClause({pid()})));
    members.push_back(select("WZIptcProperty", WZWhereClause::andClause({pid()})));
    members.push_back(select("WZExifStringProperty", WZWhereClause::andClause({pid()})));
    if (type == 14 && number) members.push_back(select("WZExifNumberProperty", number));
  } else {
    platform::ValueSet nameKeys{Value(WZPropertyVersionNameKey), Value(WZPropertyFileNameKey),
                                Value(WZPropertyProjectNameKey)};
    members.push_back(select("WZOtherProperty",
                             WZWhereClause::andClause({pid(), inList(WZPropertyPropertyKey, Value::set(nameKeys))})));
    members.push_back(
        select("WZIptcProperty",
               WZWhereClause::andClause({pid(), WZWherePredicate::predicateWithKeyComparatorValue(
                                                    WZPropertyPropertyKey, "=", Value(WZPropertyIptcCaptionKey))})));
    if (number)
      members.push_back(select(
          "WZExifNumberProperty",
          WZWhereClause::andClause({number, WZWherePredicate::predicateWithKeyComparatorValue(
                                                WZPropertyPropertyKey, "=", Value(WZPropertyExifCaptureYearKey))})));
  }
  return members;
}

// The group of the text properties over the members, whose string selection (the unique
// strings matching the pattern) fills "matchingStringIds" when it evaluates.
Ref<WZSelect> textPropertyGroup(const std::vector<Ref<WZSelect>>& members, const std::string& text,
                                const std::string& pattern) {
  auto group = WZPropertySelectGroup::groupWithCombineSubQueries(WZSelectGroup::kUnion, {});
  group->setStringSelectionSelect(
      WZUniqueStringLikeSelect::likeSelectForStringWherePredicate(text, like(WZPropertyStringValue, pattern)));
  for (const Ref<WZSelect>& member : members) group->addSubQuery(member);
  return group;
}

}  // namespace

Ref<WZWhereClause> WZSelect::anyTextNumberSearch(const Value& searchValue) {
  std::optional<Decimal> d;
  if (searchValue.isText()) {
    if (!isWholeDecimal(searchValue.text())) return nullptr;
    d = Decimal::fromString(searchValue.text());
  } else if (searchValue.isNumber() && !searchValue.isBool()) {
    d = Decimal::fromValue(searchValue);
  }
  if (!d || d->isNaN()) return nullptr;
  auto equal = [](const Decimal& v) {
    return WZWherePredicate::predicateWithKeyComparatorValue(WZPropertyNumberValue, "=",
                                                             platform::DecimalNumber::value(v));
  };
  Ref<WZWhereClause> where = WZWhereClause::orClause({equal(*d)});
  Decimal last = *d;
  for (uint32_t precision : {2u, 3u, 8u}) {
    std::optional<Decimal> fixed = WZPropertyMgr::fixedPrecisionNumberForNumberPrecision(searchValue, precision);
    if (!fixed || fixed->isNaN() || *fixed == *d || *fixed == last) continue;
    where->addPredicate(equal(*fixed));
    last = *fixed;
  }
  return where;
}

Ref<WZSelect> WZSelect::anyTextSelectForTypeQualifierSearchValue(int32_t type, int64_t qualifier,
                                                                 const Value& searchValue) {
  Ref<WZSelectGroup> group = WZSelectGroup::groupWithCombineSubQueries(WZSelectGroup::kUnion, {});
  Ref<WZWhereClause> number = anyTextNumberSearch(searchValue);
  if (!isTextQualifier(qualifier)) return group;  // no member: every version of the limit

  // Stored names and strings are decomposed, and a stored query's text need not be: the
  // text is decomposed once, before any pattern is made. A number is searched as its text.
  std::string text;
  if (searchValue.isText())
    text = platform::Text::decomposed(searchValue.text());
  else if (!searchValue.isNilOrNull())
    text = platform::Text::decomposed(searchValue.description());
  const std::string pattern =
      WZWherePredicate::fillSearchFormat(*WZWherePredicate::searchFormatForQualifier(qualifier),
                                         JVMB_QUILLA::VxKPreparedSql::escapeLikeSpecialChars(text));

  group->addSubQuery(WZKeywordSelect::selectKeywordsLike(like(WZKeywordName, pattern)));
  if (!text.empty()) {
    group->addSubQuery(WZPlaceNameSelect::selectPlaceNamesLike(like(WZPlaceNameDescription, pattern)));
    // Persons by name, full name or e-mail; their faces (rejected and ignored ones too)
    // give the masters, whose versions match.
    Ref<WZSelect> persons = WZSelect::selectFromTableWhere(
        WZFaceNameFaceKey, WZFaceNameTableName,
        WZWhereClause::orClause(
            {like(WZFaceNameName, pattern), like(WZFaceNameFullName, pattern), like(WZFaceNameEmail, pattern)}));
    auto ofPersons =
        WZWherePredicate::predicateWithKeyPredicateType(WZDetectedFaceFaceKey, WZWherePredicate::kInSubSelect);
    ofPersons->setSubSelect(persons);
    Ref<WZSelect> masters =
        WZSelect::selectFromTableWherePredicate(WZDetectedFaceMasterUuid, WZDetectedFaceTableName, ofPersons);
    group->addSubQuery(WZSelect::selectFromTableWherePredicate(
        JVMB_QUILLA::VxModelId, WZVersionTableName,
        inList(WZVersionMasterUuid,
               Value(platform::makeRef<WZBindingVariable>(kMatchingMasterUuidsVarName, masters)))));
  }
  group->addSubQuery(textPropertyGroup(textPropertySelects(type, number), text, pattern));
  if (isInvertedTextQualifier(qualifier)) return WZInvertSelect::invertSelect(group);
  return group;
}

}  // namespace QZN
