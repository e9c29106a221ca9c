#pragma once
// The host's logging: JVLog writes a message up to a level, JVLogDef a diagnostic when its
// definition mask meets the enabled mask. Both write one line to platform::consoleLog:
// "<sender>: <message>" (the sender's class name), or the message alone without a sender.
//
//   JVLog("Error in _loadDataThreaded: " + reason, 2, this);
//   JVLogger::sharedLogger().JVLogDefDefMaskSender("Starting to warm library file " + path, 256,
//                                                  JVQuillanPlugin::staticClass());
//
// The settings (level 2, no definition enabled) belong to the shared logger.
// Thread safety: every member may be called from any thread.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/Export.h"
#include "platform/Class.h"
#include "platform/Object.h"

// Who logs: an object, a class (for class methods), or nobody.
class QHOST_API JVLogSender {
 public:
  JVLogSender(std::nullptr_t) {}
  JVLogSender(const platform::Object* object);
  JVLogSender(const platform::Class* cls);
  // The class name, or "" for nobody.
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

class QHOST_API JVLogger {
 public:
  // The level enabled at first: messages of level 2 and below are written.
  static constexpr int kDefaultLogLevel = 2;

  static JVLogger& sharedLogger();

  // Writes the message when its level is at most logLevel().
  void log(std::string_view message, int level, const JVLogSender& sender);
  // Writes the message when `mask` shares a bit with enabledDefMask().
  void JVLogDefDefMaskSender(std::string_view message, uint64_t mask, const JVLogSender& sender);

  int logLevel() const { return level_.load(std::memory_order_relaxed); }
  void setLogLevel(int level) { level_.store(level, std::memory_order_relaxed); }
  uint64_t enabledDefMask() const { return mask_.load(std::memory_order_relaxed); }
  void setEnabledDefMask(uint64_t mask) { mask_.store(mask, std::memory_order_relaxed); }

 private:
  std::atomic<int> level_{kDefaultLogLevel};
  std::atomic<uint64_t> mask_{0};
};

// The shared logger's log and JVLogDefDefMaskSender.
QHOST_API void JVLog(std::string_view message, int level, const JVLogSender& sender);
QHOST_API void JVLogDef(std::string_view message, uint64_t mask, const JVLogSender& sender);
