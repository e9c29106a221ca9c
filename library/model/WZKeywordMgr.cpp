// The shared keyword lock flag.
#include "library/model/WZKeywordMgr.h"

#include "platform/Class.h"

namespace QZN {

QUILLAN_DEFINE_CLASS(WZKeywordMgr, platform::Object, nullptr, nullptr)

WZKeywordMgr::WZKeywordMgr() = default;

WZKeywordMgr::~WZKeywordMgr() = default;

WZKeywordMgr* WZKeywordMgr::sharedKeywordMgr() {
  static const platform::Ref<WZKeywordMgr> shared = platform::makeRef<WZKeywordMgr>();
  return shared.get();
}

void WZKeywordMgr::toggleKeywordsLocked() {
  bool locked = keywordsLocked();
  // A failed exchange reloads `locked` with the current value, so the next round flips what is
  // really there. Two toggles at once therefore both count and cancel each other out.
  while (!m_keywordsLocked.compare_exchange_weak(locked, !locked, std::memory_order_acq_rel)) {
  }
}

}  // namespace QZN
