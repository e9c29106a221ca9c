#pragma once
// The "main thread" marker: the host marks its main thread at start-up; code that acts
// only on the main thread asks isMainThread(). Until a thread is marked, no thread is
// the main thread.
//
// Thread safety: both functions may be called from any thread.

#include "platform/Export.h"

namespace platform {

// Marks the calling thread as the main thread (a later call moves the mark).
QPLAT_API void markMainThread();
QPLAT_API bool isMainThread();

}  // namespace platform
