#pragma once
// WZSelect: one node of a compiled smart-album query. A plain node is one SQL statement
// ("select distinct <column> from <table> where ...") whose rows are ids; subclasses combine
// their members' ids (WZSelectGroup), invert one member (WZInvertSelect) or answer from the
// in-memory indexes. A node answers which version ids match, optionally restricted to a
// given list of ids (the limit). Every evaluation makes its own lists, binding values and
// variables, so a tree may be evaluated many times; the lists it answers are the caller's.
//
// The class side also holds the translation of stored queries into trees of nodes.
//
// Threading: a tree is built on one thread and then left unchanged (except for the
// canceler); it holds no locks. Evaluation runs its SQL under the connection's lock.
//
//   auto node = WZSelect::selectFromTableWherePredicate("modelId", "WZVersion",
//       WZWherePredicate::predicateWithKeyComparatorValue("mainRating", ">=", Value(3)));
//   Ref<VxRidList> ids = node->matchingVersionIdsLimitedToFromDatabase(nullptr, db);

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"
#include "query/WZWherePredicate.h"

namespace JVMB_QUILLA {
class VxEntity;
class VxKCanceler;
class VxRidList;
}  // namespace JVMB_QUILLA

namespace QZN {

class WZDatabase;
class WZMultiItemQuery;
class WZSingleItemQuery;
class WZWhereClause;

class WZSelect : public platform::Object {
  QUILLAN_CLASS
 public:
  using Value = platform::Value;
  using VxRidList = JVMB_QUILLA::VxRidList;
  template <class T>
  using Ref = platform::Ref<T>;

  // ----- Creation ---------------------------------------------------------------------------

  // initAsSelect:fromTable:where: (the where clause may be nil: every row).
  WZSelect(std::string selectColumn, std::string table, Ref<WZWhereClause> whereClause);
  WZSelect();
  ~WZSelect() override;

  // +select:fromTable:where: of the class T (a subclass gets its own kind).
  template <class T = WZSelect>
  static Ref<T> selectFromTableWhere(std::string column, std::string table, Ref<WZWhereClause> where) {
    return platform::makeRef<T>(std::move(column), std::move(table), std::move(where));
  }
  // +select:fromTable:wherePredicate: the where clause is an and-clause of the predicate,
  // or none for a nil predicate.
  template <class T = WZSelect>
  static Ref<T> selectFromTableWherePredicate(std::string column, std::string table,
                                              const Ref<WZWherePredicate>& predicate) {
    return selectFromTableWhere<T>(std::move(column), std::move(table), clauseOfPredicate(predicate));
  }
  // The and-clause of one predicate; nil for nil.
  static Ref<WZWhereClause> clauseOfPredicate(const Ref<WZWherePredicate>& predicate);

  // ----- Fields ------------------------------------------------------------------------------

  const std::string& selectColumn() const { return _selectColumn; }
  void setSelectColumn(std::string column) { _selectColumn = std::move(column); }
  const std::string& table() const { return _table; }
  void setTable(std::string table) { _table = std::move(table); }
  const Ref<WZWhereClause>& whereClause() const { return _whereClause; }
  void setWhereClause(Ref<WZWhereClause> where);
  const Ref<JVMB_QUILLA::VxKCanceler>& canceler() const { return _canceler; }
  // Groups also set it on each member.
  virtual void setCanceler(Ref<JVMB_QUILLA::VxKCanceler> canceler);

  // ----- SQL -------------------------------------------------------------------------------

  // The SQL text (ending in a line break), limited to the id window of `limit` when one is
  // given; the values to bind are appended in placeholder order. Nil when the node has no
  // text (an inversion, an empty group, a where clause that renders nothing).
  virtual std::optional<std::string> queryWithBindingValuesBindingVariablesLimitedToFromDatabase(
      platform::ValueArray& bindingValues, WZBindingVariables& variables, const VxRidList* limit,
      WZDatabase* database) const;
  // The same without a limit (the text of a sub-select).
  std::optional<std::string> queryWithBindingValuesBindingVariablesFromDatabase(platform::ValueArray& bindingValues,
                                                                                WZBindingVariables& variables,
                                                                                WZDatabase* database) const {
    return queryWithBindingValuesBindingVariablesLimitedToFromDatabase(bindingValues, variables, nullptr, database);
  }

