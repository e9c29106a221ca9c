#pragma once
// VxOpenableModel: a uuid model that can be opened. While it is open, writes through the
// model of fields that have a change mask only collect the masks; closing hands the model
// to its entity's updateModel hook, and setToClosed answers the collected masks.
//
// Threading: the open flag and the mask change only under the model's spin lock.
//
//   model->open();
//   model->writeValueToField(Value("x"), "name");   // collects the field's mask
//   uint64_t changed = model->setToClosed();

#include <cstdint>

#include "store/VxUuidModel.h"

namespace JVMB_QUILLA {

class VxOpenableModel : public VxUuidModel {
  QUILLAN_CLASS
 public:
  VxOpenableModel();
  ~VxOpenableModel() override;

  bool isOpen() const override;
  void setIsOpen(bool open) override;
  // Nothing when open already, not persisted, or the entity does not support open/close.
  void open() override;
  void includeInOpenChanges(uint64_t mask) override;
  // When open: the entity's updateModel hook; the model stays open.
  void close() override;
  // 0 when not open; else takes the collected mask, clears it and the open flag.
  uint64_t setToClosed() override;

 private:
  uint64_t _openChangesMask GUARDED_BY(_spinlock) = 0;
};

}  // namespace JVMB_QUILLA
