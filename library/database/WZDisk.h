#pragma once
// WZDisk: one disk as the volume manager saw it appear: a mounted local volume of the mount
// table, with its device, where it is mounted and its file system's volume UUID. The
// description of a disk never changes; a move of its mount makes a new WZDisk for the same
// mount.
//
// Threading: immutable; any thread.
//
//   if (Ref<WZDisk> disk = manager.diskWithUUID(uuid)) use(disk->volumePath());

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/Object.h"

namespace QZN {

class WZDisk : public platform::Object {
 public:
  WZDisk(uint64_t mountId, std::string device, std::string volumePath, std::optional<std::string> volumeUuid)
      : m_mountId(mountId),
        m_device(std::move(device)),
        m_volumePath(std::move(volumePath)),
        m_volumeUuid(std::move(volumeUuid)) {}

  // The mount's id in the kernel's table: the same disk while it stays mounted.
  uint64_t mountId() const { return m_mountId; }
  // The block device ("/dev/sdb1").
  const std::string& device() const { return m_device; }
  // The mount point of the volume's root.
  const std::string& volumePath() const { return m_volumePath; }
  // The file system's UUID as its superblock gives it; nullopt without one.
  const std::optional<std::string>& volumeUuid() const { return m_volumeUuid; }

  std::string description() const override {
    return "WZDisk " + m_device + " at " + m_volumePath + " uuid " + (m_volumeUuid ? *m_volumeUuid : "(null)");
  }

 private:
  const uint64_t m_mountId;
  const std::string m_device;
  const std::string m_volumePath;
  const std::optional<std::string> m_volumeUuid;
};

}  // namespace QZN
