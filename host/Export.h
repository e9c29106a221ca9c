#pragma once
// The host layer is a shared library with hidden visibility: everything it exports carries
// QHOST_API, so the host and every plug-in module share one copy of its process-wide state
// (plug-in manager and load locks, path watcher, image manager, log settings).
#define QHOST_API __attribute__((visibility("default")))
