// The manual order of a container: loading, lookups, appending, and the sorts of items,
// versions and version uuids by the order.
#include "library/model/WZCustomSortOrder.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "library/database/WZDatabase.h"
#include "library/entities/WZCustomSortEntryEntity.h"
#include "library/entities/WZStackEntryEntity.h"
#include "library/entities/WZStackStateEntity.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZFolder.h"
#include "library/model/WZOrderedEntries.h"
#include "library/model/WZStackContent.h"
#include "library/model/WZStackEntry.h"
#include "library/model/WZStackState.h"
#include "library/model/WZVersion.h"
#include "platform/Log.h"
#include "platform/TextFormat.h"
#include "store/VxModel.h"
#include "store/VxUuidModel.h"

namespace QZN {

using platform::Ref;

using JVMB_QUILLA::kVxNotFound;
using JVMB_QUILLA::VxIndexSet;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelSet;
using JVMB_QUILLA::VxUuidModel;
using JVMB_QUILLA::VxValueSelector;
using platform::Value;
using platform::ValueArray;

// Keeps one container's manual order as two views of the same entries: a list in ascending order
// number, which gives the sequence, and a map from object uuid to entry, which answers membership.
// Construction loads both, and appending or removing an entry changes both. The sorts collect
// their input by uuid, walk the list forward or backward, emit what matches and put the rest
// behind. Sorting versions also fills the set of bad entries, which later version sorts and the
// insertion lookup skip. Sorting version uuids loads the versions, sorts them, then puts each
// stack's members in its place.
QUILLAN_DEFINE_CLASS(WZCustomSortOrder, platform::Object, nullptr, nullptr)

namespace {

using ValueMap = std::unordered_map<Value, Ref<platform::Object>, platform::ValueHash>;

// The key a version stands under in an order: its stack uuid, else its uuid.
Value orderKeyOf(const WZVersion& version) {
  // Versions of one stack share this key, so an order places the stack as a unit.
  Value stack = version.stackUuid();
  return stack.isNil() ? version.uuid() : stack;
}

// The entries walked forward or backward.
std::vector<Ref<WZCustomSortEntry>> inDirection(const Ref<WZCustomSortOrder::EntryArray>& list, bool ascending) {
  std::vector<Ref<WZCustomSortEntry>> entries;
  if (!list) return entries;
  // This is a copy of the snapshot, so reversing it leaves the shared list alone, and entries
  // appended during the walk don't disturb it.
  entries = *list->snapshot();
  if (!ascending) std::reverse(entries.begin(), entries.end());
  return entries;
}

}  // namespace

// ----- creation and loading -------------------------------------------------------------

WZCustomSortOrder::WZCustomSortOrder(Value containerUuid, Value purpose, WZDatabase* database)
    : m_database(database), m_containerUuid(std::move(containerUuid)), m_purpose(std::move(purpose)) {
  // After this the list and the map both exist, even for a container without rows.
  loadCustomOrder();
}

// An entry that another order has indexed since points there; the comparison with this leaves that
// reference alone.
WZCustomSortOrder::~WZCustomSortOrder() {
  // No cached entry may keep pointing at this order.
  if (Ref<EntryArray> list = customOrderArray())
    for (const Entry& entry : *list)
      if (entry && entry->customSortOrder() == this) entry->setCustomSortOrder(nullptr);
}

bool WZCustomSortOrder::loadCustomOrder() {
  // Loaded means that the list exists, not that it has entries: for a container without rows the
  // first load returns false and a second call true. This test is a shortcut; the query below runs
  // without the lock, so the test is repeated under it before the fields are set.
  if (customOrderArray()) return true;
  // The arguments fill the placeholders from left to right, so the purpose has to come before the
  // container uuid.
  std::optional<VxModelSet> rows = VxModel::modelsFromDatabaseWhere(
      WZCustomSortEntry::staticClass(), m_database,
      std::string(WZCustomSortEntryPurpose) + "=? and " + WZCustomSortEntryContainerUuid + "=?", m_purpose,
      m_containerUuid);
  std::vector<Entry> entries = wzEntriesOf<WZCustomSortEntry>(rows);
  if (entries.empty()) {
    platform::MutexLock hold(m_lock);
    if (m_customOrderArray) return true;
    // An empty list is stored rather than none, which marks the order as loaded and spares later
    // calls the query.
    m_customOrderArray = EntryArray::array();
    m_customOrderIndex = EntryMap::dictionary();
    createChangeOfType(1);
    return false;
  }
  // Sorting comes before the list is published: the binary search of indexOfEntry and the
  // numbering of appended entries both rely on ascending order numbers.
  wzSortByOrderNumber(entries);
  {
    platform::MutexLock hold(m_lock);
    if (m_customOrderArray) return true;  // another thread loaded it meanwhile
    m_customOrderArray = platform::makeRef<EntryArray>(entries);
    // The map is filled after this block, because addEntryToIndex takes m_lock itself.
    m_customOrderIndex = platform::makeRef<EntryMap>(entries.size());
  }
  // In list order, so that of two entries of one object uuid the later is mapped.
  for (const Entry& entry : entries) addEntryToIndex(entry);
  return true;
}

Ref<WZCustomSortOrder::EntryArray> WZCustomSortOrder::customOrderArray() const {
  platform::MutexLock hold(m_lock);
  // The caller gets its own reference, so it can go on with the list after m_lock is released;
  // entryMap and badEntries work the same way.
  return m_customOrderArray;
}

Ref<WZCustomSortOrder::EntryMap> WZCustomSortOrder::entryMap() const {
  platform::MutexLock hold(m_lock);
  return m_customOrderIndex;
}

Ref<WZCustomSortOrder::EntrySet> WZCustomSortOrder::badEntries() const {
  platform::MutexLock hold(m_lock);
  return m_badEntries;
}

bool WZCustomSortOrder::isBadEntry(const Entry& entry) const {
  Ref<EntrySet> bad = badEntries();
  return bad && bad->containsObject(entry);
}

bool WZCustomSortOrder::hasCustomOrder() const {
  Ref<EntryArray> list = customOrderArray();
  return list && list->count() > 0;
}

Value WZCustomSortOrder::customOrderedUuids() const {
  Ref<EntryArray> list = customOrderArray();
  if (!list || list->count() == 0) return Value();
  // Since nil uuids are left out, a position in this array can be smaller than the entry's
  // position in the list.
  ValueArray uuids;
  for (const Entry& entry : *list)
    if (Value uuid = entry->objectUuid(); !uuid.isNil()) uuids.push_back(uuid);
  return Value::array(std::move(uuids));
}

// ----- lookups --------------------------------------------------------------------------

bool WZCustomSortOrder::containsObjectUuid(const Value& uuid) const {
  if (uuid.isNil()) return false;
  Ref<EntryMap> map = entryMap();
  return map && map->objectForKey(uuid);
}

size_t WZCustomSortOrder::indexOfObjectUuid(const Value& uuid) const {
  if (uuid.isNil()) return kVxNotFound;
  Ref<EntryMap> map = entryMap();
  Entry entry = map ? map->objectForKey(uuid) : nullptr;
  if (!entry) return kVxNotFound;
  // The map picks the entry and the list gives its place. With the uuids A, B, A loaded, the map
  // holds the later A, so that is the entry looked for.
  return wzPositionOfEntry(customOrderArray(), entry);
}

size_t WZCustomSortOrder::indexOfEntry(const WZCustomSortEntry* entry) const {
  return wzIndexOfEntryByOrderNumber(customOrderArray(), entry);
}

std::optional<VxIndexSet> WZCustomSortOrder::findIndexesForUuids(const Value& uuids) const {
  if (uuids.count() == 0) return std::nullopt;
  // From here on the result is a set, which stays empty when none of the uuids has an entry;
  // callers can tell that from the missing result for empty input.
  VxIndexSet indexes;
  for (const Value& uuid : wzElementsOf(uuids)) {
    size_t index = indexOfObjectUuid(uuid);
    if (index != kVxNotFound) indexes.insert(index);
  }
  return indexes;
}

Value WZCustomSortOrder::objectUuidsAtIndexes(const VxIndexSet& indexes) const {
  ValueArray uuids;
  Ref<EntryArray> list = customOrderArray();
  if (!list) return Value::array(std::move(uuids));
  // The bounds test and the read use one snapshot, so a removal on another thread can't make an
  // index invalid between them.
  JVMB_QUILLA::VxSnapshot<Entry> entries = list->snapshot();
  for (size_t index : indexes)
    if (index < entries->size()) uuids.push_back((*entries)[index]->objectUuid());
  return Value::array(std::move(uuids));
}

size_t WZCustomSortOrder::findIndexForVersionInSortedVersionsAscending(const WZVersion* version,
                                                                       const Versions& sortedVersions,
                                                                       bool ascending) const {
  // A missing version, like one whose key has no entry, belongs behind all the sorted versions.
  if (!version) return sortedVersions.size();
  Value key = orderKeyOf(*version);
  if (!containsObjectUuid(key)) return sortedVersions.size();
  std::vector<Entry> entries = inDirection(customOrderArray(), ascending);
  // The entries and the sorted versions are walked together, and e does not go back. With entries
  // A, B, C, D and sorted versions A, C, the key B gives 1: A is reached and counted, then B turns
  // up on the way to C. The key D gives 2, as both versions are reached before it.
  size_t counted = 0, e = 0;
  for (const Ref<WZVersion>& member : sortedVersions) {
    Value memberKey = member ? orderKeyOf(*member) : Value();
    bool reachedMember = false;
    while (!reachedMember && e < entries.size()) {
      const Entry& entry = entries[e++];
      // sortVersionsAscending skips these entries too, so the position found here agrees with its
      // result.
      if (isBadEntry(entry)) continue;
      Value objectUuid = entry->objectUuid();
      // The key is tested before the member, so a version goes ahead of a member with the same
      // key, such as another version of its stack. It also goes ahead of members without entries:
      // the search for such a member runs on until it meets the key.
      if (objectUuid == key) return counted;
      if (objectUuid == memberKey) reachedMember = true;
    }
    if (!reachedMember) break;  // the entries ran out
    ++counted;
  }
  return counted;
}

// ----- changes of the list --------------------------------------------------------------

void WZCustomSortOrder::appendEntryForObjectUuid(const Value& uuid) {
  Ref<EntryArray> list;
  {
    platform::MutexLock hold(m_lock);
    if (!m_customOrderArray) m_customOrderArray = EntryArray::array();
    list = m_customOrderArray;
  }
  Entry last = list->lastObject();
  // The list ascends, so its last entry has the highest number. After 512 the new entry gets 768;
  // in an empty list it gets 256.
  uint64_t lastNumber = last ? last->orderNumber() : 0;
  Entry entry = WZCustomSortEntry::createWithContainerUuidPurposeObjectUuidOrderNumberInDatabase(
      m_containerUuid, m_purpose, uuid, lastNumber + kDefaultCustomSpread, m_database);
  // A nil uuid, or an order without container, makes no entry: nothing is appended.
  if (!entry) return;
  // A uuid that is already in the order gets a second entry here, and the map then answers with
  // the new one.
  list->addObject(entry);
  addEntryToIndex(entry);
}

WZCustomSortOrder::Entry WZCustomSortOrder::removeEntryAtIndex(size_t index) {
  Ref<EntryArray> list = customOrderArray();
  if (!list) return nullptr;
  Entry removed = list->objectAtIndex(index);
  if (!removed) return nullptr;
  removeEntryFromIndex(removed);
  // Removal goes by identity, not by index, since positions may have shifted on another thread
  // after the entry was read.
  list->removeObjectIdenticalTo(removed);
  return removed;
}

void WZCustomSortOrder::addEntryToIndex(const Entry& entry) {
  if (!entry) return;
  Ref<EntryMap> map;
  {
    platform::MutexLock hold(m_lock);
    if (!m_customOrderIndex) m_customOrderIndex = EntryMap::dictionary();
    map = m_customOrderIndex;
  }
  Value uuid = entry->objectUuid();
  // An entry without an object uuid stays in the list, but it can't be looked up and gets no back
  // reference.
  if (uuid.isNil()) return;
  entry->setCustomSortOrder(this);
  map->setObjectForKey(entry, uuid);
}

void WZCustomSortOrder::removeEntryFromIndex(const Entry& entry) {
  if (!entry) return;
  {
    // Taking the entry out and dropping the emptied set happen under one lock, so they can't mix
    // with sortVersionsAscending testing and filling the set.
    platform::MutexLock hold(m_lock);
    if (m_badEntries) {
      m_badEntries->removeObject(entry);
      if (m_badEntries->count() == 0) m_badEntries = nullptr;
    }
  }
  Value uuid = entry->objectUuid();
  if (uuid.isNil()) return;
  entry->setCustomSortOrder(nullptr);
  if (Ref<EntryMap> map = entryMap()) map->removeObjectForKey(uuid);
}

void WZCustomSortOrder::addChangeObserver(WZCustomSortOrderObserver* observer) {
  if (!observer) return;
  platform::MutexLock hold(m_lock);
  // Because an observer is listed once at most, a single removeChangeObserver call is enough,
  // however often it was added.
  if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) m_observers.push_back(observer);
}

