#pragma once
// What the system "raises": a named exception with a reason.

#include <exception>
#include <string>

#include "platform/Export.h"

namespace platform {

class QPLAT_API Exception : public std::exception {
 public:
  Exception(std::string name, std::string reason) : name_(std::move(name)), reason_(std::move(reason)) {
    what_ = name_ + ": " + reason_;
  }
  const std::string& name() const noexcept { return name_; }
  const std::string& reason() const noexcept { return reason_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string name_, reason_, what_;
};

// The platform's name for an internal-inconsistency failure.
inline constexpr const char* kInternalInconsistencyException = "NSInternalInconsistencyException";
inline constexpr const char* kInvalidArgumentException = "NSInvalidArgumentException";

}  // namespace platform
