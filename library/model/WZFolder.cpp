// The folder's names and lookups.
#include "library/model/WZFolder.h"

#include <algorithm>

#include "library/database/WZDatabase.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZCustomSortOrder.h"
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

bool WZFolder::isBuiltinSmartAlbumFolder() const { return uuid() == Value(WZFolderBuiltinSmartAlbumsFixedUuid); }

std::optional<JVMB_QUILLA::VxModelSet> WZFolder::directChildFolders() const {
  Ref<JVMB_QUILLA::VxDatabase> db = database();
  if (!db) return std::nullopt;
  return JVMB_QUILLA::VxModel::modelsFromDatabaseWhere(staticClass(), db.get(), "parentFolderUuid=?", uuid());
}

std::optional<JVMB_QUILLA::VxModelSet> WZFolder::albums() const {
  Ref<JVMB_QUILLA::VxDatabase> db = database();
  if (!db) return std::nullopt;
  return JVMB_QUILLA::VxModel::modelsFromDatabaseWhere(WZAlbum::staticClass(), db.get(), "folderUuid=?", uuid());
}

std::vector<platform::Ref<JVMB_QUILLA::VxModel>> WZFolder::arrangedChildren() {
  Ref<WZDatabase> db = rkDatabase();
  return arrangedChildrenIgnoringHiddenFlag(db && db->isQuillaLibrary());
}

std::vector<platform::Ref<JVMB_QUILLA::VxModel>> WZFolder::arrangedChildrenIgnoringHiddenFlag(bool ignoreHidden) {
  std::vector<platform::Ref<JVMB_QUILLA::VxModel>> children;
  const bool inTrash = isInTrash();
  if (std::optional<JVMB_QUILLA::VxModelSet> folders = directChildFolders()) {
    for (const auto& model : *folders) {
      auto child = platform::refCast<WZFolder>(model);
      if (child && child->isInTrash() == inTrash && (!child->isHidden() || ignoreHidden)) children.push_back(child);
    }
  }
  if (std::optional<JVMB_QUILLA::VxModelSet> inFolder = albums()) {
    for (const auto& model : *inFolder) {
      auto album = platform::refCast<WZAlbum>(model);
      if (!album || album->isInTrash() != inTrash || album->albumSubclass() == 1) continue;
      if (!album->isHidden() || ignoreHidden || album->uuid() == Value("eventFilterBarAlbum"))
        children.push_back(album);
    }
  }
  // TODO(folders): the manual order of customSortOrder; until then folders, then albums,
  // each by model id, so the order is the same in every load.
  std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
    bool aFolder = a->isKindOfClass(WZFolder::staticClass()), bFolder = b->isKindOfClass(WZFolder::staticClass());
    if (aFolder != bFolder) return aFolder;
    return a->modelId() < b->modelId();
  });
  return children;
}

platform::Ref<WZCustomSortOrder> WZFolder::customSortOrder() {
  // TODO(folders): the children's order of the sort key path's purpose, made once and kept.
  return nullptr;
}

}  // namespace QZN