void WZCustomSortOrder::removeChangeObserver(WZCustomSortOrderObserver* observer) {
  platform::MutexLock hold(m_lock);
  auto found = std::find(m_observers.begin(), m_observers.end(), observer);
  if (found != m_observers.end()) m_observers.erase(found);
}

std::vector<WZCustomSortOrderObserver*> WZCustomSortOrder::changeObserversForTesting() const {
  platform::MutexLock hold(m_lock);
  return m_observers;
}

// ----- sorting --------------------------------------------------------------------------

WZCustomSortOrder::Items WZCustomSortOrder::sortItemsAscendingUuidSelector(const Items& items, bool ascending,
                                                                           VxValueSelector& uuidSelector) const {
  // With the order B, A and the items X, A, B the result is B, A, X; descending it is A, B, X.
  // Items without an entry, or with a nil uuid, stay at the end in both directions.
  ValueMap byUuid;
  Items sorted, unsorted;
  for (const Ref<platform::Object>& item : items) {
    Value uuid = uuidSelector.valueFromTarget(item);
    if (containsObjectUuid(uuid))
      byUuid[uuid] = item;  // of several items with one uuid the last stays
    else
      unsorted.push_back(item);
  }
  // Bad entries still count in this walk, unlike in the version sort, since items are matched by
  // their own uuid and not by a stack.
  for (const Entry& entry : inDirection(customOrderArray(), ascending)) {
    auto found = byUuid.find(entry->objectUuid());
    if (found == byUuid.end()) continue;
    sorted.push_back(found->second);
    byUuid.erase(found);  // two entries of one uuid place its item once
  }
  sorted.insert(sorted.end(), unsorted.begin(), unsorted.end());
  return sorted;
}

