/*
 * Keeps the marked thread's id in one process-wide atomic; its initial value matches no running
 * thread, so isMainThread answers false until a mark is stored.
 */
#include "platform/MainThread.h"

#include <atomic>
#include <thread>

namespace platform {

namespace {
std::atomic<std::thread::id>& mainThreadId() {
  static std::atomic<std::thread::id> id{};
  return id;
}
}  // namespace

void markMainThread() { mainThreadId().store(std::this_thread::get_id(), std::memory_order_release); }

bool isMainThread() { return mainThreadId().load(std::memory_order_acquire) == std::this_thread::get_id(); }

}  // namespace platform
