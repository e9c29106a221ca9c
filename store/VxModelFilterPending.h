#pragma once
// Until the entity, field definition, model, row-id list and value selector classes land,
// the filter sources see empty stand-ins for them here, so that they build on their own.
// Each stand-in disappears by itself when the class's own header exists.

#include "platform/Object.h"

#if __has_include("store/VxFieldDef.h")
#include "store/VxFieldDef.h"
#else
namespace JVMB_QUILLA { class VxFieldDef : public platform::Object {}; }  // TODO(entity definition)
#endif
#if __has_include("store/VxEntity.h")
#include "store/VxEntity.h"
#else
namespace JVMB_QUILLA { class VxEntity : public platform::Object {}; }  // TODO(entity definition)
#endif
#if __has_include("store/VxModel.h")
#include "store/VxModel.h"
#else
namespace JVMB_QUILLA { class VxModel : public platform::Object {}; }  // TODO(model base)
#endif
#if __has_include("store/VxRidList.h")
#include "store/VxRidList.h"
#else
namespace JVMB_QUILLA { class VxRidList : public platform::Object {}; }  // TODO(row-id lists)
#endif
#if __has_include("sql/VxValueSelector.h")
#include "sql/VxValueSelector.h"
#else
namespace JVMB_QUILLA { class VxValueSelector : public platform::Object {}; }  // TODO(selector helpers)
#endif
