// Property selects: criteria on the searchable properties of versions.
#include "query/WZPropertySelect.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "library/model/WZPropertyKeys.h"
#include "library/model/WZPropertyMgr.h"
#include "library/model/WZSearchableProperty.h"
#include "platform/Class.h"
#include "platform/Text.h"
#include "query/WZFlashFormatter.h"
#include "query/WZInvertSelect.h"
#include "query/WZSingleItemQuery.h"
#include "query/WZUniqueStringLikeSelect.h"
#include "query/WZWhereClause.h"
#include "sql/VxKPreparedSql.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::VxRidList;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using P = WZWherePredicate;

// Builds and renders selects over the property tables. A key path is resolved once into a key, a
// type and a table, which rendering and descriptions then read. The factory for criteria starts
// from a select without a where clause, sets the clause that the qualifier calls for, and returns
// the select itself or an inverting one around it. A path that resolves to no key leaves the table
// empty; rendering then answers nil and matching an empty list.
QUILLAN_DEFINE_CLASS(WZPropertySelect, WZSelect, nullptr, nullptr)

namespace {

// Value types of key paths.
constexpr int32_t kTextValueType = 3;

// The property types and their tables.
constexpr int32_t kExifType = 3, kIptcType = 4, kBasicType = 5, kCustomInfoType = 7, kAdjustmentsType = 8,
                  kStatisticsType = 9;

// These three types share one table, so a test on the key alone could pick up a row of another
// type.
bool isOtherPropertyType(int32_t type) {
  return type == kBasicType || type == kCustomInfoType || type == kAdjustmentsType;
}

// The decimal text of a double, rounded to 15 significant digits (so 2.8 - 0.005 is 2.795).
Value cleanNumber(double d) {
  // Printing and parsing back drops the rounding noise of the arithmetic, so a bound equals the
  // double that the decimal text 2.795 reads as. The longest such text is well below 40
  // characters.
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", d);
  return Value(std::strtod(text, nullptr));
}

Value decomposedIfText(const Value& v) { return v.isText() ? Value(platform::Text::decomposed(v.text())) : v; }

Ref<WZSelect> inverted(Ref<WZSelect> select) { return WZInvertSelect::invertSelect(std::move(select)); }

}  // namespace

WZPropertySelect::~WZPropertySelect() = default;

Ref<WZPropertySelect> WZPropertySelect::selectFromPropertyKeyPathWhere(const std::string& keyPath,
                                                                       Ref<WZWhereClause> where) {
  // The table starts empty because the key path decides it: setPropertyKeyPath fills it in next.
  auto select = selectFromTableWhere<WZPropertySelect>(WZPropertyVersionId, "", std::move(where));
  select->setPropertyKeyPath(keyPath);
  return select;
}

Ref<WZPropertySelect> WZPropertySelect::selectFromPropertyKeyPathWherePredicate(
    const std::string& keyPath, const Ref<WZWherePredicate>& predicate) {
  return selectFromPropertyKeyPathWhere(keyPath, clauseOfPredicate(predicate));
}

void WZPropertySelect::setPropertyKeyPath(const std::string& keyPath) {
  _propertyKeyPath = keyPath;
  int32_t type = 0;
  _propertyKey = WZSearchableProperty::convertKeyPathToKeyAndType(keyPath, &type);
  // Without a key the type is forced to 0, whatever the conversion left in it, so the switch ends
  // in the default case and clears a table set by an earlier path.
  _propertyType = _propertyKey ? type : 0;
  switch (_propertyType) {
    case kExifType:
      setTable(WZSearchableProperty::propertyValueTypeForKeyPath(keyPath) == kTextValueType ? "WZExifStringProperty"
                                                                                            : "WZExifNumberProperty");
      break;
    case kIptcType:
      setTable("WZIptcProperty");
      break;
    case kBasicType:
    case kCustomInfoType:
    case kAdjustmentsType:
      setTable("WZOtherProperty");
      break;
    case kStatisticsType:
      setTable("WZStatistic");
      break;
    default:
      setTable("");
      break;
  }
}