WZCustomSortOrder::Items WZCustomSortOrder::sortItemsAscending(const Items& items, bool ascending) const {
  VxValueSelector uuid("uuid");
  return sortItemsAscendingUuidSelector(items, ascending, uuid);
}

WZCustomSortOrder::Versions WZCustomSortOrder::sortVersionsAscending(const Versions& versions, bool ascending) const {
  Ref<EntryMap> map = entryMap();
  std::unordered_map<Value, Ref<WZVersion>, platform::ValueHash> byKey;
  Versions sorted, unsorted;
  for (const Ref<WZVersion>& version : versions) {
    if (!version) continue;
    Value uuid = version->uuid();
    Value stack = version->stackUuid();
    // This is the entry under the version's own uuid, apart from any entry of its stack. If both
    // exist the stack's wins, and the version's own is marked bad so that the version doesn't
    // stand in two places.
    Entry own = map && !uuid.isNil() ? map->objectForKey(uuid) : nullptr;
    if (!stack.isNil() && containsObjectUuid(stack)) {
      if (own) {
        bool added = false;
        {
          platform::MutexLock hold(m_lock);
          if (!m_badEntries) m_badEntries = EntrySet::set();
          // The test and the insertion share one lock, so of two threads sorting at once only one
          // sees the entry as new and logs the warning.
          added = !m_badEntries->containsObject(own);
          if (added) m_badEntries->addObject(own);
        }
        if (added) {
          Value args[] = {Value(Ref<platform::Object>(version)), stack};
          platform::consoleLog(platform::TextFormat::format(
              "WARNING: Version %@ is stacked in stack %@, but is in the custom sort order alone - we're putting it "
              "on our blacklist.",
              args));
        }
      }
      byKey[uuid] = version;
      // Later versions of a stack replace earlier ones under the stack's key. With V1 and V2 in
      // stack S and an entry for S, V2 stands at S's place and V1 drops out; the uuid sorts
      // restore it through expandStacks.
      byKey[stack] = version;
    } else if (own) {
      byKey[uuid] = version;
      if (!stack.isNil()) byKey[stack] = version;
    } else {
      // Neither the version nor its stack has an entry; several versions of such a stack all stay
      // in the result.
      unsorted.push_back(version);
    }
  }
  // A version may be filed under two keys, and a uuid may have two entries, so a version is
  // emitted at the first matching entry of the walk and not again.
  std::unordered_set<const WZVersion*> placed;
  for (const Entry& entry : inDirection(customOrderArray(), ascending)) {
    if (isBadEntry(entry)) continue;
    auto found = byKey.find(entry->objectUuid());
    if (found == byKey.end()) continue;
    if (placed.insert(found->second.get()).second) sorted.push_back(found->second);
  }
  sorted.insert(sorted.end(), unsorted.begin(), unsorted.end());
  return sorted;
}

