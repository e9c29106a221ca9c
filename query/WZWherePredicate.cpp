// Where-clause predicates: rendering, binding, qualifier tables and descriptions.
#include "query/WZWherePredicate.h"

#include "platform/Class.h"
#include "query/WZBindingVariable.h"
#include "query/WZSelect.h"
#include "sql/VxKPreparedSql.h"

namespace QZN {

using platform::makeRef;
using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(WZWherePredicate, platform::Object, nullptr, nullptr)

WZWherePredicate::WZWherePredicate(std::string key, int32_t predicateType)
    : _key(std::move(key)), _predicateType(predicateType) {}

WZWherePredicate::WZWherePredicate(std::string key, std::string comparator, const Value& value)
    : _key(std::move(key)), _predicateType(kComparison), _comparator(std::move(comparator)) {
  addValue(value);
}

WZWherePredicate::~WZWherePredicate() = default;

Ref<WZWherePredicate> WZWherePredicate::predicateWithKeyPredicateType(std::string key, int32_t predicateType) {
  return makeRef<WZWherePredicate>(std::move(key), predicateType);
}

Ref<WZWherePredicate> WZWherePredicate::predicateWithKeyComparatorValue(std::string key, std::string comparator,
                                                                        const Value& value) {
  return makeRef<WZWherePredicate>(std::move(key), std::move(comparator), value);
}

namespace {
// The order of the two addValue calls must match the placeholders: the first value belongs to the
// comparator, the second to the alternative one. With ">=" 2 and "<=" 4 on rating, an and-range
// renders "(rating>=? and rating<=?)" and binds 2, then 4. Both comparators must be non-empty, or
// the predicate renders nothing.
Ref<WZWherePredicate> rangePredicate(int32_t type, std::string key, std::string comparator, const Value& value,
                                     std::string altComparator, const Value& altValue) {
  auto p = makeRef<WZWherePredicate>(std::move(key), type);
  p->setComparator(std::move(comparator));
  p->setAltComparator(std::move(altComparator));
  p->addValue(value);
  p->addValue(altValue);
  return p;
}
}  // namespace

Ref<WZWherePredicate> WZWherePredicate::andRangeForKey(std::string key, std::string comparator, const Value& value,
                                                       std::string altComparator, const Value& altValue) {
  return rangePredicate(kAndRange, std::move(key), std::move(comparator), value, std::move(altComparator), altValue);
}

Ref<WZWherePredicate> WZWherePredicate::orRangeForKey(std::string key, std::string comparator, const Value& value,
                                                      std::string altComparator, const Value& altValue) {
  return rangePredicate(kOrRange, std::move(key), std::move(comparator), value, std::move(altComparator), altValue);
}

// Chooses the predicate type from the qualifier: a null test, a like pattern or a plain
// comparison. Qualifier 8 with value 3 on rating becomes "rating>=?" with 3 bound.
Ref<WZWherePredicate> WZWherePredicate::predicateWithKeyQualifierValue(std::string key, int64_t qualifier,
                                                                       const Value& value) {
  switch (qualifier) {
    case 1:
    case 30:
      // The null tests have no placeholder, so the value is left out; storing it would bind one
      // value too many.
      return predicateWithKeyPredicateType(std::move(key), kHasValue);
    case 2:
    case 29:
      return predicateWithKeyPredicateType(std::move(key), kHasNoValue);
    case 11:
      // No predicate at all for this qualifier. WZWhereClause ignores nil members, so the
      // condition simply drops out of the list.
      return nullptr;
    default:
      break;
  }
  // This must come before the comparator lookup, since 25 and 26 also map to "=" and "<>" there
  // but are to become like patterns. Each qualifier in this range needs a search format, because
  // the result is dereferenced unchecked.
  if (qualifier >= 23 && qualifier <= 28) {
    // The search text is escaped before it goes into the format, so its own wildcard characters
    // match literally while those of the format keep their effect. It relies on the escape clause
    // in the rendered like text.
    std::string escaped = JVMB_QUILLA::VxKPreparedSql::escapeLikeSpecialChars(value.stringValue());
    auto p = predicateWithKeyPredicateType(std::move(key), qualifier == 24 || qualifier == 26 ? kNotLike : kLike);
    p->addValue(Value(fillSearchFormat(*searchFormatForQualifier(qualifier), escaped)));
    return p;
  }
  auto p = predicateWithKeyPredicateType(std::move(key), kComparison);
  // A qualifier without a comparator leaves it empty, and such a predicate later renders no text
  // and binds nothing.
  p->setComparatorFromQualifier(qualifier);
  p->addValue(value);
  return p;
}

std::optional<std::string> WZWherePredicate::convertQualifierToComparator(int64_t qualifier) {
  switch (qualifier) {
    case 1:
    case 30:
    case 52:
      return "is not null";
    case 2:
    case 29:
    case 53:
      return "is null";
    case 5:
    case 12:
    case 14:
    case 25:
    case 50:
      return "=";
    case 6:
    case 15:
    case 26:
    case 51:
      return "<>";
    case 7:
    case 16:
      return ">";
    case 8:
    case 18:
      return ">=";
    case 9:
    case 17:
    case 19:
      return "<";
    case 10:
      return "<=";
    default:
      return std::nullopt;
  }
}

// In these formats "%%" stands for one percent sign and "%@" for the search text. With "Ab", 23
// gives "%Ab%" (contains), 27 "Ab%" (begins with), 28 "%Ab" (ends with) and 25 just "Ab". The
// negated qualifiers share the format of their positive form.
std::optional<std::string> WZWherePredicate::searchFormatForQualifier(int64_t qualifier) {
  switch (qualifier) {
    case 23:
    case 24:
    case 32:
      return "%%%@%%";
    case 25:
    case 26:
    case 31:
      return "%@";
    case 27:
      return "%@%%";
    case 28:
      return "%%%@";
    default:
      return std::nullopt;
  }
}

// Scans the format once and copies the text in without looking at it again, so a "%@" or "%%"
// inside the search text stays as it is. A percent sign that starts neither pair is copied
// unchanged.
std::string WZWherePredicate::fillSearchFormat(const std::string& format, const std::string& text) {
  std::string out;
  out.reserve(format.size() + text.size());
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
      out += text;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

bool WZWherePredicate::isNegativeQualifier(int64_t qualifier) {
  switch (qualifier) {
    case 2:
    case 24:
    // 30 counts as negative although it builds a has-value predicate: it is the opposite of 29,
    // which tests for no value. For the pair 1 and 2 it is the other way round, and 2 is the
    // negative one.
    case 26:
    case 30:
    case 31:
    case 32:
    case 35:
      return true;
    default:
      return false;
  }
}

// Lets a caller match the positive form and then invert the result: 24 (does not contain) becomes
// 23 (contains). 31 and 32, which have no comparator, become 25 and 23, which
// predicateWithKeyQualifierValue turns into like predicates.
int64_t WZWherePredicate::positiveQualifier(int64_t qualifier) {
  switch (qualifier) {
    case 2:
      return 1;
    case 24:
    case 32:
      return 23;
    case 26:
    case 31:
      return 25;
    case 30:
      return 29;
    default:
      return qualifier;
  }
}

std::string WZWherePredicate::indentForLevel(int64_t level) {
  return level > 0 ? std::string(static_cast<size_t>(level) * 4, ' ') : std::string();
}

void WZWherePredicate::addValue(const Value& value) {
  // Nil is not stored, so a predicate whose text has a placeholder must be given a real value to
  // fill it.
  if (value) _values.push_back(value);
}

void WZWherePredicate::setSubSelect(Ref<WZSelect> select) { _subSelect = std::move(select); }

void WZWherePredicate::setComparatorFromQualifier(int64_t qualifier) {
  _comparator = convertQualifierToComparator(qualifier).value_or(std::string());
}

// Decides whether the SQL text can be complete. It must stay in step with the switch in the
// rendering method: a type added only there would still be refused here.
bool WZWherePredicate::rendersText() const {
  switch (_predicateType) {
    case kComparison:
      return !_comparator.empty();
    case kAndRange:
    case kOrRange:
      return !_comparator.empty() && !_altComparator.empty();
    case kInSubSelect:
    case kNotInSubSelect:
      return _subSelect != nullptr;
    case kLike:
    case kNotLike:
    case kInList:
    case kNotInList:
    case kHasValue:
    case kHasNoValue:
      return true;
    default:
      return false;
  }
}

// Replaces a binding variable by its value; other values pass through as they are. A value already
// in the map wins over the variable's own query, so a caller can preset one, and two predicates
// naming the same variable share one lookup and one answer.
Value WZWherePredicate::resolveBindingValue(const Value& value, WZBindingVariables& variables, WZDatabase* database) {
  auto variable = value.objectAs<WZBindingVariable>();
  if (!variable) return value;
  auto found = variables.find(variable->variableName());
  if (found != variables.end()) return found->second;
  // Null, not nil, keeps one bound value for the placeholder. This answer is not stored in the
  // map, so a value set for the name later still takes effect.
  if (!variable->variableQuery()) return Value::null();
  Value answer = variable->variableQuery()->matchingObjectsFromDatabase(database);
  if (!answer) answer = Value::null();
  // Stored even when it is null, so a query without an answer is not run again for the next use of
  // the name.
  variables[variable->variableName()] = answer;
  return answer;
}

std::optional<std::string> WZWherePredicate::queryWithBindingValuesBindingVariablesFromDatabase(
    platform::ValueArray& bindingValues, WZBindingVariables& variables, WZDatabase* database) const {
  // A predicate without a complete text binds nothing: its values would have no placeholder
  // and fail the statement's argument check, or its text would be no valid SQL.
  if (!rendersText()) return std::nullopt;
  // The key becomes part of the SQL text itself, while values travel only through placeholders. A
  // key must therefore be a valid column or expression.
  const std::string& k = _key;
  std::string text;
  switch (_predicateType) {
    case kComparison:
      text = k + _comparator + "?";
      break;
    case kLike:
      // The escape clause names the backslash as the escape character; the doubled one here is C++
      // notation for a single one in the SQL.
      text = k + " like ? escape '\\'";
      break;
    case kNotLike:
      text = k + " not like ? escape '\\'";
      break;
    case kInList:
      // One (#?) stands for the whole list, so the list is bound as a single value and not one
      // value per element.
      text = k + " in (#?)";
      break;
    case kNotInList:
      text = k + " not in (#?)";
      break;
    case kInSubSelect:
    case kNotInSubSelect: {
      // The inner values are gathered apart and appended only once the sub-select has text, so a
      // failure leaves the caller's bindings as they were.
      platform::ValueArray inner;
      std::optional<std::string> sub =
          _subSelect->queryWithBindingValuesBindingVariablesFromDatabase(inner, variables, database);
      if (!sub) return std::nullopt;
      bindingValues.insert(bindingValues.end(), inner.begin(), inner.end());
      text = k + (_predicateType == kInSubSelect ? " in (" : " not in (") + *sub + ")";
      break;
    }
    case kAndRange:
      text = "(" + k + _comparator + "? and " + k + _altComparator + "?)";
      break;
    case kOrRange:
      text = "(" + k + _comparator + "? or " + k + _altComparator + "?)";
      break;
    case kHasValue:
      text = "(" + k + " is not null)";
      break;
    case kHasNoValue:
      text = "(" + k + " is null)";
      break;
    default:
      return std::nullopt;
  }
  // Binding waits until the text is settled, so the early returns above add nothing. Values follow
  // in the order they were added, which must be the order of the placeholders.
  for (const Value& v : _values) bindingValues.push_back(resolveBindingValue(v, variables, database));
  return text;
}

// Shows the stored values without resolving binding variables, so it needs no database. Unlike the
// rendering method it also gives a text for incomplete predicates: a missing sub-select appears as
// (null), and an unknown type is named with its number, key and values.
std::string WZWherePredicate::descriptionWithIndent(int64_t level) const {
  std::string text = indentForLevel(level);
  const std::string& k = _key;
  switch (_predicateType) {
    case kComparison:
      text += k + " " + _comparator + " ?";
      break;
    case kLike:
      text += k + " like ? escape '\\'";
      break;
    case kNotLike:
      text += k + " not like ? escape '\\'";
      break;
    case kInList:
      text += k + " in (#?)";
      break;
    case kNotInList:
      text += k + " not in (#?)";
      break;
    case kInSubSelect:
      text += k + " in (" + (_subSelect ? _subSelect->description() : std::string("(null)")) + ")";
      break;
    case kNotInSubSelect:
      text += k + " not in (" + (_subSelect ? _subSelect->description() : std::string("(null)")) + ")";
      break;
    case kAndRange:
      text += "(" + k + " " + _comparator + " ? and " + k + " " + _altComparator + " ?)";
      break;
    case kOrRange:
      text += "(" + k + " " + _comparator + " ? or " + k + " " + _altComparator + " ?)";
      break;
    case kHasValue:
      text += k + " is not null";
      break;
    case kHasNoValue:
      text += k + " is null";
      break;
    default:
      text += getClass()->name() + ": Invalid/Unknown predicate type (" + std::to_string(_predicateType) +
              ") with key of " + k + " values: " + Value::array(_values).description();
      break;
  }
  if (!_values.empty()) {
    text += " with Bindings: ( ";
    for (size_t i = 0; i < _values.size(); ++i) {
      text += _values[i].description() + ", ";
      // Breaks the line after every tenth value to keep long lists readable; 25 values give breaks
      // after the 10th and the 20th.
      if ((i + 1) % 10 == 0) text += "\n" + indentForLevel(level + 1);
    }
    text += ")";
  }
  return text;
}

}  // namespace QZN
