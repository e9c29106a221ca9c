// The album's sorting.
#include "library/model/WZAlbum.h"

#include "library/database/WZDatabase.h"
#include "library/model/WZCustomSortOrder.h"
#include "library/model/WZFolder.h"
#include "library/model/WZStrings.h"
#include "store/VxModel.h"

namespace QZN {

platform::Value WZAlbum::displayName() const {
  if (albumSubclass() == 1) {
    Ref<WZFolder> owner = folder();
    return owner ? owner->displayName() : name();
  }
  Value stored = name();
  if (isMagic() && stored.isText()) return Value(WZStrings::localizedString(stored.stringValue()));
  return stored;
}

platform::Ref<WZFolder> WZAlbum::folder() const {
  Value uuid = folderUuid();
  Ref<JVMB_QUILLA::VxDatabase> db = database();
  if (!uuid.isText() || !db) return nullptr;
  return platform::refCast<WZFolder>(
      JVMB_QUILLA::VxModel::modelForUuidFromDatabase(WZFolder::staticClass(), uuid, db.get()));
}

bool WZAlbum::isBuiltinSmartAlbum() const {
  if (!isMagic()) return false;
  Ref<WZFolder> owner = folder();
  Ref<WZDatabase> db = rkDatabase();
  Ref<WZFolder> library = db ? db->libraryFolder() : nullptr;
  return owner && library && owner->uuid() == library->uuid();
}

bool WZAlbum::isCustomSorted() const { return sortKeyPath() == Value(kCustomOrderDefault); }

platform::Ref<WZCustomSortOrder> WZAlbum::customSortOrder() {
  // TODO(albums): keep the order made first and register the album as its observer.
  Ref<WZDatabase> db = rkDatabase();
  if (!db) return nullptr;
  return platform::makeRef<WZCustomSortOrder>(uuid(), Value(kDefaultPurpose), db.get());
}

}  // namespace QZN
