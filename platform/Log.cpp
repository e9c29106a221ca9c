/*
 * Passes each line to a replaceable sink or stderr, with one mutex guarding both writing and
 * replacing.
 */
#include "platform/Log.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {
std::mutex& logMutex() {
  // Never deleted, so logging still works during static destruction.
  static std::mutex* m = new std::mutex;
  return *m;
}
LogSink& sink() {
  static LogSink* s = new LogSink;
  return *s;
}
}  // namespace

void consoleLog(std::string_view line) {
  std::lock_guard lock(logMutex());
  if (sink()) {
    // Runs under the mutex: a sink must not call consoleLog.
    sink()(line);
  } else {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  }
}

LogSink setConsoleLogSink(LogSink s) {
  std::lock_guard lock(logMutex());
  LogSink old = std::move(sink());
  sink() = std::move(s);
  return old;
}

}  // namespace platform
