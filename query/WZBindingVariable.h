#pragma once
// WZBindingVariable: a named placeholder value of a predicate, the result of another select.
// A statement resolves it once (the evaluating select's variables dictionary caches it by
// name); without a query its value must be supplied by the evaluating select.
//
// Threading: built on one thread, then only read.
//
//   auto v = platform::makeRef<WZBindingVariable>(kMatchingMasterUuidsVarName, faceSelect);
//   predicate->addValue(platform::Value(v));

#include <string>

#include "platform/Object.h"

namespace QZN {

class WZSelect;

inline constexpr const char* kMatchingStringIdsVarName = "matchingStringIds";
inline constexpr const char* kMatchingMasterUuidsVarName = "matchingMasterUuids";

class WZBindingVariable : public platform::Object {
  QUILLAN_CLASS
 public:
  // initWithName:forQuery: (the query may be nil).
  WZBindingVariable(std::string name, platform::Ref<WZSelect> query);
  ~WZBindingVariable() override;

  const std::string& variableName() const { return _variableName; }
  const platform::Ref<WZSelect>& variableQuery() const { return _variableQuery; }
  void setVariableQuery(platform::Ref<WZSelect> query);
  // "$<name> with query: '<query>'".
  std::string description() const override;

 private:
  std::string _variableName;
  platform::Ref<WZSelect> _variableQuery;
};

}  // namespace QZN
