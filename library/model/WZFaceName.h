#pragma once
// WZFaceName: one row of the face-name table of the face file: a named person, with the
// face key that links the person to detected faces and version faces, the key-photo
// version, the names, and the person's place in the user's order.
//
// Fields follow the records' rule (WZModel.h).
//
//   Value key = person->faceKey();

#include "library/model/WZModel.h"

namespace QZN {

class WZFaceName : public WZModel {
  QUILLAN_CLASS
 public:
  WZFaceName();
  ~WZFaceName() override;

  // Column setters (the row loader's).
  void cacheFaceKey(Value v) { wzLockedStore(_spinlock, m_faceKey, std::move(v)); }
  void cacheKeyVersionUuid(Value v) { wzLockedStore(_spinlock, m_keyVersionUuid, std::move(v)); }
  void cacheName(Value v) { wzLockedStore(_spinlock, m_name, std::move(v)); }
  void cacheFullName(Value v) { wzLockedStore(_spinlock, m_fullName, std::move(v)); }
  void cacheEmail(Value v) { wzLockedStore(_spinlock, m_email, std::move(v)); }
  void cacheSimilarFacesCached(bool yes) { wzLockedStore(_spinlock, m_similarFacesCached, yes); }
  void cacheSimilarFacesOpen(bool yes) { wzLockedStore(_spinlock, m_similarFacesOpen, yes); }
  void cacheManualOrder(Value v) { wzLockedStore(_spinlock, m_manualOrder, std::move(v)); }
  // The attribute blob; nil is kept as the null marker (read, and missing).
  void cacheAttrs(Value v) { wzLockedStore(_spinlock, m_attrs, v.isNil() ? g_null : std::move(v)); }

  // Readers.
  Value faceKey() const { return wzLockedCopy(_spinlock, m_faceKey); }
  Value keyVersionUuid() const { return wzLockedCopy(_spinlock, m_keyVersionUuid); }
  Value name() const { return wzLockedCopy(_spinlock, m_name); }
  Value fullName() const { return wzLockedCopy(_spinlock, m_fullName); }
  Value email() const { return wzLockedCopy(_spinlock, m_email); }
  bool similarFacesCached() const { return wzLockedCopy(_spinlock, m_similarFacesCached); }
  bool similarFacesOpen() const { return wzLockedCopy(_spinlock, m_similarFacesOpen); }
  Value manualOrder() const { return wzLockedCopy(_spinlock, m_manualOrder); }

 private:
  Value m_faceKey;
  Value m_keyVersionUuid;
  Value m_name;
  Value m_fullName;
  Value m_email;
  bool m_similarFacesCached = false;
  bool m_similarFacesOpen = false;
  Value m_manualOrder;
  Value m_attrs;  // the lazily read blob; g_null once read and found missing
};

}  // namespace QZN
