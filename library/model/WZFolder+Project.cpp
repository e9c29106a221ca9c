// Projects of a folder.
#include "library/model/WZFolder.h"
#include "store/VxDatabase.h"

namespace QZN {

using platform::Value;

namespace {

Value projectTypes() { return Value::set({Value(2)}); }

}  // namespace

Value WZFolder::projectUuidsForFolder(const WZFolder* folder) {
  if (!folder) return Value();
  return folderUuidsForFolderPathFolderTypesFromDatabase(folder->folderPath(), projectTypes(),
                                                         folder->database().get());
}

std::optional<JVMB_QUILLA::VxModelSet> WZFolder::projectsForFolder(const WZFolder* folder) {
  if (!folder) return std::nullopt;
  return foldersForFolderPathFolderTypesFromDatabase(folder->folderPath(), projectTypes(), folder->database().get());
}

}  // namespace QZN
