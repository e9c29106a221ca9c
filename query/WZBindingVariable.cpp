// Binding variables: named values of predicates, results of other selects.
#include "query/WZBindingVariable.h"

#include "platform/Class.h"
#include "query/WZSelect.h"

namespace QZN {

QUILLAN_DEFINE_CLASS(WZBindingVariable, platform::Object, nullptr, nullptr)

WZBindingVariable::WZBindingVariable(std::string name, platform::Ref<WZSelect> query)
    : _variableName(std::move(name)), _variableQuery(std::move(query)) {}

// Defined here, where WZSelect is a complete type; the header only forward-declares it, and
// releasing the reference may need the full class.
WZBindingVariable::~WZBindingVariable() = default;

void WZBindingVariable::setVariableQuery(platform::Ref<WZSelect> query) { _variableQuery = std::move(query); }

std::string WZBindingVariable::description() const {
  // Without a query, a variable named "a" reads "$a with query: '(null)'".
  return "$" + _variableName + " with query: '" + (_variableQuery ? _variableQuery->description() : "(null)") + "'";
}

}  // namespace QZN
