#include "query/WZSelect.h"

QUILLAN_DEFINE_CLASS(QZN::WZSelect, platform::Object, nullptr, nullptr)

namespace QZN {

// TODO(translation): the translation of filters and criteria into select trees.
platform::Ref<WZSelect> WZSelect::selectFromFilter(WZMultiItemQuery*) { return nullptr; }

// TODO(translation): the translation of filters and criteria into select trees.
platform::Ref<WZSelect> WZSelect::selectFromSingleItemQuery(WZSingleItemQuery*) { return nullptr; }

}  // namespace QZN
