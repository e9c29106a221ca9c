// The keyword record's fields and its class, with the getters filters and indexes read.
#include "library/model/WZKeyword.h"
#include "store/VxModel.h"

namespace QZN {

using platform::Ref;

QUILLAN_DEFINE_CLASS(
    WZKeyword, WZModel, [] { return Ref<platform::Object>(platform::makeRef<WZKeyword>()); },
    [](platform::Class& c) {
      wzAddGetter(c, "name", &WZKeyword::name);
      wzAddGetter(c, "parentId", &WZKeyword::parentId);
      wzAddGetter(c, "hasChildren", &WZKeyword::hasChildren);
      wzAddGetter(c, "shortcut", &WZKeyword::shortcut);
    })

WZKeyword::WZKeyword() = default;

WZKeyword::~WZKeyword() = default;

std::optional<JVMB_QUILLA::VxModelSet> WZKeyword::allKeywordsFromDatabase(JVMB_QUILLA::VxDatabase* database) {
  return VxModel::modelsFromDatabaseWhere(staticClass(), database, "");
}

}  // namespace QZN
