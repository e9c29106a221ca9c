// The folder's names and lookups.
#include "library/model/WZFolder.h"

#include "library/model/WZAlbum.h"
#include "library/model/WZStrings.h"
#include "store/VxDatabase.h"
#include "store/VxModel.h"

namespace QZN {

bool WZFolder::isPublished() const {
  Value stored = name();
  return stored.isText() && stored.stringValue().starts_with(WZPublishServicePrefix);
}

platform::Value WZFolder::displayName() const {
  Value id = uuid();
  if (id == Value(WZFolderLibraryFolderFixedUuid)) return Value(WZStrings::localizedString("libraryFolderTitle"));
  if (id == Value(WZFolderAllProjectsItemFixedUuid)) return Value(WZStrings::localizedString("allProjects"));
  Value stored = name();
  if (!isMagic() || !isPublished()) return stored;
  return stored.isText() ? Value(WZStrings::localizedString(stored.stringValue())) : stored;
}

std::optional<JVMB_QUILLA::VxModelSet> WZFolder::foldersFromDatabaseWithFolderType(JVMB_QUILLA::VxDatabase* database,
                                                                                   int32_t folderType) {
  return JVMB_QUILLA::VxModel::modelsFromDatabaseWhere(staticClass(), database, "folderType=?", folderType);
}

platform::Ref<WZAlbum> WZFolder::implicitAlbum() const {
  Value albumUuid = implicitAlbumUuid();
  Ref<JVMB_QUILLA::VxDatabase> db = database();
  if (!albumUuid.isText() || !db) return nullptr;
  return platform::refCast<WZAlbum>(
      JVMB_QUILLA::VxModel::modelForUuidFromDatabase(WZAlbum::staticClass(), albumUuid, db.get()));
}

}  // namespace QZN
