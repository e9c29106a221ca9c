#pragma once
// WZImportGroup: one row of the import-group table: one import run, named by the date and
// time of the import; masters name their import group by uuid.
//
// Fields follow the records' rule (WZModel.h).
//
//   Value year = group->importYear();   // such as "2009"

#include <optional>
#include <string>
#include <vector>

#include "library/entities/WZImportGroupEntity.h"
#include "library/model/WZModel.h"
#include "platform/Date.h"

namespace JVMB_QUILLA {
class VxDatabase;
}

namespace QZN {

class WZFolder;

inline constexpr const char* WZImportGroupChangeTableName = "WZImportGroupChange";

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

  // ===== Folders of the import ============================================================

  // Year, month and day written together, a hyphen and the time ("20090102-123456"); a
  // missing part is the empty text.
  std::string folderName() const;
  // Year / month / day / folder name, computed once; clearRelativePath forgets it.
  std::string relativePath();
  void clearRelativePath() { wzLockedStore(_spinlock, m_relativePath, Value()); }
  // The library's masters, previews, thumbnails and versions folders joined with the
  // relative path; nil without a library database.
  std::optional<std::string> mastersPath();
  std::optional<std::string> previewsPath();
  std::optional<std::string> thumbnailsPath();
  std::optional<std::string> versionsPath();
  // For each prefix in order: the prefix joined with the relative path, then with each
  // shorter path down to the year alone (P/Y/M/D/F, P/Y/M/D, P/Y/M, P/Y).
  std::vector<std::string> allImportGroupPathsForPathPrefixes(const std::vector<std::string>& prefixes);
  // Those of the versions, previews and masters folders, in this order.
  std::vector<std::string> allImportGroupPaths();
  std::vector<std::string> allImportGroupPathsForMasterDirectory();

  // ===== Class side =======================================================================

  // The distinct names of every import group of the database.
  static Value allImportGroupNamesFromDatabase(JVMB_QUILLA::VxDatabase* database);
  // Any import group of that name; nil for a nil name.
  static Ref<WZImportGroup> importGroupForGroupNameFromDatabase(const Value& name, JVMB_QUILLA::VxDatabase* database);
  // The group of the project's database named by the folder name's date ("YYYYMMDD-HHMMSS")
  // in the localised "importSessionFormat"; nil for nil arguments or a name of another
  // length (without a query), or a name that is no date.
  static Ref<WZImportGroup> importGroupForFolderNameProject(const Value& folderName, const WZFolder* project);
  // The date of a stored name: "<date> @ <time>" by "%Y-%m-%d  %I:%M:%S %p" once the "@" is
  // dropped, "<date>, um <time>" by "%d.%m.%Y %I:%M:%S %p" once ", um" is dropped; nil for
  // a name of neither form or one that does not read (in the local zone).
  static std::optional<platform::Date> calendarDateFromImportGroupName(const std::string& name);
  // The name up to its first " -" (the whole name without one).
  static std::string upgradeImportGroupName(const std::string& name);

 private:
  Value m_importYear;
  Value m_importMonth;
  Value m_importDay;
  Value m_importTime;
  Value m_name;
  Value m_relativePath;  // no column: computed on first use
};

}  // namespace QZN
