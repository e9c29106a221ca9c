#pragma once
// WZDetectedFaceExternal: a detected face as an outside service knows it (the service, the
// face, the album and version, the publication and the service's data). No table holds it
// and nothing makes one; it is a plain holder of its fields.
//
// Threading: fields as every record's (WZModel.h).
//
//   auto face = WZDetectedFaceExternal::createInDatabase(db);
//   face->cacheServiceKey(Value("service"));

#include "library/model/WZModel.h"

namespace QZN {

class WZDetectedFaceExternal : public WZModel {
  QUILLAN_CLASS
 public:
  WZDetectedFaceExternal();
  ~WZDetectedFaceExternal() override;

  // A record of model id 0 in `database`.
  static Ref<WZDetectedFaceExternal> createInDatabase(WZDatabase* database);

  void cacheServiceKey(Value v) { wzLockedStore(_spinlock, m_serviceKey, std::move(v)); }
  void cacheDetectedFaceId(Value v) { wzLockedStore(_spinlock, m_detectedFaceId, std::move(v)); }
  void cacheAlbumUuid(Value v) { wzLockedStore(_spinlock, m_albumUuid, std::move(v)); }
  void cacheVersionUuid(Value v) { wzLockedStore(_spinlock, m_versionUuid, std::move(v)); }
  void cachePublicationUID(Value v) { wzLockedStore(_spinlock, m_publicationUID, std::move(v)); }
  void cacheServiceData(Value v) { wzLockedStore(_spinlock, m_serviceData, std::move(v)); }

  Value serviceKey() const { return wzLockedCopy(_spinlock, m_serviceKey); }
  Value detectedFaceId() const { return wzLockedCopy(_spinlock, m_detectedFaceId); }
  Value albumUuid() const { return wzLockedCopy(_spinlock, m_albumUuid); }
  Value versionUuid() const { return wzLockedCopy(_spinlock, m_versionUuid); }
  Value publicationUID() const { return wzLockedCopy(_spinlock, m_publicationUID); }
  Value serviceData() const { return wzLockedCopy(_spinlock, m_serviceData); }

 private:
  Value m_serviceKey;
  Value m_detectedFaceId;
  Value m_albumUuid;
  Value m_versionUuid;
  Value m_publicationUID;
  Value m_serviceData;
};

}  // namespace QZN
