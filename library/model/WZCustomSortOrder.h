#pragma once
// WZCustomSortOrder: the manual order of one container (an album or a folder) for one
// purpose: the entries of the table "WZCustomSortOrder" of that container and purpose, by
// order number.
//
//   Ref<WZCustomSortOrder> order = album->customSortOrder();
//   std::optional<std::vector<std::string>> sorted = order->sortVersionUuidsForAlbum(uuids, *album);
//
// Threading: one thread at a time.

#include <optional>
#include <string>
#include <vector>

#include "platform/Object.h"

namespace JVMB_QUILLA {
class VxDatabase;
}

namespace QZN {

class WZAlbum;

class WZCustomSortOrder : public platform::Object {
 public:
  // initWithContainerUuid:purpose:inDatabase: the order of the container's entries of that
  // purpose in the database.
  WZCustomSortOrder(std::string containerUuid, std::string purpose, JVMB_QUILLA::VxDatabase* database);
  ~WZCustomSortOrder() override;

  // Loads the entries unless they are loaded.
  void loadCustomOrder();
  // The uuids in the album's manual order; nil when none of them loads.
  std::optional<std::vector<std::string>> sortVersionUuidsForAlbum(const std::vector<std::string>& uuids,
                                                                   WZAlbum& album);

 private:
  std::string _containerUuid;
  std::string _purpose;
  JVMB_QUILLA::VxDatabase* _database;  // not owned
};

}  // namespace QZN
