#pragma once
// WZUniqueStringLikeSelect: the ids of the interned property texts ("WZUniqueString") that
// match a like pattern. Before SQL tests the pattern it narrows the candidates with the
// character index: only texts holding every byte of the search text can match. It is
// rendered inside a property select or run as a property group's string selection.
//
// Threading: as WZSelect.
//
//   auto ids = WZUniqueStringLikeSelect::likeSelectForStringWherePredicate("Ab",
//       WZWherePredicate::predicateWithKeyQualifierValue("stringProperty", 23, Value("Ab")));

#include <optional>
#include <string>

#include "query/WZSelect.h"

namespace QZN {

class WZUniqueStringLikeSelect : public WZSelect {
  QUILLAN_CLASS
 public:
  using WZSelect::WZSelect;
  ~WZUniqueStringLikeSelect() override;

  // "modelId" from "WZUniqueString" where the predicate (none for nil); the search text is
  // kept only for a like predicate (the byte test holds only for matches).
  static Ref<WZUniqueStringLikeSelect> likeSelectForStringWherePredicate(const std::string& text,
                                                                         const Ref<WZWherePredicate>& predicate);

  const std::optional<std::string>& likeString() const { return _likeString; }
  void setLikeString(std::optional<std::string> text) { _likeString = std::move(text); }

  // With a search text that has indexed bytes: "... where modelId in (#?) and <like>" with the
  // intersection of the bytes' id lists; otherwise the plain statement. The limit is not
  // used (these are string ids).
  std::optional<std::string> queryWithBindingValuesBindingVariablesLimitedToFromDatabase(
      platform::ValueArray& bindingValues, WZBindingVariables& variables, const VxRidList* limit,
      WZDatabase* database) const override;
  std::string descriptionWithIndent(int64_t level) const override;

 private:
  std::optional<std::string> _likeString;
};

}  // namespace QZN
