#pragma once
// WZVolume: one row of the volume table: a disk that holds referenced masters, with its
// name, the identity of its disk and whether it is offline. Its mount path is known only in
// memory, once a mount is matched to it.
//
// Fields follow the records' rule (WZModel.h).
//
//   if (!volume->isOffline()) ...

#include <atomic>
#include <optional>

#include "library/model/WZModel.h"

namespace QZN {

class WZVolume : public WZModel {
  QUILLAN_CLASS
 public:
  WZVolume();
  ~WZVolume() override;

  // ===== Column setters (the row loader's) ================================================

  void cacheName(Value v) { wzLockedStore(_spinlock, m_name, std::move(v)); }
  void cacheDiskUuid(Value v) { wzLockedStore(_spinlock, m_diskUuid, std::move(v)); }
  void cacheLabel(Value v) { wzLockedStore(_spinlock, m_label, std::move(v)); }
  void cacheIsOffline(bool yes) { m_isOffline.store(yes); }
  void cacheCreateDate(std::optional<platform::Date> d) { wzLockedStore(_spinlock, m_createDate, d); }
  void cacheModDate(std::optional<platform::Date> d) override { wzLockedStore(_spinlock, m_modDate, d); }
  // The mount path; nil is kept as the null marker (looked up, not found).
  void cachePath(Value path) { wzLockedStore(_spinlock, m_path, path.isNil() ? g_null : std::move(path)); }

  // ===== Readers ==========================================================================

  Value name() const { return wzLockedCopy(_spinlock, m_name); }
  // The disk-arbitration volume UUID (36 characters) or the uuid of the volume's identity
  // file; nil when the volume had neither.
  Value diskUuid() const { return wzLockedCopy(_spinlock, m_diskUuid); }
  Value label() const { return wzLockedCopy(_spinlock, m_label); }
  bool isOffline() const { return m_isOffline.load(); }
  std::optional<platform::Date> createDate() const override { return wzLockedCopy(_spinlock, m_createDate); }
  std::optional<platform::Date> modDate() const override { return wzLockedCopy(_spinlock, m_modDate); }

 private:
  Value m_name;
  Value m_diskUuid;
  Value m_label;  // read, not used
  std::atomic<bool> m_isOffline{false};
  std::optional<platform::Date> m_createDate;
  std::optional<platform::Date> m_modDate;
  Value m_path;  // the mount path of the volume's root; g_null: looked up and not found
};

}  // namespace QZN
