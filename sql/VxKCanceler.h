#pragma once
// VxKCanceler: a cancellation flag that long-running work tests between rows. A result set
// made with a canceler answers no further rows once the flag is set.
//
// Thread safety: any thread may set the flag while another reads it (the flag is atomic).
//
//   auto canceler = platform::makeRef<VxKCanceler>();
//   auto rs = statement->queryWithArgsCanceler(args, canceler.get());
//   ... on another thread: canceler->setCanceled(true);   // rs->next() now answers NO

#include <atomic>

#include "platform/Class.h"
#include "platform/Object.h"

namespace JVMB_QUILLA {

class VxKCanceler : public platform::Object {
  QUILLAN_CLASS

 public:
  VxKCanceler() = default;

  bool canceled() const noexcept { return _canceled.load(std::memory_order_acquire); }
  void setCanceled(bool canceled) noexcept { _canceled.store(canceled, std::memory_order_release); }

  // Actions of a progress panel: both ignore the sender and set the flag.
  void skipProgressPanel(const platform::Ref<platform::Object>& sender);
  void cancelProgressPanel(const platform::Ref<platform::Object>& sender);

 private:
  std::atomic<bool> _canceled{false};
};

}  // namespace JVMB_QUILLA
