#pragma once
// WZKeywordMgr: the one shared keyword lock flag (unlocked until someone locks it).
//
// Threading: the shared instance is made once; the flag is atomic.
//
//   if (WZKeywordMgr::sharedKeywordMgr()->keywordsLocked()) ...

#include <atomic>

#include "platform/Object.h"

namespace QZN {

class WZKeywordMgr : public platform::Object {
  QUILLAN_CLASS
 public:
  WZKeywordMgr();
  ~WZKeywordMgr() override;

  // The process's one manager, made on first use.
  static WZKeywordMgr* sharedKeywordMgr();

  bool keywordsLocked() const { return m_keywordsLocked.load(std::memory_order_acquire); }
  void lockKeywords() { m_keywordsLocked.store(true, std::memory_order_release); }
  void unlockKeywords() { m_keywordsLocked.store(false, std::memory_order_release); }
  // Unlocks when locked, else locks.
  void toggleKeywordsLocked();

 private:
  std::atomic<bool> m_keywordsLocked{false};
};

}  // namespace QZN
