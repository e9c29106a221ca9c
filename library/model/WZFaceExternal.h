#pragma once
// WZFaceExternal: a person as an outside service knows it (the face key, the service, the
// service's reference) with its recent change. No table holds it and nothing makes one; it
// is a plain holder of its fields.
//
// Threading: fields as every record's (WZModel.h).
//
//   auto face = WZFaceExternal::createInDatabase(db);
//   face->setRecentChange(change);

#include "library/model/WZModel.h"
#include "store/VxRecentChange.h"

namespace QZN {

class WZFaceExternal : public WZModel {
  QUILLAN_CLASS
 public:
  WZFaceExternal();
  ~WZFaceExternal() override;

  // A record of model id 0 in `database`.
  static Ref<WZFaceExternal> createInDatabase(WZDatabase* database);

  void cacheFaceKey(Value v) { wzLockedStore(_spinlock, m_faceKey, std::move(v)); }
  void cacheServiceKey(Value v) { wzLockedStore(_spinlock, m_serviceKey, std::move(v)); }
  void cacheReference(Value v) { wzLockedStore(_spinlock, m_reference, std::move(v)); }

  Value faceKey() const { return wzLockedCopy(_spinlock, m_faceKey); }
  Value serviceKey() const { return wzLockedCopy(_spinlock, m_serviceKey); }
  Value reference() const { return wzLockedCopy(_spinlock, m_reference); }

  // The stored change (the base model keeps none).
  Ref<JVMB_QUILLA::VxRecentChange> recentChange() const override;
  void setRecentChange(Ref<JVMB_QUILLA::VxRecentChange> change) override;

 private:
  Value m_faceKey;
  Value m_serviceKey;
  Value m_reference;
  Ref<JVMB_QUILLA::VxRecentChange> m_recentChange;
};

}  // namespace QZN
