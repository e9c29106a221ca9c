/*
 * Reads the system clock into a Date and writes a Date as GMT text in whole seconds.
 */
#include "platform/Date.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace platform {

Date Date::now() {
  using namespace std::chrono;
  double unix = duration<double>(system_clock::now().time_since_epoch()).count();
  return fromUnix(unix);
}

std::string Date::description() const {
  // Floor puts a time before 1970 in its own second: -0.5 prints as 23:59:59.
  double unix = std::floor(timeIntervalSince1970());
  std::time_t t = static_cast<std::time_t>(unix);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d +0000", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace platform
