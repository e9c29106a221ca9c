#pragma once
// VxRecentChange: that a model changed: its id, a 64-bit change mask and the time.
//
// Threading: no lock; its owner guards it.
//
//   auto c = platform::makeRef<VxRecentChange>(Value(7), std::nullopt);   // now

#include <cstdint>
#include <optional>

#include "platform/Date.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace JVMB_QUILLA {

inline constexpr double kRecentChangeInterval = 600.0;

class VxRecentChange : public platform::Object {
  QUILLAN_CLASS
 public:
  // initWithModelId:changeDate:; a nil date stores the current time; the mask starts at 0.
  VxRecentChange(platform::Value modelId, std::optional<platform::Date> changeDate);
  ~VxRecentChange() override;

  const platform::Value& modelId() const { return _modelId; }
  void setModelId(platform::Value modelId) { _modelId = std::move(modelId); }
  uint64_t mask() const { return _mask; }
  void setMask(uint64_t mask) { _mask = mask; }
  double changeDateAsInterval() const { return _changeDateAsInterval; }
  void setChangeDateAsInterval(double t) { _changeDateAsInterval = t; }
  platform::Date changeDate() const { return platform::Date(_changeDateAsInterval); }
  // nil keeps the stored time.
  void setChangeDate(std::optional<platform::Date> date);

 private:
  platform::Value _modelId;
  uint64_t _mask = 0;
  double _changeDateAsInterval = 0;
};

}  // namespace JVMB_QUILLA