WZCustomSortOrder::Versions WZCustomSortOrder::loadVersions(const Value& uuids) const {
  Versions versions;
  if (uuids.count() == 0) return versions;
  // Without a result from the query the list stays empty, and both uuid sorts then return nil.
  // Records that are not versions are dropped.
  std::optional<JVMB_QUILLA::VxModelArray> models =
      VxUuidModel::orderedModelsForUuidsFromDatabase(WZVersion::staticClass(), uuids, m_database);
  if (models)
    for (const auto& model : *models)
      if (Ref<WZVersion> version = platform::refCast<WZVersion>(model)) versions.push_back(version);
  return versions;
}

Value WZCustomSortOrder::expandStacks(const Versions& sorted,
                                      const std::function<std::vector<Value>(const Value&)>& members) const {
  ValueArray uuids;
  // With sorted versions V1 of stack S, X, and V2 of S, and the members V1, V2, the result is V1,
  // V2, X. The members keep the sequence the callback gives, so a descending sort reverses the
  // places of the stacks but not their insides.
  platform::ValueSet expanded;
  for (const Ref<WZVersion>& version : sorted) {
    Value stack = version->stackUuid();
    if (stack.isNil()) {
      uuids.push_back(version->uuid());
    } else if (expanded.insert(stack).second) {  // each stack once, wherever it is reached first
      // A stack for which the callback gives no members adds nothing, and its versions are then
      // missing from the result.
      for (const Value& uuid : members(stack)) uuids.push_back(uuid);
    }
  }
  return Value::array(std::move(uuids));
}

