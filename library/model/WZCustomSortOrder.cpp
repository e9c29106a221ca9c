// The manual order of a container.
#include "library/model/WZCustomSortOrder.h"

namespace QZN {

WZCustomSortOrder::WZCustomSortOrder(std::string containerUuid, std::string purpose, JVMB_QUILLA::VxDatabase* database)
    : _containerUuid(std::move(containerUuid)), _purpose(std::move(purpose)), _database(database) {}

WZCustomSortOrder::~WZCustomSortOrder() = default;

void WZCustomSortOrder::loadCustomOrder() {
  // TODO(manual sort orders): the entries of the container and purpose, by order number.
}

std::optional<std::vector<std::string>> WZCustomSortOrder::sortVersionUuidsForAlbum(const std::vector<std::string>&,
                                                                                    WZAlbum&) {
  // TODO(manual sort orders): the uuids in entry order, stacks expanded.
  return std::nullopt;
}

}  // namespace QZN
