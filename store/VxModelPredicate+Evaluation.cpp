#include <sqlite3.h>

#include <algorithm>
#include <cmath>

#include "store/VxModelFilterParser.h"
#include "store/VxModelFilterPending.h"
#include "store/VxModelPredicate.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

int compareUsingLike(const char* pattern, const char* text) {
  if (!pattern || !text) return 0;
  // The engine's own LIKE matcher, with the backslash as escape character.
  return sqlite3_strlike(pattern, text, '\\') == 0 ? 1 : 0;
}

namespace {

// A text constant in single quotes, its own single quotes doubled.
std::string quotedSqlText(const std::string& text) {
  std::string s = "'";
  for (char c : text) {
    s += c;
    if (c == '\'') s += '\'';
  }
  return s + "'";
}

// A constant as SQL: a number in decimal, a text in single quotes.
std::string sqlForConstant(const Value& v) {
  if (v.isText()) return quotedSqlText(v.text());
  if (v.isNumber()) return v.stringValue();
  return "null";
}

// The members of a constant list joined by ",": an array in its order, a set in a fixed
// order (numbers ascending, then texts) so that one set always renders to one text, a
// row-id list in ascending order.
std::string sqlForConstantList(const Value& list) {
  std::vector<Value> members;
  if (const auto* array = list.arrayIf()) {
    members = *array;
  } else if (const auto* set = list.setIf()) {
    members.assign(set->begin(), set->end());
    std::sort(members.begin(), members.end(),
              [](const Value& a, const Value& b) { return a.compare(b) < 0; });
  } else if (auto ids = list.objectAs<VxRidList>()) {
    return ids->asCommaSeparatedString();
  } else {
    return sqlForConstant(list);
  }
  std::string s;
  for (size_t i = 0; i < members.size(); ++i) {
    if (i) s += ",";
    s += sqlForConstant(members[i]);
  }
  return s;
}

// The unsigned id that a number names; nothing for a negative or fractional number.
bool idOfNumber(const Value& v, uint64_t* id) {
  switch (v.kind()) {
    case Value::Kind::Int:
      if (v.longLongValue() < 0) return false;
      [[fallthrough]];
    case Value::Kind::UInt:
    case Value::Kind::Bool:
      *id = v.unsignedLongLongValue();
      return true;
    case Value::Kind::Double: {
      double d = v.doubleValue();
      if (!(d >= 0) || d != std::floor(d) || d >= 18446744073709551616.0) return false;
      *id = static_cast<uint64_t>(d);
      return true;
    }
    default:
      return false;
  }
}

// "in": b is a set or an array that holds v, or a row-id list that holds v's id.
bool collectionContains(const Value& b, const Value& v) {
  if (const auto* set = b.setIf()) return set->count(v) != 0;
  if (const auto* array = b.arrayIf()) return std::find(array->begin(), array->end(), v) != array->end();
  if (auto ids = b.objectAs<VxRidList>()) {
    uint64_t id = 0;
    return idOfNumber(v, &id) && ids->isSet(id);
  }
  return false;
}

bool textMatchesLike(const Value& v, const Value& pattern) {
  return v.isText() && pattern.isText() &&
         compareUsingLike(pattern.text().c_str(), v.text().c_str()) != 0;
}

}  // namespace

Value VxModelPredicate::bindingForArguments(const Value& args) const {
  switch (_bindType) {
    case kBindConstant: return _bindValue;
    case kBindArgument:
    case kBindList: return _argIndex < 0 ? Value() : args.at(static_cast<size_t>(_argIndex));
    default: return {};
  }
}

void VxModelPredicate::appendArgumentsToArgs(const Value& args, platform::ValueArray& out) const {
  if (_bindType != kBindArgument && _bindType != kBindList) return;
  if (_argIndex < 0 || !args.isArray() || static_cast<size_t>(_argIndex) >= args.count()) return;
  out.push_back(args.at(static_cast<size_t>(_argIndex)));
}

Value VxModelPredicate::valueOfModel(const VxModel* model) const {
  return _valueSelector->valueFromTarget(model);
}

// The tests answer as SQL does for values of the field's own type. Where a value is nil
// (NULL) or of another type they answer differently, and callers rely on that: "<>" and
// "not in" let a nil value pass, "not like" lets every non-text pass (SQL excludes NULL
// rows from all three), and a number never equals a text (SQL converts by the column's
// affinity).
bool VxModelPredicate::modelPassesFilterWithArguments(const VxModel* model, const Value& args) const {
  if (!model || !_valueSelector) return false;
  Value v = valueOfModel(model);
  Value b = bindingForArguments(args);
  switch (_predicateType) {
    case kEqual: return !v.isNil() && v == b;
    case kNotEqual: return v.isNil() || v != b;
    case kLike: return textMatchesLike(v, b);
    case kNotLike: return !textMatchesLike(v, b);
    case kIn: return collectionContains(b, v);
    case kNotIn: return !collectionContains(b, v);
    case kIsNull: return v.isNil();
    case kIsNotNull: return !v.isNil();
    default: return false;
  }
}

std::string VxModelPredicate::sql() const {
  std::string binding = _bindType == kBindArgument ? "?"
                        : _bindType == kBindList   ? "#?"
                                                   : sqlForConstant(_bindValue);
  std::string op = VxModelFilterParser::stringForPredicateType(_predicateType).value_or("");
  switch (_predicateType) {
    case kEqual:
    case kNotEqual: return fieldName() + op + binding;
    case kLike:
    case kNotLike: return fieldName() + op + binding + " escape '\\'";
    case kIn:
    case kNotIn: {
      std::string list = _bindType == kBindList       ? "#?"
                         : _bindType == kBindArgument ? "?"
                                                      : sqlForConstantList(_bindValue);
      return fieldName() + op + "(" + list + ")";
    }
    case kIsNull:
    case kIsNotNull: return fieldName() + op;
    default: return {};
  }
}

Ref<VxRidList> VxModelPredicate::idListForArgsLimitedToIds(const Value&,
                                                           const Ref<VxRidList>&) const {
  return nullptr;  // TODO(filter evaluation)
}

}  // namespace JVMB_QUILLA
