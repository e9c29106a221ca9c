#pragma once
// The platform layer is a shared library with hidden visibility: everything it exports
// carries QPLAT_API, so the plug-in module and the host share one copy of its
// process-wide state (class registry, notification centre, defaults).
#define QPLAT_API __attribute__((visibility("default")))
