#pragma once
// WZPropertySelect: the versions whose value of one searchable property matches a
// criterion. Its key path ("exifProperties.ApertureValue") picks the table of the properties
// file and the key; the key (and, for the properties of the other-property table, the
// property type) restricts the rows, bound as values, never written into the SQL.
//
// Threading: as WZSelect.
//
//   Ref<WZSelect> wide = WZPropertySelect::selectFromPropertyKeyPathQualifierFirstValueSecondValue(
//       "exifProperties.ApertureValue", 9, Value(2.8), Value());   // inverted relation: ">"

#include <cstdint>
#include <string>

#include "query/WZSelect.h"

namespace QZN {

class WZPropertySelect : public WZSelect {
  QUILLAN_CLASS
 public:
  using WZSelect::WZSelect;
  ~WZPropertySelect() override;

  // A select of "versionId" of the key path's table with the where clause (nil: none).
  static Ref<WZPropertySelect> selectFromPropertyKeyPathWhere(const std::string& keyPath, Ref<WZWhereClause> where);
  static Ref<WZPropertySelect> selectFromPropertyKeyPathWherePredicate(const std::string& keyPath,
                                                                       const Ref<WZWherePredicate>& predicate);
  // The select of one criterion (qualifier codes of the stored criteria; 12, 2, 29, 31, 32
  // and 54 answer an inverting select around it); nil for a qualifier it does not handle or
  // a missing value.
  static Ref<WZSelect> selectFromPropertyKeyPathQualifierFirstValueSecondValue(const std::string& keyPath,
                                                                               int64_t qualifier,
                                                                               const Value& firstValue,
                                                                               const Value& secondValue);

  // Keeps the path; sets the key, the property type and the table from it (no table for a
  // path that is no property path).
  void setPropertyKeyPath(const std::string& keyPath);
  const std::string& propertyKeyPath() const { return _propertyKeyPath; }
  // The interned key; nil for a path that is no property path.
  const Value& propertyKey() const { return _propertyKey; }
  int32_t propertyType() const { return _propertyType; }
  // "(propertyKey=?)", or with the property type for the other-property table.
  std::string propertyKeyRestriction() const;

  // "select distinct versionId from <table> where [id window and ]<restriction>[ and where]";
  // the restriction's values first. Nil without a table (a path that is no property path):
  // such a select answers no versions and a group leaves it out.
  std::optional<std::string> queryWithBindingValuesBindingVariablesLimitedToFromDatabase(
      platform::ValueArray& bindingValues, WZBindingVariables& variables, const VxRidList* limit,
      WZDatabase* database) const override;
  // An empty list without SQL when the select has no table; else as WZSelect.
  Ref<VxRidList> matchingVersionIdsLimitedToFromDatabase(const VxRidList* limit, WZDatabase* database) override;
  std::string descriptionWithIndent(int64_t level) const override;

 private:
  // Whether the restriction also tests the property type.
  bool restrictsType() const;

  std::string _propertyKeyPath;
  Value _propertyKey;
  int32_t _propertyType = 0;
};

}  // namespace QZN
