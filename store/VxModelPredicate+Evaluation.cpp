#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "sql/VxLockedDictionary.h"
#include "sql/VxValueSelector.h"
#include "store/VxEntity.h"
#include "store/VxFieldDef.h"
#include "store/VxModel.h"
#include "store/VxModelFilterParser.h"
#include "store/VxModelPredicate.h"
#include "store/VxRidIndex.h"
#include "store/VxRidList.h"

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
    std::sort(members.begin(), members.end(), [](const Value& a, const Value& b) { return a.compare(b) < 0; });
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
  if (const auto* set = b.setIf()) {
    // A short list of literals is searched: cheaper than hashing the value each time.
    if (set->size() > 8) return set->count(v) != 0;
    return std::find(set->begin(), set->end(), v) != set->end();
  }
  if (const auto* array = b.arrayIf()) return std::find(array->begin(), array->end(), v) != array->end();
  if (auto ids = b.objectAs<VxRidList>()) {
    uint64_t id = 0;
    return idOfNumber(v, &id) && ids->isSet(id);
  }
  return false;
}

bool textMatchesLike(const Value& v, const Value& pattern) {
  return v.isText() && pattern.isText() && compareUsingLike(pattern.text().c_str(), v.text().c_str()) != 0;
}

}  // namespace

Value VxModelPredicate::bindingForArguments(const Value& args) const {
  switch (_bindType) {
    case kBindConstant:
      return _bindValue;
    case kBindArgument:
    case kBindList:
      return _argIndex < 0 ? Value() : args.at(static_cast<size_t>(_argIndex));
    default:
      return {};
  }
}

void VxModelPredicate::appendArgumentsToArgs(const Value& args, platform::ValueArray& out) const {
  if (_bindType != kBindArgument && _bindType != kBindList) return;
  if (_argIndex < 0 || !args.isArray() || static_cast<size_t>(_argIndex) >= args.count()) return;
  out.push_back(args.at(static_cast<size_t>(_argIndex)));
}

Value VxModelPredicate::valueOfModel(const VxModel* model) const {
  // The selector takes a reference of its own; the caller holds the model.
  return _valueSelector->valueFromTarget(platform::Ref<platform::Object>(const_cast<VxModel*>(model)));
}

// The tests answer as SQL does for values of the field's own type. Where a value is nil
// (NULL) or of another type they answer differently, and callers rely on that: "<>" and
// "not in" let a nil value pass, "not like" lets every non-text pass (SQL excludes NULL
// rows from all three), and a number never equals a text (SQL converts by the column's
// affinity).
bool VxModelPredicate::modelPassesFilterWithArguments(const VxModel* model, const Value& args) const {
  if (!model || !_valueSelector) return false;
  return valuePassesWithBinding(valueOfModel(model), bindingForArguments(args));
}

bool VxModelPredicate::valuePassesWithBinding(const Value& v, const Value& b) const {
  switch (_predicateType) {
    case kEqual:
      return !v.isNil() && v == b;
    case kNotEqual:
      return v.isNil() || v != b;
    case kLike:
      return textMatchesLike(v, b);
    case kNotLike:
      return !textMatchesLike(v, b);
    case kIn:
      return collectionContains(b, v);
    case kNotIn:
      return !collectionContains(b, v);
    case kIsNull:
      return v.isNil();
    case kIsNotNull:
      return !v.isNil();
    default:
      return false;
  }
}

std::string VxModelPredicate::sql() const {
  std::string binding = _bindType == kBindArgument ? "?" : _bindType == kBindList ? "#?" : sqlForConstant(_bindValue);
  std::string op = VxModelFilterParser::stringForPredicateType(_predicateType).value_or("");
  switch (_predicateType) {
    case kEqual:
    case kNotEqual:
      return fieldName() + op + binding;
    case kLike:
    case kNotLike:
      return fieldName() + op + binding + " escape '\\'";
    case kIn:
    case kNotIn: {
      std::string list = _bindType == kBindList       ? "#?"
                         : _bindType == kBindArgument ? "?"
                                                      : sqlForConstantList(_bindValue);
      return fieldName() + op + "(" + list + ")";
    }
    case kIsNull:
    case kIsNotNull:
      return fieldName() + op;
    default:
      return {};
  }
}

