#pragma once
// WZThumbnailGroup: an immutable value naming one thumbnail group of one library database.
// Two groups with the same database and group uuids are equal and hash alike.
//
// Threading: immutable; any thread.
//
//   Ref<WZThumbnailGroup> g = db->thumbnailGroupObjectForGroup(version->thumbnailGroup().text());

#include <string>

#include "platform/Object.h"

namespace JVMB_QUILLA {
class VxDatabase;
}

namespace QZN {

class WZThumbnailGroup : public platform::Object {
  QUILLAN_CLASS
 public:
  // initWithDatabaseUuid:groupUuid:
  WZThumbnailGroup(std::string databaseUuid, std::string groupUuid);
  ~WZThumbnailGroup() override;

  const std::string& databaseUuid() const { return m_databaseUuid; }
  const std::string& groupUuid() const { return m_groupUuid; }
  // The open database registered under the database uuid; nil when none.
  platform::Ref<JVMB_QUILLA::VxDatabase> database() const;

  bool isEqual(const platform::Object* other) const override;
  // The sum of the two uuids' hashes.
  size_t hash() const override;
  // "<WZThumbnailGroup> groupUuid: %@ database: %@".
  std::string description() const override;

 private:
  const std::string m_databaseUuid;
  const std::string m_groupUuid;
};

}  // namespace QZN
