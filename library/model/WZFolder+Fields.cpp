// The folder record's fields and its class, with the getters filters and indexes read.
#include <mutex>

#include "library/model/WZFolder.h"

namespace QZN {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(
    WZFolder, WZModel, [] { return Ref<platform::Object>(platform::makeRef<WZFolder>()); },
    [](platform::Class& c) {
      wzAddGetter(c, "folderType", &WZFolder::folderType);
      wzAddGetter(c, "name", &WZFolder::name);
      wzAddGetter(c, "parentFolderUuid", &WZFolder::parentFolderUuid);
      wzAddGetter(c, "implicitAlbumUuid", &WZFolder::implicitAlbumUuid);
      wzAddGetter(c, "posterVersionUuid", &WZFolder::posterVersionUuid);
      wzAddGetter(c, "automaticallyGenerateFullSizePreviews", &WZFolder::automaticallyGenerateFullSizePreviews);
      wzAddGetter(c, "versionCount", &WZFolder::cachedVersionCountAsNumber);
      wzAddGetter(c, "folderPath", &WZFolder::folderPath);
      wzAddGetter(c, "isExpanded", &WZFolder::isExpanded);
      wzAddGetter(c, "isHidden", &WZFolder::isHidden);
      wzAddGetter(c, "isFavorite", &WZFolder::isFavorite);
      wzAddGetter(c, "isInTrash", &WZFolder::isInTrash);
      wzAddGetter(c, "isMagic", &WZFolder::isMagic);
      wzAddGetter(c, "colorLabelIndex", &WZFolder::colorLabelIndex);
      wzAddGetter(c, "sortAscending", &WZFolder::sortAscending);
      wzAddGetter(c, "sortKeyPath", &WZFolder::sortKeyPath);
    })

WZFolder::WZFolder() = default;

WZFolder::~WZFolder() {
  // The order outlives the folder only in the hands of others; it must not point back here.
  if (m_customSortOrder) m_customSortOrder->removeChangeObserver(this);
}

void WZFolder::cacheFolderPath(Value path) {
  Value oldLocation;
  {
    std::lock_guard<platform::SpinLock> g(_spinlock);
    std::swap(m_folderPath, path);
    std::swap(m_masterLocation, oldLocation);
  }
}

}  // namespace QZN