Value WZCustomSortOrder::sortVersionUuidsForAlbum(const Value& uuids, const WZAlbum* album) const {
  // Without an album the sort is ascending and shows all the members of a stack.
  bool ascending = album ? album->sortAscending() : true;
  bool picksOnly = album ? album->stackPicksOnly() : false;
  Versions versions = loadVersions(uuids);
  if (versions.empty()) return Value();
  platform::ValueSet stackSet;
  for (const Ref<WZVersion>& version : versions)
    if (Value stack = version->stackUuid(); !stack.isNil()) stackSet.insert(stack);
  Versions sorted = sortVersionsAscending(versions, ascending);
  // With no stacked version there is nothing to expand, so the two stack queries are skipped.
  if (stackSet.empty()) {
    ValueArray plain;
    for (const Ref<WZVersion>& version : sorted) plain.push_back(version->uuid());
    return Value::array(std::move(plain));
  }
  Value stacks = Value::set(std::move(stackSet));
  // This stays nil unless the album shows picks only, which is why pickSet is tested for null
  // below.
  Value picks;
  if (picksOnly && album)
    picks = VxModel::selectDistinctFromDatabaseWhere(
        WZStackState::staticClass(), WZStackStateAlbumPick, m_database,
        std::string(WZStackStateAlbumUuid) + "=? and " + WZStackStateStackUuid + " in (#?)", album->uuid(), stacks);
  // The second condition limits the members to the uuids passed in, so expanding a stack can't
  // bring in a version the caller didn't ask for.
  std::vector<Ref<WZStackEntry>> members = wzEntriesOf<WZStackEntry>(VxModel::modelsFromDatabaseWhere(
      WZStackEntry::staticClass(), m_database,
      std::string(WZStackEntryStackUuid) + " in (#?) and " + WZStackEntryVersionUuid + " in (#?)", stacks, uuids));
  // The first member seen stands for its stack until a pick is found, so the members must be in
  // stack order before they are grouped.
  wzSortByOrderNumber(members);
  const platform::ValueSet* pickSet = picks.setIf();
  std::unordered_map<Value, std::vector<Value>, platform::ValueHash> byStack;
  for (const Ref<WZStackEntry>& member : members) {
    std::vector<Value>& list = byStack[member->stackUuid()];
    Value versionUuid = member->versionUuid();
    // With picks only, the list holds one uuid. For members V1, V2, V3 and the pick V2, V1 goes in
    // first, V2 replaces it, and V3 changes nothing. If the pick is not among the uuids passed in,
    // V1 stays. Without picks only, each member is appended.
    if (!picksOnly || list.empty())
      list.push_back(versionUuid);
    else if (pickSet && pickSet->count(versionUuid))
      list = {versionUuid};
  }
  return expandStacks(sorted, [&](const Value& stack) {
    auto found = byStack.find(stack);
    return found == byStack.end() ? std::vector<Value>{} : found->second;
  });
}

