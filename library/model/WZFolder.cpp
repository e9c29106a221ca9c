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
  // The members without an entry keep one order in every load: folders, then albums, each
  // by model id.
  std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
    bool aFolder = a->isKindOfClass(WZFolder::staticClass()), bFolder = b->isKindOfClass(WZFolder::staticClass());
    if (aFolder != bFolder) return aFolder;
    return a->modelId() < b->modelId();
  });
  Ref<WZCustomSortOrder> order = children.empty() ? nullptr : customSortOrder();
  if (!order) return children;
  WZCustomSortOrder::Items items(children.begin(), children.end());
  std::vector<platform::Ref<JVMB_QUILLA::VxModel>> arranged;
  for (const auto& item : order->sortItemsAscending(items, sortAscending()))
    if (auto model = platform::refCast<JVMB_QUILLA::VxModel>(item)) arranged.push_back(model);
  return arranged;
}

platform::Ref<WZCustomSortOrder> WZFolder::customSortOrder() {
  // TODO(folders): the purpose of the sort key path, the order made once and kept.
  Ref<WZDatabase> db = rkDatabase();
  if (!db) return nullptr;
  auto order = platform::makeRef<WZCustomSortOrder>(uuid(), Value(kDefaultPurpose), db.get());
  order->loadCustomOrder();
  return order;
}

}  // namespace QZN