  // ----- Evaluation --------------------------------------------------------------------------

  // A new list of the matching ids within the limit (nil: no limit); an empty limit answers
  // an empty list without SQL. Nil only where a subclass answers no list.
  virtual Ref<VxRidList> matchingVersionIdsLimitedToFromDatabase(const VxRidList* limit, WZDatabase* database);
  // The set of the select column's values over the matching rows, typed by the column's
  // field type (numbers, dates or strings); nil for another type or when no row matches.
  Value matchingObjectsFromDatabase(WZDatabase* database) const;
  // "intersect" for 0, "union" for 1, "except" for 2, nil for the others.
  static std::optional<std::string> combineAsString(int32_t combine);

  // ----- Descriptions ------------------------------------------------------------------------
  virtual std::string descriptionWithIndent(int64_t level) const;
  std::string description() const override { return descriptionWithIndent(0); }

  // ----- Translation of stored queries -------------------------------------------------------

  // The select of a filter, or nil (the filter contributes nothing). The lookups the
  // translation makes (import groups, albums, folders) go to `database`, else to the record
  // classes' default database.
  static Ref<WZSelect> selectFromFilter(WZMultiItemQuery* filter, WZDatabase* database = nullptr);
  // The select of one criterion, or nil; lookups as selectFromFilter's.
  static Ref<WZSelect> selectFromSingleItemQuery(WZSingleItemQuery* query, WZDatabase* database = nullptr);
  // The select of a date criterion, or nil; sets the criterion's valid mark.
  static Ref<WZSelect> dateSelectFromSingleItemQuery(WZSingleItemQuery* query);
  // The select of a date criterion given by its qualifier and values; `relativeDate` is the
  // reference instant of the relative qualifiers 18 and 19 (nil: none). *isValid becomes NO
  // when the text means nothing to the date parser or names an unsupported partial range,
  // YES otherwise.
  static Ref<WZSelect> dateSelectForQualifierFirstValueSecondValue(int64_t qualifier, const Value& firstValue,
                                                                   const Value& secondValue,
                                                                   const std::optional<platform::Date>& relativeDate,
                                                                   bool* isValid);
  // One step of a lexicographic date comparison: adds to `relativeSelects` the comparison
  // of the component (after the equalities of the components before it), and its equality
  // to `equalitySelects`.
  static void addRelativeSelectForKeyPathComparatorValueToRelativeSelectsUsingEqualitySelects(
      const std::string& keyPath, const std::string& comparator, const Value& value,
      std::vector<Ref<WZSelect>>& relativeSelects, std::vector<Ref<WZSelect>>& equalitySelects);
  // The select of a text search of the criterion type, or its inverse.
  static Ref<WZSelect> anyTextSelectForTypeQualifierSearchValue(int32_t type, int64_t qualifier,
                                                                const Value& searchValue);
  // The or-clause of equalities on the number column for a value that reads as a number;
  // nil otherwise.
  static Ref<WZWhereClause> anyTextNumberSearch(const Value& searchValue);

 protected:
  // The entity of the node's table, or the version entity when the table has none.
  Ref<JVMB_QUILLA::VxEntity> entityForQuery(WZDatabase* database) const;
  // Runs `sql` with the values on the connection of the node's table and sets the first
  // column of every row in `list`.
  void insertIdsForQuery(VxRidList* list, const std::string& sql, const platform::ValueArray& values,
                         WZDatabase* database) const;
  // The limit's id window: "(<column> between <first> and <last>)".
  static std::string idWindow(const std::string& column, const VxRidList& limit);
  // A copy of the limit, or of every version id of the rating index (an empty list when
  // there is none).
  static Ref<VxRidList> copyOfLimitOrAllVersions(const VxRidList* limit, WZDatabase* database);

 private:
  std::string _selectColumn;
  std::string _table;
  Ref<WZWhereClause> _whereClause;
  Ref<JVMB_QUILLA::VxKCanceler> _canceler;
};

}  // namespace QZN
