#pragma once
// Values shared by the SQL layer and the object store.

#include "platform/Value.h"

namespace JVMB_QUILLA {

// The shared boolean values YES and NO. Every "YES" or "NO" answered as a value (value
// selectors over BOOL getters, queued BOOL performs, entity and model code) is one of
// these, so callers may compare against them.
inline const platform::Value gKTrue{true};
inline const platform::Value gKFalse{false};

}  // namespace JVMB_QUILLA
