#pragma once
// WZKeywordIndex: the library's keywords by name, held in memory, so a keyword of a name
// under a parent is found without SQL. Built from the keyword table on first lookup; records
// added to the table later enter it only through addKeywordToByNameIndex.
//
// Threading: lookups, additions and removals from any thread (one spin lock); the first
// build runs once even when two threads look up first at once.
//
//   auto child = db->keywordIndex()->keywordIndexedByNameWithParentId("Paris", parent->modelId());

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/Locks.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "store/VxModelCollections.h"

namespace QZN {

class WZDatabase;
class WZKeyword;

class WZKeywordIndex : public platform::Object {
  QUILLAN_CLASS
 public:
  // initWithDatabase: not built yet; the database is not retained.
  explicit WZKeywordIndex(WZDatabase* database);
  ~WZKeywordIndex() override;

  WZDatabase* database() const { return m_database; }
  // Whether the by-name index exists.
  bool hasIndexLoaded() const;
  // Builds the index from every keyword record when it does not exist.
  void createByNameIndex();
  // Forgets the index; the next lookup builds it again.
  void dropByNameIndex();

  // A snapshot of the records of the name; nullopt for an unknown name or no index.
  std::optional<JVMB_QUILLA::VxModelSet> keywordsIndexedByName(const platform::Value& name);
  // A record of the name whose parent id equals `parentId` (nil: a root); nil when none.
  platform::Ref<WZKeyword> keywordIndexedByNameWithParentId(const platform::Value& name,
                                                            const platform::Value& parentId);

  // Maintenance of a built index (nothing when it is not built or an argument is nil).
  void addKeywordToByNameIndex(const platform::Ref<WZKeyword>& keyword);
  void removeKeywordFromByNameIndexForName(const platform::Ref<WZKeyword>& keyword, const platform::Value& name);

  std::string description() const override;

 private:
  using ByName = std::unordered_map<std::string, JVMB_QUILLA::VxModelSet>;

  WZDatabase* m_database;
  mutable platform::SpinLock m_lock;  // guards m_byName
  std::shared_ptr<ByName> m_byName;
  std::mutex m_buildLock;  // one build at a time
};

}  // namespace QZN
