// Stack content: the members of one stack in order, loaded from the content's database.
#include "library/model/WZStackContent.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "library/database/WZDatabase.h"
#include "library/model/WZOrderedEntries.h"
#include "library/model/WZVersion.h"
#include "platform/TextFormat.h"

namespace QZN {

using platform::Ref;

using JVMB_QUILLA::kVxNotFound;
using JVMB_QUILLA::VxIndexSet;
using platform::Value;

QUILLAN_DEFINE_CLASS(WZStackContent, platform::Object, nullptr, nullptr)

namespace {

// Makes and pins contents one at a time, as the class's object lock does.
platform::Mutex& contentClassLock() {
  static platform::Mutex lock;
  return lock;
}

}  // namespace

// ----- class operations -----------------------------------------------------------------

Ref<WZStackContent> WZStackContent::stackContentForStackUuidForDatabase(const Value& stackUuid, WZDatabase* database) {
  if (stackUuid.isNil()) return nullptr;
  Ref<WZStackContent> content;
  {
    // Finding, adding and pinning form one locked step. If the pin came after the lock,
    // releasePinOn in another thread could see a count of 0 and drop the content just found.
    platform::MutexLock hold(contentClassLock());
    content = findInStackContentCacheForDatabase(stackUuid, database);
    if (!content) {
      content = platform::makeRef<WZStackContent>(stackUuid, database);
      addToStackContentCache(content.get());
    }
    content->incrementPinCount();
  }
  // Loading reads the database, so it runs outside the class lock and does not hold up lookups of
  // other stacks; loadStackContent itself settles two threads loading the same content.
  content->loadStackContent();
  return content;
}

void WZStackContent::releasePinOn(WZStackContent* content) {
  if (!content || content->decrementPinCount() != 0) return;
  platform::MutexLock hold(contentClassLock());
  // The count fell to 0 before the lock was taken, so a lookup may have pinned the content again;
  // this second check then keeps it in the cache.
  if (content->pinCount() == 0) dropFromStackContentCache(content);
}

// ----- life cycle -----------------------------------------------------------------------

WZStackContent::WZStackContent(Value stackUuid, WZDatabase* database) : m_stackUuid(std::move(stackUuid)) {
  if (!database) database = platform::refCast<WZDatabase>(WZDatabase::database()).get();
  m_database = database;
}

// Clears the back pointer just where it still names this content, since another content may have
// taken the entry over through addEntryToIndex.
WZStackContent::~WZStackContent() {
  // No cached entry may keep pointing at this content.
  if (Ref<EntryArray> list = entryArray())
    for (const Entry& entry : *list)
      if (entry && entry->stackContent() == this) entry->setStackContent(nullptr);
}

uint64_t WZStackContent::decrementPinCount() {
  uint64_t count = m_pinCount.load();
  // A failed exchange reloads count, so the loop tests the fresh value. From 2 it stores and
  // returns 1; at 0 it stops and returns 0, which keeps the unsigned count from wrapping round.
  while (count != 0 && !m_pinCount.compare_exchange_weak(count, count - 1)) {
  }
  return count == 0 ? 0 : count - 1;
}

WZDatabase* WZStackContent::database() const {
  platform::MutexLock hold(m_spinlock);
  return m_database;
}

void WZStackContent::setDatabase(WZDatabase* database) {
  platform::MutexLock hold(m_spinlock);
  m_database = database;
}

// Copies the reference under the lock, so the caller's list stays alive when m_stackEntryArray
// changes; the list object itself is shared, not copied.
Ref<WZStackContent::EntryArray> WZStackContent::entryArray() const {
  platform::MutexLock hold(m_spinlock);
  return m_stackEntryArray;
}

Ref<WZStackContent::EntryMap> WZStackContent::entryMap() const {
  platform::MutexLock hold(m_spinlock);
  return m_stackEntryIndex;
}

// ----- loading --------------------------------------------------------------------------

bool WZStackContent::loadStackContent() {
  // An installed list counts as loaded even when it is empty, so a stack without members is not
  // queried again on each call.
  if (entryArray()) return true;
  std::optional<JVMB_QUILLA::VxModelSet> rows =
      WZStackEntry::stackEntriesWithStackUuidFromDatabase(m_stackUuid, database());
  std::vector<Entry> members = wzEntriesOf<WZStackEntry>(rows);
  if (members.empty()) {
    platform::MutexLock hold(m_spinlock);
    // The empty list goes in just where none exists; otherwise it could replace members that
    // another thread has loaded.
    if (!m_stackEntryArray) m_stackEntryArray = EntryArray::array();
    return false;
  }
  // Sorted before it is installed, so the pick is never read from an unsorted list.
  wzSortByOrderNumber(members);
  auto list = platform::makeRef<EntryArray>(members);
  auto map = platform::makeRef<EntryMap>(members.size());
  {
    platform::MutexLock hold(m_spinlock);
    // The lock was not held during the query, so this check decides which thread's list stays; the
    // list and map made by the other are discarded.
    if (m_stackEntryArray) return true;  // another thread loaded it meanwhile
    m_stackEntryArray = list;
    m_stackEntryIndex = map;
  }
  // Comes after the locked block because addEntryToIndex takes m_spinlock itself.
  for (const Entry& entry : members) addEntryToIndex(entry);
  return true;
}

// ----- lookups --------------------------------------------------------------------------

bool WZStackContent::hasStack() const {
  Ref<EntryArray> list = entryArray();
  return list && list->count() > 0;
}

Value WZStackContent::firstVersionUuid() const {
  platform::MutexLock hold(m_spinlock);
  if (!m_stackEntryArray) return Value();
  Entry first = m_stackEntryArray->objectAtIndex(0);
  return first ? first->versionUuid() : Value();
}

Value WZStackContent::versionUuids() const {
  Ref<EntryArray> list = entryArray();
  if (!list || list->count() == 0) return Value();
  platform::ValueArray uuids;
  // Entries without a uuid are left out, so a position in this array need not match the index in
  // the list.
  for (const Entry& entry : *list)
    if (Value uuid = entry->versionUuid(); !uuid.isNil()) uuids.push_back(uuid);
  return Value::array(std::move(uuids));
}

Value WZStackContent::orderNumberForVersionUuid(const Value& versionUuid) const {
  if (versionUuid.isNil()) return Value();
  Ref<EntryMap> map = entryMap();
  Entry entry = map ? map->objectForKey(versionUuid) : nullptr;
  return entry ? Value(entry->orderNumber()) : Value();
}

size_t WZStackContent::indexOfVersionUuid(const Value& versionUuid) const {
  if (versionUuid.isNil()) return kVxNotFound;
  Ref<EntryMap> map = entryMap();
  Entry entry = map ? map->objectForKey(versionUuid) : nullptr;
  if (!entry) return kVxNotFound;
  return wzPositionOfEntry(entryArray(), entry);
}

size_t WZStackContent::indexOfEntry(const WZStackEntry* entry) const {
  return wzIndexOfEntryByOrderNumber(entryArray(), entry);
}

std::optional<VxIndexSet> WZStackContent::findIndexesForUuids(const Value& versionUuids) const {
  // No uuids give no set, while uuids that all miss give an empty one. For members A, B, C, asking
  // for C, X, A gives the indexes 0 and 2.
  if (versionUuids.count() == 0) return std::nullopt;
  VxIndexSet indexes;
  for (const Value& uuid : wzElementsOf(versionUuids)) {
    size_t index = indexOfVersionUuid(uuid);
    if (index != kVxNotFound) indexes.insert(index);
  }
  return indexes;
}

// Walks the stack list and picks versions from a uuid map, so the result takes the stack's order
// and not the input's. For members A, B, C, the versions C, X, A come back as A, C. If two
// versions share a uuid, the later one replaces the earlier.
WZStackContent::Versions WZStackContent::sortVersionsByStackPosition(const Versions& versions) const {
  Versions sorted;
  Ref<EntryMap> map = entryMap();
  Ref<EntryArray> list = entryArray();
  if (!map || !list) return sorted;
  std::unordered_map<Value, Ref<WZVersion>, platform::ValueHash> byUuid;
  for (const Ref<WZVersion>& version : versions) {
    if (!version) continue;
    Value uuid = version->uuid();
    if (!uuid.isNil() && map->objectForKey(uuid)) byUuid[uuid] = version;
  }
  for (const Entry& entry : *list) {
    auto found = byUuid.find(entry->versionUuid());
    if (found != byUuid.end()) sorted.push_back(found->second);
  }
  return sorted;
}

// ----- list and map maintenance ---------------------------------------------------------

WZStackContent::Entry WZStackContent::removeEntryAtIndex(size_t index) {
  Entry removed;
  {
    // Bounds check, read and removal share one locked section, so the index still names the same
    // entry when it is removed. The map follows after the lock, as removeEntryFromIndex locks
    // m_spinlock again.
    platform::MutexLock hold(m_spinlock);
    if (!m_stackEntryArray || index >= m_stackEntryArray->count()) return nullptr;
    removed = m_stackEntryArray->objectAtIndex(index);
    m_stackEntryArray->removeObjectAtIndex(index);
  }
  removeEntryFromIndex(removed);
  return removed;
}

void WZStackContent::addEntryToIndex(const Entry& entry) {
  if (!entry) return;
  Ref<EntryMap> map;
  {
    platform::MutexLock hold(m_spinlock);
    // A stack loaded as empty has a list but no map, so the first entry added makes one.
    if (!m_stackEntryIndex) m_stackEntryIndex = EntryMap::dictionary();
    map = m_stackEntryIndex;
  }
  Value uuid = entry->versionUuid();
  if (uuid.isNil()) return;
  // Set before the entry goes into the map, so whoever finds it there by uuid already sees its
  // content.
  entry->setStackContent(this);
  map->setObjectForKey(entry, uuid);
}

void WZStackContent::removeEntryFromIndex(const Entry& entry) {
  if (!entry) return;
  Value uuid = entry->versionUuid();
  if (uuid.isNil()) return;
  entry->setStackContent(nullptr);
  if (Ref<EntryMap> map = entryMap()) map->removeObjectForKey(uuid);
}

std::string WZStackContent::description() const {
  std::string out;
  out.reserve(400);
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  Value args[] = {Value(std::string(address)), m_stackUuid};
  out += platform::TextFormat::format("WZStackContent <%@> for stack %@:\n", args);
  // The list is null before loading and empty for a stack without members, hence the two texts.
  out += wzDescribeEntries(entryArray(), "no stack entries loaded yet\n", "no stack entries\n");
  return out;
}

}  // namespace QZN
