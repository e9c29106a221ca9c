// The record base: shared values, the library database of a record, the prefetch hook.
#include "library/model/WZModel.h"

#include <mutex>
#include <string>

#include "library/database/WZDatabase.h"
#include "platform/Log.h"
#include "store/VxModel.h"

namespace QZN {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(
    WZModel, JVMB_QUILLA::VxUuidModel, [] { return Ref<platform::Object>(platform::makeRef<WZModel>()); }, nullptr)

WZModel::WZModel() { initialize(); }

WZModel::~WZModel() = default;

void WZModel::initialize() {
  // The shared values are constants made with the program; the class descriptor enters
  // the registry once.
  static std::once_flag once;
  std::call_once(once, [] {
    (void)gWZTrue;
    (void)gWZFalse;
    (void)g_null;
    staticClass();
  });
}

Ref<WZDatabase> WZModel::rkDatabase() const { return platform::refCast<WZDatabase>(database()); }

Ref<WZDatabase> WZModel::rkDatabaseForModels(const JVMB_QUILLA::VxModelCollection& models) {
  return platform::refCast<WZDatabase>(VxModel::databaseForModels(models));
}

void WZModel::prefetchRelationshipsForObjects(const platform::Class* cls, const Value&,
                                              const JVMB_QUILLA::VxModelCollection&) {
  const std::string name = cls ? cls->name() : staticClass()->name();
  platform::consoleLog("Warning +[" + name + " prefetchRelationships:forObjects:] called, but it is not overridden");
}

}  // namespace QZN
