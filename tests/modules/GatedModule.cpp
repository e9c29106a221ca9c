// A plug-in module for the command-line host's tests whose load never ends by itself: it
// starts a counted load thread that logs "gated load started" and then waits until the load
// is cancelled. A host sees a load that outlasts any timeout, and a signal that comes while
// it runs.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "bundle/PluginModule.h"
#include "host/JVLogger.h"
#include "host/JVMediaManager.h"

namespace {

class GatedPlugin : public JVMediaManager {
 public:
  using JVMediaManager::JVMediaManager;

  bool canLoadData() override { return true; }

  void loadData() override {
    {
      std::lock_guard hold(mu_);
      if (started_) return;
      started_ = true;
    }
    setLoading(true);
    beginThread();
    platform::Ref<GatedPlugin> self(this);
    std::thread([self] {
      JVLog("gated load started", 1, self.get());
      {
        std::unique_lock hold(self->mu_);
        self->cv_.wait(hold, [&] { return self->cancelled_; });
      }
      self->setLoading(false);
      self->endThread();
    }).detach();
  }

  void cancelLoadData() override {
    std::lock_guard hold(mu_);
    cancelled_ = true;
    cv_.notify_all();
  }

  void unloadData() override { cancelLoadData(); }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool started_ = false;    // guarded by mu_
  bool cancelled_ = false;  // guarded by mu_
};

}  // namespace

extern "C" __attribute__((visibility("default"))) JVMediaManager* QuillanCreatePlugin(JVBundle* bundle,
                                                                                      const char* identifier) {
  return platform::makeRef<GatedPlugin>(platform::Ref<JVBundle>(bundle), std::string(identifier ? identifier : ""))
      .leak();
}

static_assert(std::is_same_v<decltype(&QuillanCreatePlugin), QuillanPluginFactory>);
