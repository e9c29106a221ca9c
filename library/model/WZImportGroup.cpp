// The import group's folders, its lookups by name and the dates of stored names.
#include "library/model/WZImportGroup.h"

#include "library/database/WZDatabase.h"
#include "library/model/WZFolder.h"
#include "library/model/WZStrings.h"
#include "platform/Calendar.h"
#include "platform/Path.h"
#include "platform/Utf16.h"
#include "store/VxModel.h"

namespace QZN {

using JVMB_QUILLA::VxModel;
using platform::Ref;
using platform::Value;

namespace {

// Builds the folder paths of an import group from its date columns, and goes the other way from
// folder names and stored names to groups and dates. The relative path is the base of the path
// methods: it is built once, kept in the record and joined to the library's folders. Storing a
// date column does not reset it, so clearRelativePath() must follow such a change for the new date
// to show.
constexpr size_t kFolderNameLength = 15;  // "YYYYMMDD-HHMMSS"

// A value that is not text, a number included, counts as empty and adds nothing to the path.
std::string textOf(const Value& v) { return v.isText() ? v.stringValue() : std::string(); }

}  // namespace

std::string WZImportGroup::folderName() const {
  // The hyphen is written even when parts are missing, so a group without date columns gives "-".
  return textOf(importYear()) + textOf(importMonth()) + textOf(importDay()) + "-" + textOf(importTime());
}

std::string WZImportGroup::relativePath() {
  Value stored = wzLockedCopy(_spinlock, m_relativePath);
  if (stored.isText()) return stored.stringValue();
  // Built before the lock is taken, because each getter takes _spinlock for itself.
  std::string built = platform::Path::pathWithComponents(
      {textOf(importYear()), textOf(importMonth()), textOf(importDay()), folderName()});
  // Installed only when no other thread has installed one meanwhile.
  platform::MutexLock hold(_spinlock);
  // A thread that comes second drops its own text and returns the member, so racing callers get
  // the same path.
  if (!m_relativePath.isText()) m_relativePath = Value(built);
  return m_relativePath.stringValue();
}

namespace {

std::optional<std::string> joined(const Ref<WZDatabase>& db, const std::string& (WZDatabase::*folder)() const,
                                  const std::string& relative) {
  if (!db) return std::nullopt;
  return platform::Path::appendingPathComponent(((*db).*folder)(), relative);
}

}  // namespace

std::optional<std::string> WZImportGroup::mastersPath() {
  // relativePath() is an argument, so it is computed and kept even when there is no database and
  // the result is nil.
  return joined(rkDatabase(), &WZDatabase::mastersDirectoryPath, relativePath());
}
std::optional<std::string> WZImportGroup::previewsPath() {
  return joined(rkDatabase(), &WZDatabase::previewsDirectoryPath, relativePath());
}
std::optional<std::string> WZImportGroup::thumbnailsPath() {
  return joined(rkDatabase(), &WZDatabase::thumbnailsDirectoryPath, relativePath());
}
std::optional<std::string> WZImportGroup::versionsPath() {
  return joined(rkDatabase(), &WZDatabase::versionsDirectoryPath, relativePath());
}

std::vector<std::string> WZImportGroup::allImportGroupPathsForPathPrefixes(const std::vector<std::string>& prefixes) {
  std::vector<std::string> paths;
  // Within a prefix the deepest folder comes first and each parent follows its child. Four
  // components give four paths per prefix; the prefix itself is not listed.
  std::vector<std::string> components = platform::Path::pathComponents(relativePath());
  for (const std::string& prefix : prefixes)
    for (size_t n = components.size(); n > 0; --n)
      paths.push_back(platform::Path::appendingPathComponent(
          prefix,
          platform::Path::pathWithComponents(std::vector<std::string>(components.begin(), components.begin() + n))));
  return paths;
}

std::vector<std::string> WZImportGroup::allImportGroupPaths() {
  Ref<WZDatabase> db = rkDatabase();
  if (!db) return {};
  return allImportGroupPathsForPathPrefixes(
      {db->versionsDirectoryPath(), db->previewsDirectoryPath(), db->mastersDirectoryPath()});
}

std::vector<std::string> WZImportGroup::allImportGroupPathsForMasterDirectory() {
  Ref<WZDatabase> db = rkDatabase();
  if (!db) return {};
  return allImportGroupPathsForPathPrefixes({db->mastersDirectoryPath()});
}

// ===== Class side =========================================================================

Value WZImportGroup::allImportGroupNamesFromDatabase(JVMB_QUILLA::VxDatabase* database) {
  return VxModel::selectDistinctFromDatabaseWhereArgs(staticClass(), WZImportGroupName, database, "", Value::array());
}

Ref<WZImportGroup> WZImportGroup::importGroupForGroupNameFromDatabase(const Value& name,
                                                                      JVMB_QUILLA::VxDatabase* database) {
  if (name.isNilOrNull()) return nullptr;
  return platform::refCast<WZImportGroup>(VxModel::anyModelFromDatabaseWhere(staticClass(), database, "name=?", name));
}

Ref<WZImportGroup> WZImportGroup::importGroupForFolderNameProject(const Value& folderName, const WZFolder* project) {
  // The length is 8 digits, a hyphen and 6 digits, so "20090102-123456-1" with its 17 units is
  // turned away before any parsing.
  if (!folderName.isText() || !project || platform::utf16Length(folderName.stringValue()) != kFolderNameLength)
    return nullptr;
  platform::Calendar calendar;
  std::optional<platform::Date> date = calendar.dateFromStringWithFormat(folderName.stringValue(), "%Y%m%d-%H%M%S");
  if (!date) return nullptr;
  // The query matches the whole name, so a group is found only if its stored name equals the date
  // written in the present localised format.
  std::string name = calendar.stringFromDateWithFormat(*date, WZStrings::localizedString("importSessionFormat"));
  return importGroupForGroupNameFromDatabase(Value(name), project->database().get());
}

std::optional<platform::Date> WZImportGroup::calendarDateFromImportGroupName(const std::string& name) {
  std::string text = name;
  const char* format = nullptr;
  // Dropping "@" from "2009-01-02 @ 10:20:30 AM" leaves two spaces between date and time, hence
  // the two in the format. Dropping the four characters of ", um" leaves one. A name with both
  // marks is read by the first form.
  if (size_t at = text.find('@'); at != std::string::npos) {
    text.erase(at, 1);
    format = "%Y-%m-%d  %I:%M:%S %p";
  } else if (size_t um = text.find(", um"); um != std::string::npos) {
    text.erase(um, 4);
    format = "%d.%m.%Y %I:%M:%S %p";
  }
  if (!format) return std::nullopt;
  return platform::Calendar().dateFromStringWithFormat(text, format);
}

std::string WZImportGroup::upgradeImportGroupName(const std::string& name) {
  // The space is part of the match, so hyphens inside a date stay: "2009-01-02 - 2" becomes
  // "2009-01-02".
  size_t dash = name.find(" -");
  return dash == std::string::npos ? name : name.substr(0, dash);
}

}  // namespace QZN