Value WZCustomSortOrder::sortVersionUuidsAscending(const Value& uuids, bool ascending) const {
  Versions versions = loadVersions(uuids);
  if (versions.empty()) return Value();
  // The groups are built from all the loaded versions, before the sort, because
  // sortVersionsAscending may keep just one version of a stack.
  std::unordered_map<Value, Versions, platform::ValueHash> groups;
  for (const Ref<WZVersion>& version : versions)
    if (Value stack = version->stackUuid(); !stack.isNil()) groups[stack].push_back(version);
  std::unordered_map<Value, std::vector<Value>, platform::ValueHash> byStack;
  for (auto& [stack, group] : groups) {
    Ref<WZStackContent> content = WZStackContent::stackContentForStackUuidForDatabase(stack, m_database);
    // The list is created before the test of content, so a stack without content is present with
    // no members and expands to nothing.
    std::vector<Value>& list = byStack[stack];
    if (!content) continue;
    for (const Ref<WZVersion>& member : content->sortVersionsByStackPosition(group)) list.push_back(member->uuid());
    // The pin is given up after the last use of the content; the uuids are already copied into the
    // list.
    content->releasePin();
  }
  return expandStacks(sortVersionsAscending(versions, ascending), [&](const Value& stack) { return byStack[stack]; });
}

