#pragma once
// WZWherePredicate: one condition on one column of a select's where clause. It renders as
// SQL text with "?" and "#?" placeholders and, in the same pass and the same order, appends
// the values to bind; a value may be a WZBindingVariable, resolved once per statement.
// The class side holds the tables that turn the query model's qualifier codes into SQL
// comparators and like patterns.
//
// Threading: built on one thread, then only read (rendering changes nothing in it), so a
// built predicate may be rendered from any thread.
//
//   auto p = WZWherePredicate::predicateWithKeyComparatorValue("mainRating", ">=", Value(3));
//   platform::ValueArray values;
//   WZBindingVariables variables;
//   p->queryWithBindingValuesBindingVariablesFromDatabase(values, variables, db);  // "mainRating>=?", [3]

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/Object.h"
#include "platform/Value.h"

namespace QZN {

class WZDatabase;
class WZSelect;

// Binding variable name -> its value, for one statement.
using WZBindingVariables = std::map<std::string, platform::Value>;

class WZWherePredicate : public platform::Object {
  QUILLAN_CLASS
 public:
  using Value = platform::Value;
  template <class T>
  using Ref = platform::Ref<T>;

  // The kinds of condition.
  enum PredicateType : int32_t {
    kNoPredicate = 0,
    kComparison = 1,      // key, comparator, "?"
    kLike = 2,            // key like ? escape '\'
    kNotLike = 3,         // key not like ? escape '\'
    kInList = 4,          // key in (#?)
    kNotInList = 5,       // key not in (#?)
    kInSubSelect = 6,     // key in (sub-select)
    kNotInSubSelect = 7,  // key not in (sub-select)
    kAndRange = 8,        // (key comparator ? and key altComparator ?)
    kOrRange = 9,         // (key comparator ? or key altComparator ?)
    kHasValue = 10,       // (key is not null)
    kHasNoValue = 11,     // (key is null)
  };

  // ----- Creation ---------------------------------------------------------------------------

  // initWithKey:predicateType: with an empty value list.
  WZWherePredicate(std::string key, int32_t predicateType);
  // initWithKey: (type 0).
  explicit WZWherePredicate(std::string key) : WZWherePredicate(std::move(key), kNoPredicate) {}
  // initWithKey:comparator:value: (type 1 with one value; nil adds none).
  WZWherePredicate(std::string key, std::string comparator, const Value& value);
  ~WZWherePredicate() override;

  static Ref<WZWherePredicate> predicateWithKeyPredicateType(std::string key, int32_t predicateType);
  static Ref<WZWherePredicate> predicateWithKeyComparatorValue(std::string key, std::string comparator,
                                                               const Value& value);
  // Type 8 (both ends) and type 9 (either end); the two values in that order.
  static Ref<WZWherePredicate> andRangeForKey(std::string key, std::string comparator, const Value& value,
                                              std::string altComparator, const Value& altValue);
  static Ref<WZWherePredicate> orRangeForKey(std::string key, std::string comparator, const Value& value,
                                             std::string altComparator, const Value& altValue);
  // By qualifier: 1 and 30 has a value, 2 and 29 has no value, 11 nil, 23-28 like (24 and 26
  // not like) with the escaped value in the qualifier's pattern, every other a comparison
  // with the qualifier's comparator.
  static Ref<WZWherePredicate> predicateWithKeyQualifierValue(std::string key, int64_t qualifier, const Value& value);

  // ----- Qualifier tables ------------------------------------------------------------------

  // The SQL comparator of a qualifier; nil for a qualifier without one.
  static std::optional<std::string> convertQualifierToComparator(int64_t qualifier);
  // The like format of a qualifier ("%%%@%%", "%@", "%@%%", "%%%@"), nil for the others.
  static std::optional<std::string> searchFormatForQualifier(int64_t qualifier);
  // The format filled with `text` ("%@" is the text, "%%" a percent sign).
  static std::string fillSearchFormat(const std::string& format, const std::string& text);
  // YES for 2, 24, 26, 30, 31, 32 and 35.
  static bool isNegativeQualifier(int64_t qualifier);
  // 2 -> 1, 24 and 32 -> 23, 26 and 31 -> 25, 30 -> 29; the others unchanged.
  static int64_t positiveQualifier(int64_t qualifier);
  // n times four spaces (none for n <= 0).
  static std::string indentForLevel(int64_t level);

  // ----- Fields ------------------------------------------------------------------------------

  // Appends a value to bind; nil is ignored.
  void addValue(const Value& value);
  const platform::ValueArray& values() const { return _values; }
  const std::string& predicateKey() const { return _key; }
  int32_t predicateType() const { return _predicateType; }
  void setPredicateType(int32_t type) { _predicateType = type; }
  // The comparators; empty for none.
  const std::string& comparator() const { return _comparator; }
  void setComparator(std::string comparator) { _comparator = std::move(comparator); }
  const std::string& altComparator() const { return _altComparator; }
  void setAltComparator(std::string comparator) { _altComparator = std::move(comparator); }
  const Ref<WZSelect>& subSelect() const { return _subSelect; }
  void setSubSelect(Ref<WZSelect> select);
  // The comparator of convertQualifierToComparator (none when it has none).
  void setComparatorFromQualifier(int64_t qualifier);

  // ----- Rendering -----------------------------------------------------------------------------

  // Whether the predicate renders text: NO for types 0 and 12 and above, for a comparison or
  // range without its comparators, and for a sub-select type without a sub-select text.
  bool rendersText() const;
  // The SQL text; the values to bind are appended in placeholder order (a sub-select's first).
  // A predicate that renders no text answers nil and appends nothing: its values have no
  // placeholder to go to.
  std::optional<std::string> queryWithBindingValuesBindingVariablesFromDatabase(platform::ValueArray& bindingValues,
                                                                                WZBindingVariables& variables,
                                                                                WZDatabase* database) const;
  // The binding value of one member of the values: a binding variable resolved through the
  // variables (and its query, whose answer is then stored under its name), else the value.
  static Value resolveBindingValue(const Value& value, WZBindingVariables& variables, WZDatabase* database);

  // ----- Descriptions ------------------------------------------------------------------------
  std::string descriptionWithIndent(int64_t level) const;
  std::string description() const override { return descriptionWithIndent(0); }

 private:
  std::string _key;
  int32_t _predicateType = kNoPredicate;
  std::string _comparator;
  std::string _altComparator;
  Ref<WZSelect> _subSelect;
  platform::ValueArray _values;
};

}  // namespace QZN
