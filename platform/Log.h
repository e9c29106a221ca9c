#pragma once
// The system console log: one process-wide sink, stderr by default. Tests replace the
// sink to capture what is written.

#include <functional>
#include <string>
#include <string_view>

#include "platform/Export.h"

namespace platform {

using LogSink = std::function<void(std::string_view line)>;

// Writes one line to the console log. Thread-safe.
QPLAT_API void consoleLog(std::string_view line);
// Replaces the sink; an empty function restores stderr. Answers the previous sink.
QPLAT_API LogSink setConsoleLogSink(LogSink sink);

}  // namespace platform
