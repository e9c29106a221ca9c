#pragma once
// VxModelPredicate: one field test of an in-memory filter ("isInTrash=0",
// "uuid in (#?)", "name like ? escape '\'", "parentId is null"). It compares the value of
// one field of a model with a constant, with one argument ("?") or with one list argument
// ("(#?)"), in memory or through the field's row-id index, and renders itself as SQL.
//
// Thread safety: a predicate is built by the parser and not changed once its filter is
// registered; from then on every operation may run on any thread.
//
//   auto p = platform::makeRef<VxModelPredicate>(entity->fieldDefForField("isInTrash"),
//                                                VxModelPredicate::kEqual,
//                                                platform::Value(0));
//   p->sql();                                          // "isInTrash=0"
//   p->modelPassesFilterWithArguments(model, platform::Value::array());

#include <cstdint>
#include <string>

#include "platform/Class.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "store/VxModelFilterMember.h"

namespace JVMB_QUILLA {

class VxFieldDef;
class VxModel;
class VxRidList;
class VxValueSelector;

class VxModelPredicate : public VxModelFilterMember {
  QUILLAN_CLASS

 public:
  // Predicate types.
  static constexpr int32_t kNone = 0;
  static constexpr int32_t kEqual = 1;      // "="
  static constexpr int32_t kNotEqual = 2;   // "<>" (also written "!=")
  static constexpr int32_t kLike = 3;       // " like "
  static constexpr int32_t kNotLike = 4;    // " not like "
  static constexpr int32_t kIn = 5;         // " in "
  static constexpr int32_t kNotIn = 6;      // " not in "
  static constexpr int32_t kIsNull = 7;     // " is null"
  static constexpr int32_t kIsNotNull = 8;  // " is not null"

  // Bind types: what the test compares with.
  static constexpr int32_t kBindConstant = 0;  // bindValue()
  static constexpr int32_t kBindArgument = 1;  // one argument, "?"
  static constexpr int32_t kBindList = 2;      // one list argument, "(#?)"

  // Creation. The value getter is named like the field ("modelIdAsNumber" for "modelId").
  // Type 0 and bind type 0.
  explicit VxModelPredicate(platform::Ref<VxFieldDef> fieldDef);
  // Bind type 0 with a nil constant.
  VxModelPredicate(platform::Ref<VxFieldDef> fieldDef, int32_t predicateType);
  // Bind type 1 (one argument at `argIndex`).
  VxModelPredicate(platform::Ref<VxFieldDef> fieldDef, int32_t predicateType, int64_t argIndex);
  // Bind type 0 with the constant `bindValue` (a number, a text, a set of literals, nil).
  VxModelPredicate(platform::Ref<VxFieldDef> fieldDef, int32_t predicateType, const platform::Value& bindValue);
  ~VxModelPredicate() override;

  // A new predicate with the same field definition, types, argument index and constant.
  platform::Ref<VxModelPredicate> copy() const;

  // Accessors.
  int32_t predicateType() const { return _predicateType; }
  void setPredicateType(int32_t type) { _predicateType = type; }
  int32_t bindType() const { return _bindType; }
  void setBindType(int32_t type) { _bindType = type; }
  int64_t argIndex() const { return _argIndex; }
  void setArgIndex(int64_t index) { _argIndex = index; }
  const platform::Value& bindValue() const { return _bindValue; }
  void setBindValue(const platform::Value& value) { _bindValue = value; }
  const platform::Ref<VxFieldDef>& fieldDef() const { return _fieldDef; }
  // Also renames the value getter after the new field.
  void setFieldDef(platform::Ref<VxFieldDef> fieldDef);
  // The field definition's name ("" without one).
  std::string fieldName() const;

  // YES when the type is not 0, 3 or 4 and the field has a row-id index, or the field is
  // "modelId" and the type is 1 or 5.
  bool canUseRidIndex() const override;

  // "    uuid in (#?) binding to argument position 0\n" and the like; description() is
  // the text at level 0.
  std::string descriptionWithIndent(int64_t level) const override;
  std::string description() const override;

  // Evaluation.
  // Bind type 0: the constant; 1 and 2: the argument at argIndex() (nil beyond the array).
  platform::Value bindingForArguments(const platform::Value& args) const;
  // Bind types 1 and 2: appends the argument at argIndex() when the array has one there.
  void appendArgumentsToArgs(const platform::Value& args, platform::ValueArray& out) const override;
  // The in-memory test (NO for a null model).
  bool modelPassesFilterWithArguments(const VxModel* model, const platform::Value& args) const override;
  // The comparison of that test: YES when a model whose value is `v` passes with the
  // binding `b`.
  bool valuePassesWithBinding(const platform::Value& v, const platform::Value& b) const;
  // The getter of the field's value in models; nil without a field definition.
  const platform::Ref<VxValueSelector>& valueSelector() const { return _valueSelector; }
  // The ids that pass, from the field's row-id index (or, for "modelId", from the
  // binding itself), within `limit`; null when the index cannot answer.
  platform::Ref<VxRidList> idListForArgsLimitedToIds(const platform::Value& args,
                                                     const platform::Ref<VxRidList>& limit) const override;
  // "modelId" (answered from its binding) unless the limit names rows only; "<>", "not in"
  // and "is not null" (the limit less the excluded lists) when the limit may name others.
  bool idListMayNameIdsWithoutRows(LimitIds limit) const override;
  // "isInTrash=0", "name like ? escape '\'", "albumSubclass in (2,3)", "parentId is null".
  std::string sql() const override;

  platform::Ref<VxModelFilterMember> copyMember() const override { return copy(); }

 private:
  // The field's value in `model`, read through the value getter.
  platform::Value valueOfModel(const VxModel* model) const;

  int32_t _predicateType = kNone;
  int32_t _bindType = kBindConstant;
  platform::Ref<VxFieldDef> _fieldDef;
  platform::Ref<VxValueSelector> _valueSelector;
  int64_t _argIndex = 0;
  platform::Value _bindValue;
};

// Matches `text` against `pattern` by the SQL engine's LIKE rules with a backslash as
// escape character: "%" any run of characters, "_" exactly one character, the 26 ASCII
// letters in either case, every other character only itself (UTF-8 characters), and the
// whole text must match. Non-zero when it matches. Null pointers never match.
int compareUsingLike(const char* pattern, const char* text);

}  // namespace JVMB_QUILLA