bool WZPropertySelect::restrictsType() const { return isOtherPropertyType(_propertyType); }

std::string WZPropertySelect::propertyKeyRestriction() const {
  std::string key = WZPropertyPropertyKey;
  return restrictsType() ? "(" + key + "=? and " + WZPropertyPropertyType + "=?)" : "(" + key + "=?)";
}

std::optional<std::string> WZPropertySelect::queryWithBindingValuesBindingVariablesLimitedToFromDatabase(
    platform::ValueArray& bindingValues, WZBindingVariables& variables, const VxRidList* limit,
    WZDatabase* database) const {
  if (table().empty()) return std::nullopt;
  // Values go in the order of their question marks: the key, the type if it is tested, then those
  // of the where clause. This test and the one in propertyKeyRestriction must agree, or the
  // bindings shift.
  platform::ValueArray values{_propertyKey};
  if (restrictsType()) values.push_back(Value(_propertyType));
  std::optional<std::string> where;
  if (whereClause()) {
    where = whereClause()->queryWithBindingValuesBindingVariablesFromDatabase(values, variables, database);
    // The values were gathered in a local array, so giving up here leaves the caller's binding
    // values untouched.
    if (!where) return std::nullopt;
  }
  std::string text = "select distinct " + selectColumn() + " from " + table() + " where ";
  // The window adds no entry to the values, so it can stand ahead of the key test without shifting
  // the bindings.
  if (limit) text += idWindow(selectColumn(), *limit) + " and ";
  text += propertyKeyRestriction();
  if (where) text += " and " + *where;
  bindingValues.insert(bindingValues.end(), values.begin(), values.end());
  return text + "\n";
}

Ref<VxRidList> WZPropertySelect::matchingVersionIdsLimitedToFromDatabase(const VxRidList* limit, WZDatabase* database) {
  // A path that is no property path has no table: no version has the property.
  if (table().empty()) return makeRef<VxRidList>();
  return WZSelect::matchingVersionIdsLimitedToFromDatabase(limit, database);
}

std::string WZPropertySelect::descriptionWithIndent(int64_t level) const {
  return WZWherePredicate::indentForLevel(level) + "select distinct " + selectColumn() + " from " + table() +
         " where " + propertyKeyRestriction() + " and " +
         (whereClause() ? whereClause()->description() : std::string("(null)")) + "\n";
}

