/*
 * Filters messages by level or by definition mask and hands those that pass to the console log as
 * one line. The free functions forward to the shared logger, whose two tests both end in write,
 * where the sender's class name goes in front.
 */
#include "host/JVLogger.h"

#include "platform/Log.h"

namespace {
void write(std::string_view message, const JVLogSender& sender) {
  if (sender.name().empty()) {
    platform::consoleLog(message);
    return;
  }
  std::string line = sender.name();
  line += ": ";
  line += message;
  platform::consoleLog(line);
}
}  // namespace

JVLogSender::JVLogSender(const platform::Object* object) {
  // A null pointer leaves the name empty, which write takes as no sender.
  if (object) name_ = object->getClass()->name();
}

JVLogSender::JVLogSender(const platform::Class* cls) {
  if (cls) name_ = cls->name();
}

JVLogger& JVLogger::sharedLogger() {
  static JVLogger* logger = new JVLogger;  // never destroyed: threads may log at exit
  return *logger;
}

void JVLogger::log(std::string_view message, int level, const JVLogSender& sender) {
  if (level <= logLevel()) write(message, sender);
}

void JVLogger::JVLogDefDefMaskSender(std::string_view message, uint64_t mask, const JVLogSender& sender) {
  // One shared bit is enough: with 256 enabled, mask 257 passes and 1 does not; mask 0 never
  // passes.
  if ((mask & enabledDefMask()) != 0) write(message, sender);
}

void JVLog(std::string_view message, int level, const JVLogSender& sender) {
  JVLogger::sharedLogger().log(message, level, sender);
}

void JVLogDef(std::string_view message, uint64_t mask, const JVLogSender& sender) {
  JVLogger::sharedLogger().JVLogDefDefMaskSender(message, mask, sender);
}
