// The album record's fields and its class, with the getters filters and indexes read.
#include "library/model/WZAlbum.h"

namespace QZN {

using platform::Ref;

QUILLAN_DEFINE_CLASS(
    WZAlbum, WZModel, [] { return Ref<platform::Object>(platform::makeRef<WZAlbum>()); },
    [](platform::Class& c) {
      wzAddGetter(c, "albumType", &WZAlbum::albumType);
      wzAddGetter(c, "albumSubclass", &WZAlbum::albumSubclass);
      wzAddGetter(c, "serviceName", &WZAlbum::serviceName);
      wzAddGetter(c, "serviceAccountName", &WZAlbum::serviceAccountName);
      wzAddGetter(c, "serviceFullName", &WZAlbum::serviceFullName);
      wzAddGetter(c, "name", &WZAlbum::name);
      wzAddGetter(c, "folderUuid", &WZAlbum::folderUuid);
      wzAddGetter(c, "queryFolderUuid", &WZAlbum::queryFolderUuid);
      wzAddGetter(c, "posterVersionUuid", &WZAlbum::posterVersionUuid);
      wzAddGetter(c, "selectedTrackPathUuid", &WZAlbum::selectedTrackPathUuid);
      wzAddGetter(c, "sortKeyPath", &WZAlbum::sortKeyPath);
      wzAddGetter(c, "sortAscending", &WZAlbum::sortAscending);
      wzAddGetter(c, "customSortAvailable", &WZAlbum::customSortAvailable);
      wzAddGetter(c, "versionCount", &WZAlbum::cachedVersionCountAsNumber);
      wzAddGetter(c, "isFavorite", &WZAlbum::isFavorite);
      wzAddGetter(c, "isInTrash", &WZAlbum::isInTrash);
      wzAddGetter(c, "isHidden", &WZAlbum::isHidden);
      wzAddGetter(c, "isMagic", &WZAlbum::isMagic);
      wzAddGetter(c, "publishSyncNeeded", &WZAlbum::publishSyncNeeded);
      wzAddGetter(c, "colorLabelIndex", &WZAlbum::colorLabelIndex);
    })

WZAlbum::WZAlbum() = default;

WZAlbum::~WZAlbum() {
  // The order outlives the album only in the hands of others; it must not point back here.
  if (m_customSortOrder) m_customSortOrder->removeChangeObserver(this);
}

}  // namespace QZN
