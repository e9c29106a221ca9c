#pragma once
// VersionFaceIndex: one named face on one version: the version's model id and the index of
// the face on it. Equality is identity.
//
//   auto face = platform::makeRef<VersionFaceIndex>(versionId, faceIndex);
//
// Thread safety: one thread at a time (the load thread).

#include <cstdint>

#include "platform/Object.h"

class VersionFaceIndex : public platform::Object {
 public:
  // initWithVersionId:faceIndex:
  VersionFaceIndex(uint64_t versionId, uint64_t faceIndex) : versionId_(versionId), faceIndex_(faceIndex) {}

  uint64_t versionId() const { return versionId_; }
  void setVersionId(uint64_t versionId) { versionId_ = versionId; }
  uint64_t faceIndex() const { return faceIndex_; }
  void setFaceIndex(uint64_t faceIndex) { faceIndex_ = faceIndex; }

 private:
  uint64_t versionId_;
  uint64_t faceIndex_;
};
