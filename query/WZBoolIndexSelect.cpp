// Bool-index selects: flag criteria answered from the version table's flag lists.
#include "query/WZBoolIndexSelect.h"

#include "library/database/WZDatabase.h"
#include "library/entities/WZVersionEntity.h"
#include "platform/Class.h"
#include "query/WZWhereClause.h"
#include "store/VxAdminDataEntity.h"
#include "store/VxBoolRidIndex.h"
#include "store/VxEntity.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::VxRidList;
using platform::makeRef;
using platform::Ref;

QUILLAN_DEFINE_CLASS(WZBoolIndexSelect, WZSelect, nullptr, nullptr)

WZBoolIndexSelect::~WZBoolIndexSelect() = default;

// The field's row-id index takes precedence, and the admin blob is read only when there is none.
// Callers copy the list before changing it, since it may belong to the index.
Ref<VxRidList> WZBoolIndexSelect::versionIdsWithFlag(const std::string& key, WZDatabase* database) {
  if (!database) return nullptr;
  Ref<JVMB_QUILLA::VxEntity> versions = database->versionEntity();
  if (auto index =
          versions ? platform::refCast<JVMB_QUILLA::VxBoolRidIndex>(versions->ridIndexForFieldName(key)) : nullptr)
    return index->indexForBoolValue(true);
  Ref<JVMB_QUILLA::VxAdminDataEntity> admin = database->adminDataEntity();
  // Every key but isFlagged reads the hidden list, so the key must be checked before the call, as
  // the method below does.
  const char* name = key == WZVersionIsFlagged ? "flaggedVersionIds" : "hiddenVersionIds";
  std::optional<platform::Bytes> blob = admin ? admin->blobPropertyForAreaPropertyName("database", name) : std::nullopt;
  return blob ? VxRidList::createWithData(*blob) : nullptr;
}

Ref<VxRidList> WZBoolIndexSelect::matchingVersionIdsLimitedToFromDatabase(const VxRidList* limit,
                                                                          WZDatabase* database) {
  // This comes before the condition is looked at, so an empty limit gives an empty list even for a
  // condition that would otherwise give nil.
  if (limit && limit->isEmpty()) return makeRef<VxRidList>();
  Ref<WZWherePredicate> predicate = whereClause() && !whereClause()->isEmpty()
                                        ? platform::refCast<WZWherePredicate>(whereClause()->predicates()[0])
                                        : nullptr;
  if (!predicate) return nullptr;
  const std::string& key = predicate->predicateKey();
  if (key != WZVersionIsFlagged && key != WZVersionIsHidden) return nullptr;
  Ref<VxRidList> flagged = versionIdsWithFlag(key, database);
  // A predicate without values counts as comparing with 0.
  int32_t value = predicate->values().empty() ? 0 : predicate->values()[0].intValue();
  const std::string& c = predicate->comparator();
  // "<>" 0 means the flag is set, as "=" 1 does.
  bool flagSet = (c == "=" && value == 1) || (c == "<>" && value == 0);
  // Other comparators, and values besides 0 and 1, set neither flag and end in nil.
  bool flagClear = (c == "=" && value == 0) || (c == "<>" && value == 1);
  if (flagSet) {
    // A missing list is taken as no version having the flag: nothing matches here, and nothing is
    // subtracted below.
    if (!flagged) return makeRef<VxRidList>();
    Ref<VxRidList> list = flagged->copy();
    if (limit) list->andRids(limit);
    return list;
  }
  if (flagClear) {
    // With limit {1, 2, 3} and flagged {2, 5}, the set case gives {2} and this one {1, 3}.
    Ref<VxRidList> list = copyOfLimitOrAllVersions(limit, database);
    if (flagged) list->diffRids(flagged.get());
    return list;
  }
  return nullptr;
}

}  // namespace QZN