Ref<WZSelect> WZPropertySelect::selectFromPropertyKeyPathQualifierFirstValueSecondValue(const std::string& keyPath,
                                                                                        int64_t q,
                                                                                        const Value& firstValue,
                                                                                        const Value& secondValue) {
  Ref<WZPropertySelect> select = selectFromPropertyKeyPathWhere(keyPath, nullptr);
  Value first = decomposedIfText(firstValue);
  Value second = decomposedIfText(secondValue);
  auto where = [&select](const Ref<P>& predicate) { select->setWhereClause(clauseOfPredicate(predicate)); };
  switch (q) {
    case 5:
    case 12:
    case 6: {
      if (!first) return nullptr;
      int32_t valueType = WZPropertyMgr::sharedInstance()->valueTypeForKeyPath(keyPath);
      if (valueType == 6 || valueType == 7 || valueType == 8) {
        // Decimal values compare within a window; equality is inclusive at both ends (so a
        // stored 0 matches an equality with 0).
        double d = first.doubleValue();
        // The tolerance is a tenth of the value but at most 0.005: 2.8 gives 2.795 to 2.805, 0.02
        // gives 0.018 to 0.022, and 0 gives a window of just 0.
        double tolerance = std::min(std::fabs(d) / 10.0, 0.005);
        Value lo = cleanNumber(d - tolerance), hi = cleanNumber(d + tolerance);
        where(q == 6 ? P::orRangeForKey(WZPropertyNumberValue, "<", lo, ">", hi)
                     : P::andRangeForKey(WZPropertyNumberValue, ">=", lo, "<=", hi));
      } else {
        where(P::predicateWithKeyComparatorValue(WZPropertyNumberValue, q == 6 ? "<>" : "=", first));
      }
      // 6 asks for a stored value that differs, so the version must have the property; 12 inverts
      // the equality, so versions without the property match as well.
      return q == 12 ? inverted(select) : Ref<WZSelect>(select);
    }
    case 7:
    case 8:
    case 9:
    case 10: {
      if (!first || (first.isText() && first.text().empty())) return nullptr;
      // A larger aperture number means a smaller opening, so the relation is turned round for this
      // key: 9 with 2.8 becomes ">".
      int64_t relative = keyPath == WZPropertyExifApertureValue ? WZSingleItemQuery::invertRelativeQualifier(q) : q;
      where(
          P::predicateWithKeyComparatorValue(WZPropertyNumberValue, *P::convertQualifierToComparator(relative), first));
      return select;
    }
    case 11: {
      if (!first || !second) return nullptr;
      // The two ends may come in either order: 5 and 2 are tested as >= 2 and <= 5. Taken as given
      // they would match nothing.
      bool ascending = first.compare(second) <= 0;
      where(
          P::andRangeForKey(WZPropertyNumberValue, ">=", ascending ? first : second, "<=", ascending ? second : first));
      return select;
    }
    case 1:
    case 30:
    case 2:
    case 29: {
      bool text = WZSearchableProperty::propertyValueTypeForKeyPath(keyPath) == kTextValueType;
      where(P::predicateWithKeyPredicateType(text ? WZPropertyStringId : WZPropertyNumberValue, P::kHasValue));
      return q == 2 || q == 29 ? inverted(select) : Ref<WZSelect>(select);
    }
    case 50:
    case 51:
    case 54: {
      if (!first) return nullptr;
      if (keyPath != WZPropertyExifFlash) return select;
      // One flash text can stand for several stored numbers, so it is turned into a list. 51 gets
      // a list made for its own qualifier, still tested with "in"; 54 takes the list for 50 and
      // inverts the select. A value without a list is compared directly.
      std::optional<platform::ValueArray> flashes =
          first.isText() ? WZFlashFormatter::possibleFlashsSettingsForStringQualifier(first.text(), q == 51 ? 51 : 50)
                         : std::nullopt;
      if (flashes) {
        auto in = P::predicateWithKeyPredicateType(WZPropertyNumberValue, P::kInList);
        in->addValue(Value::array(std::move(*flashes)));
        where(in);
      } else {
        where(P::predicateWithKeyComparatorValue(WZPropertyNumberValue, q == 51 ? "<>" : "=", first));
      }
      return q == 54 ? inverted(select) : Ref<WZSelect>(select);
    }
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 31:
    case 32: {
      if (!first.isText() || first.text().empty()) return nullptr;
      std::string pattern = P::fillSearchFormat(*P::searchFormatForQualifier(q),
                                                JVMB_QUILLA::VxKPreparedSql::escapeLikeSpecialChars(first.text()));
      // 24 and 26 look for a stored text that is not like the pattern, so the version must have
      // the property. 31 and 32 use the plain like and invert the whole select, which lets in
      // versions without the property.
      auto like = P::predicateWithKeyPredicateType(WZPropertyStringValue, q == 24 || q == 26 ? P::kNotLike : P::kLike);
      like->addValue(Value(pattern));
      auto strings = P::predicateWithKeyPredicateType(WZPropertyStringId, P::kInSubSelect);
      // The property row is matched by its string id, so the like runs in a sub-select over the
      // strings and the row is tested against the ids it gives.
      strings->setSubSelect(WZUniqueStringLikeSelect::likeSelectForStringWherePredicate(first.text(), like));
      where(strings);
      return q == 31 || q == 32 ? inverted(select) : Ref<WZSelect>(select);
    }
    default:
      return nullptr;
  }
}

}  // namespace QZN