namespace {

// The members of an "in" binding: a collection's members, a row-id list's ids as numbers;
// nothing for anything else.
platform::ValueArray membersOf(const Value& b) {
  if (const auto* array = b.arrayIf()) return *array;
  if (const auto* set = b.setIf()) return platform::ValueArray(set->begin(), set->end());
  if (auto ids = b.objectAs<VxRidList>()) return ids->asArrayOfNumbers();
  return {};
}

// A list of the ids that the members of `b` name ("modelId" in ...).
Ref<VxRidList> listOfIds(const Value& b) {
  if (auto ids = b.objectAs<VxRidList>()) return ids->copy();
  auto list = platform::makeRef<VxRidList>();
  for (const Value& v : membersOf(b)) {
    uint64_t id = 0;
    if (idOfNumber(v, &id)) list->setRid(id);
  }
  return list;
}

// A copy of the index's list for `value`; an empty list when it has none.
Ref<VxRidList> copyOfList(const VxRidIndex* index, const Value& value) {
  Ref<VxRidList> list = index->indexForValue(value);
  return list ? list->copy() : platform::makeRef<VxRidList>();
}

// The union of the index's lists under every key not in `excluded`.
Ref<VxRidList> unionOfListsExcept(const VxRidIndex* index, const std::set<std::string>& excluded) {
  auto answer = platform::makeRef<VxRidList>();
  const auto& lists = index->indexesByValue();
  if (!lists) return answer;
  for (const std::string& key : lists->allKeys()) {
    if (excluded.count(key)) continue;
    if (Ref<VxRidList> list = lists->objectForKey(key)) answer->orRids(list.get());
  }
  return answer;
}

Ref<VxRidList> limited(Ref<VxRidList> ids, const Ref<VxRidList>& limit) {
  if (ids && limit) ids->andRids(limit.get());
  return ids;
}

}  // namespace

Ref<VxRidList> VxModelPredicate::idListForArgsLimitedToIds(const Value& args, const Ref<VxRidList>& limit) const {
  if (!_fieldDef) return nullptr;
  Value b = bindingForArguments(args);
  const VxRidIndex* index = _fieldDef->ridIndex().get();
  if (!index) {
    // Only "modelId" gets here: the binding names the ids themselves. The null value
    // names no row, as in SQL.
    if (fieldName() != VxModelId) return nullptr;
    if (b.isNull()) return platform::makeRef<VxRidList>();
    if (_predicateType == kEqual) {
      auto ids = platform::makeRef<VxRidList>();
      uint64_t id = 0;
      if (idOfNumber(b, &id)) ids->setRid(id);
      return limited(ids, limit);
    }
    if (_predicateType == kIn) return limited(listOfIds(b), limit);
    return nullptr;
  }

  switch (_predicateType) {
    case kEqual:
      return limited(copyOfList(index, b), limit);
    case kIsNull:
      return limited(copyOfList(index, Value()), limit);
    case kNotEqual:
    case kIsNotNull: {
      // The rows under the null key pass "<>", as they do in memory.
      Value excluded = _predicateType == kNotEqual ? b : Value();
      if (!limit) return unionOfListsExcept(index, {index->convertValueToIndexKey(excluded)});
      Ref<VxRidList> ids = limit->copy();
      if (Ref<VxRidList> list = index->indexForValue(excluded)) ids->diffRids(list.get());
      return ids;
    }
    case kIn: {
      auto ids = platform::makeRef<VxRidList>();
      for (const Value& member : membersOf(b)) {
        if (Ref<VxRidList> list = index->indexForValue(member)) ids->orRids(list.get());
      }
      return limited(ids, limit);
    }
    case kNotIn: {
      platform::ValueArray members = membersOf(b);
      if (!limit) {
        std::set<std::string> keys;
        for (const Value& member : members) keys.insert(index->convertValueToIndexKey(member));
        return unionOfListsExcept(index, keys);
      }
      Ref<VxRidList> ids = limit->copy();
      for (const Value& member : members) {
        if (Ref<VxRidList> list = index->indexForValue(member)) ids->diffRids(list.get());
      }
      return ids;
    }
    default:
      return nullptr;
  }
}

bool VxModelPredicate::idListMayNameIdsWithoutRows(LimitIds limit) const {
  if (!_fieldDef) return false;
  if (!_fieldDef->ridIndex()) return fieldName() == VxModelId && limit != LimitIds::kRowsOnly;
  return limit == LimitIds::kAny &&
         (_predicateType == kNotEqual || _predicateType == kIsNotNull || _predicateType == kNotIn);
}

}  // namespace JVMB_QUILLA
