#pragma once
// JVImage: an image the host draws: its name, the file it comes from (nil for the host's own
// images), its size in points and whether it scales when resized.
//
// Every image manager lookup answers a fresh image, so a caller may resize the image it got
// without changing anybody else's.
//
// Thread safety: every member may be called from any thread.

#include <mutex>
#include <optional>
#include <string>

#include "host/Export.h"
#include "host/JVGeometry.h"
#include "platform/Object.h"

class QHOST_API JVImage : public platform::Object {
 public:
  JVImage(std::string name, std::optional<std::string> path, JVSize size)
      : name_(std::move(name)), path_(std::move(path)), size_(size) {}

  const std::string& name() const { return name_; }
  const std::optional<std::string>& path() const { return path_; }

  JVSize size() const;
  void setSize(JVSize size);
  bool scalesWhenResized() const;
  void setScalesWhenResized(bool scales);

  std::string description() const override;

 private:
  const std::string name_;
  const std::optional<std::string> path_;
  mutable std::mutex mu_;
  JVSize size_;          // guarded by mu_
  bool scales_ = false;  // guarded by mu_
};
