#pragma once
// WZImportGroup: one row of the import-group table: one import run, named by the date and
// time of the import; masters name their import group by uuid.
//
// Fields follow the records' rule (WZModel.h).
//
//   Value year = group->importYear();   // such as "2009"

#include "library/model/WZModel.h"

namespace QZN {

class WZImportGroup : public WZModel {
  QUILLAN_CLASS
 public:
  WZImportGroup();
  ~WZImportGroup() override;

  // Column setters (the row loader's).
  void cacheImportYear(Value v) { wzLockedStore(_spinlock, m_importYear, std::move(v)); }
  void cacheImportMonth(Value v) { wzLockedStore(_spinlock, m_importMonth, std::move(v)); }
  void cacheImportDay(Value v) { wzLockedStore(_spinlock, m_importDay, std::move(v)); }
  void cacheImportTime(Value v) { wzLockedStore(_spinlock, m_importTime, std::move(v)); }
  void cacheName(Value v) { wzLockedStore(_spinlock, m_name, std::move(v)); }

  // Readers.
  Value importYear() const { return wzLockedCopy(_spinlock, m_importYear); }
  Value importMonth() const { return wzLockedCopy(_spinlock, m_importMonth); }
  Value importDay() const { return wzLockedCopy(_spinlock, m_importDay); }
  Value importTime() const { return wzLockedCopy(_spinlock, m_importTime); }
  Value name() const { return wzLockedCopy(_spinlock, m_name); }  // the display name

  // The name of an import group as older versions stored it, in today's form.
  // TODO(import groups): the upgrade itself; until then the name unchanged.
  static std::string upgradeImportGroupName(const std::string& name) { return name; }

 private:
  Value m_importYear;
  Value m_importMonth;
  Value m_importDay;
  Value m_importTime;
  Value m_name;
  Value m_relativePath;  // no column: computed on first use
};

}  // namespace QZN
