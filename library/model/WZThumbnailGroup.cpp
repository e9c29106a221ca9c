// The thumbnail-group value.
#include "library/model/WZThumbnailGroup.h"

#include <functional>

#include "store/VxDatabase.h"

namespace QZN {

// The nulls stand where the record classes pass a factory and their getters.
QUILLAN_DEFINE_CLASS(WZThumbnailGroup, platform::Object, nullptr, nullptr)

WZThumbnailGroup::WZThumbnailGroup(std::string databaseUuid, std::string groupUuid)
    : m_databaseUuid(std::move(databaseUuid)), m_groupUuid(std::move(groupUuid)) {}

WZThumbnailGroup::~WZThumbnailGroup() = default;

platform::Ref<JVMB_QUILLA::VxDatabase> WZThumbnailGroup::database() const {
  // Looked up anew on each call, so the answer follows databases being opened and closed.
  return JVMB_QUILLA::VxDatabase::databaseForUuid(m_databaseUuid);
}

bool WZThumbnailGroup::isEqual(const platform::Object* other) const {
  if (other == this) return true;
  // The cast gives null for a null pointer or another class, and both compare unequal.
  auto group = dynamic_cast<const WZThumbnailGroup*>(other);
  return group && group->m_groupUuid == m_groupUuid && group->m_databaseUuid == m_databaseUuid;
}

size_t WZThumbnailGroup::hash() const {
  // A sum ignores order, so swapped uuids collide here; isEqual still tells them apart.
  return std::hash<std::string>()(m_databaseUuid) + std::hash<std::string>()(m_groupUuid);
}

std::string WZThumbnailGroup::description() const {
  return "<WZThumbnailGroup> groupUuid: " + m_groupUuid + " database: " + m_databaseUuid;
}

}  // namespace QZN