Value WZCustomSortOrder::convertVersionsToUuids(const Items& items) {
  if (items.empty()) return Value();
  ValueArray uuids;
  // The stack takes the place of its first member that is not an original: V1 of stack S, X, V2 of
  // S become S, X.
  platform::ValueSet stacks;
  VxValueSelector uuidSelector("uuid");
  for (const Ref<platform::Object>& item : items) {
    if (Ref<WZVersion> version = platform::refCast<WZVersion>(item)) {
      if (version->isOriginal()) continue;
      Value stack = version->stackUuid();
      if (!stack.isNil()) {
        if (stacks.insert(stack).second) uuids.push_back(stack);
        continue;
      }
    }
    Value uuid = uuidSelector.valueFromTarget(item);
    // Items without a usable uuid are left out, so input that is not empty can still give an empty
    // array; nil is kept for no items at all.
    if (!uuid.isNilOrNull()) uuids.push_back(uuid);
  }
  return Value::array(std::move(uuids));
}

// ----- class operations -----------------------------------------------------------------

Value WZCustomSortOrder::purposesForContainerUuidFromDatabase(const Value& containerUuid, WZDatabase* database) {
  return VxModel::selectDistinctFromDatabaseWhere(WZCustomSortEntry::staticClass(), WZCustomSortEntryPurpose, database,
                                                  std::string(WZCustomSortEntryContainerUuid) + "=?", containerUuid);
}

VxModelSet WZCustomSortOrder::containersWithCustomOrdersContainingAnyOfUuidsFromDatabase(const Value& uuids,
                                                                                         WZDatabase* database) {
  Value containers = WZCustomSortEntry::containerUuidsForCustomSortsContainingUuidsInFromDatabase(uuids, database);
  // No entry names any of the uuids, so neither the album nor the folder query is needed.
  if (containers.count() == 0) return {};
  // Containers are known by uuid alone, so each class is asked in turn; a query without a result
  // counts as an empty set.
  VxModelSet albums =
      VxUuidModel::modelsForUuidsFromDatabase(WZAlbum::staticClass(), containers, database).value_or(VxModelSet{});
  // The container uuids are distinct, so as many albums as uuids means that each one was an album,
  // and the folder query can be skipped. With 3 uuids and 2 albums the folders are still looked
  // up.
  if (albums.size() >= containers.count()) return albums;
  VxModelSet folders =
      VxUuidModel::modelsForUuidsFromDatabase(WZFolder::staticClass(), containers, database).value_or(VxModelSet{});
  if (folders.empty()) return albums;
  if (albums.empty()) return folders;
  albums.insert(folders.begin(), folders.end());
  return albums;
}

std::string WZCustomSortOrder::description() const {
  std::string out;
  out.reserve(400);
  char address[32];
  // The address is turned into text first, because the format takes it through an object
  // placeholder.
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  Value args[] = {Value(std::string(address)), m_containerUuid, m_purpose};
  out += platform::TextFormat::format("WZCustomSortOrder <%@> for container %@ for purpose %@:\n", args);
  // The two texts tell a list that doesn't exist yet from one that was loaded and is empty.
  out += wzDescribeEntries(customOrderArray(), "no custom sort entries loaded yet\n", "no custom sort entries\n");
  if (Ref<EntrySet> bad = badEntries(); bad && bad->count() > 0) {
    Value badArgs[] = {Value(Ref<platform::Object>(bad))};
    out += platform::TextFormat::format("bad custom sort entries: %@\n", badArgs);
  }
  return out;
}

}  // namespace QZN
