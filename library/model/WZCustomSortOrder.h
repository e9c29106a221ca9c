#pragma once
// WZCustomSortOrder: the manual order of one container's items (an album, a folder or a
// group the plug-in builds) for one purpose. It loads the container's rows of the custom
// sort table once, keeps them in ascending order of their order numbers, answers lookups
// by object uuid, appends entries in memory, and sorts items, versions and version uuids
// by the order. A stack stands in an order through its stack uuid: its members are
// expanded in place when version uuids are sorted.
//
// Threading: the entry list, the entry map and the set of ignored entries are locked
// collections, and the order's own fields are replaced under its lock, so single calls
// from several threads are safe; a sort that runs while another thread appends sees the
// list as it is at each step. The database is not retained: its owner outlives the order.
// Observers are not retained either; an observer removes itself before it goes.
//
//   auto order = makeRef<WZCustomSortOrder>(Value(albumUuid), Value(kDefaultPurpose), db);
//   std::vector<Ref<WZVersion>> sorted = order->sortVersionsAscending(versions, true);

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/model/WZCustomSortEntry.h"
#include "platform/Locks.h"
#include "platform/Object.h"
#include "platform/ThreadAnnotations.h"
#include "platform/Value.h"
#include "sql/VxLockedArray.h"
#include "sql/VxLockedCollection.h"
#include "sql/VxLockedDictionary.h"
#include "sql/VxLockedSet.h"
#include "sql/VxValueSelector.h"
#include "store/VxModelCollections.h"

namespace QZN {

class WZDatabase;
class WZVersion;
class WZAlbum;

// The step between the order numbers of appended entries.
inline constexpr uint64_t kDefaultCustomSpread = 256;
// The purpose of an album's order.
inline constexpr const char* kDefaultPurpose = "default";
// The sort key paths of manual orders.
inline constexpr const char* kCustomPrefix = "custom";
inline constexpr const char* kCustomOrderDefault = "custom.default";
inline constexpr const char* kSourceListSortName = "custom.name";
inline constexpr const char* kSourceListSortKind = "custom.kind";
inline constexpr const char* kSourceListSortCreateDate = "custom.date";

// What an order's observers answer. The order never notifies them; albums and folders
// register themselves when they make their order.
class WZCustomSortOrderObserver {
 public:
  virtual ~WZCustomSortOrderObserver() = default;
  virtual void observeChangeToObjectForKeyPath(const platform::Value& object, const std::string& keyPath) = 0;
};

class WZCustomSortOrder : public platform::Object {
  QUILLAN_CLASS
 public:
  using Entry = platform::Ref<WZCustomSortEntry>;
  using EntryArray = JVMB_QUILLA::VxLockedArray<Entry>;
  using EntryMap = JVMB_QUILLA::VxLockedDictionary<platform::Value, Entry>;
  using EntrySet = JVMB_QUILLA::VxLockedSet<Entry>;
  using Items = std::vector<platform::Ref<platform::Object>>;
  using Versions = std::vector<platform::Ref<WZVersion>>;

  // ===== Creation and loading ==============================================================

  // The order of `containerUuid` for `purpose` in `database`, loaded at once.
  WZCustomSortOrder(platform::Value containerUuid, platform::Value purpose, WZDatabase* database);
  // Clears the back reference of every listed entry.
  ~WZCustomSortOrder() override;

  // Loads the container's rows unless loaded already (then YES and nothing else): YES when
  // entries exist.
  bool loadCustomOrder();

  WZDatabase* database() const { return m_database; }
  const platform::Value& containerUuid() const { return m_containerUuid; }
  const platform::Value& purpose() const { return m_purpose; }
  // The entry list, nil until loaded.
  platform::Ref<EntryArray> customOrderArray() const;
  // YES when the list has entries.
  bool hasCustomOrder() const;
  // The object uuids in order (nil ones skipped), or nil when the list is empty.
  platform::Value customOrderedUuids() const;

  // ===== Lookups ===========================================================================

  // NO for a nil uuid or a missing map; else whether the uuid has an entry.
  bool containsObjectUuid(const platform::Value& uuid) const;
  // The position of the uuid's entry in the list, or kVxNotFound (nil or unknown uuid).
  size_t indexOfObjectUuid(const platform::Value& uuid) const;
  // A position by binary search on order numbers, or kVxNotFound. With equal order numbers
  // in the list it is the position of some entry of that number, not necessarily `entry`.
  size_t indexOfEntry(const WZCustomSortEntry* entry) const;
  // Nil for an empty collection (an array or set of uuids), else the positions of those
  // uuids that have entries.
  std::optional<JVMB_QUILLA::VxIndexSet> findIndexesForUuids(const platform::Value& uuids) const;
  // The object uuids at the positions, in ascending position; positions outside the list
  // are skipped.
  platform::Value objectUuidsAtIndexes(const JVMB_QUILLA::VxIndexSet& indexes) const;
  // The position at which `version` belongs in `sortedVersions` (already in this order).
  size_t findIndexForVersionInSortedVersionsAscending(const WZVersion* version, const Versions& sortedVersions,
                                                      bool ascending) const;

  // ===== Changes of the list (in memory; rows are written by the entry records only) =======

  // Appends a new entry for `uuid`, numbered 256 past the last one.
  void appendEntryForObjectUuid(const platform::Value& uuid);
  // Takes the entry at `index` out of the map, the ignored set and the list (its row
  // stays); nil when the index lies outside the list.
  Entry removeEntryAtIndex(size_t index);
  void addEntryToIndex(const Entry& entry);
  void removeEntryFromIndex(const Entry& entry);
  void removeEntry(const Entry&) {}             // does nothing
  void createChangeOfType(int32_t /*type*/) {}  // does nothing
  // Adds `observer` once; nil is ignored. The observer is not retained.
  void addChangeObserver(WZCustomSortOrderObserver* observer);
  // Removes the first occurrence of `observer`.
  void removeChangeObserver(WZCustomSortOrderObserver* observer);
  std::vector<WZCustomSortOrderObserver*> changeObserversForTesting() const;

  // ===== Sorting ===========================================================================

  // The items with entries in the order's sequence (forward or backward), then the others
  // in input order; of several items with one uuid the last stays. `uuidSelector` reads an
  // item's uuid.
  Items sortItemsAscendingUuidSelector(const Items& items, bool ascending,
                                       JVMB_QUILLA::VxValueSelector& uuidSelector) const;
  // The same, reading "uuid".
  Items sortItemsAscending(const Items& items, bool ascending) const;
  // The versions in order: a stacked version whose stack has an entry stands at the
  // stack's place (its own entry is then ignored, with a warning the first time), and only
  // the last such version of a stack seen appears; the versions without entries follow in
  // input order.
  Versions sortVersionsAscending(const Versions& versions, bool ascending) const;
  // The uuids (an array or set) sorted for `album`: its direction, each stack expanded
  // once into its members (only the album's pick, else the first member, when the album
  // shows stack picks only). Nil when none of the uuids loads.
  platform::Value sortVersionUuidsForAlbum(const platform::Value& uuids, const WZAlbum* album) const;
  // The same without album: each stack expanded once into its members in stack order.
  platform::Value sortVersionUuidsAscending(const platform::Value& uuids, bool ascending) const;
  // The uuids an order would store for the items (originals skipped, a stack once by its
  // stack uuid), in input order; nil for no items.
  static platform::Value convertVersionsToUuids(const Items& items);

  // ===== Class operations ==================================================================

  // The distinct purposes of the container's rows.
  static platform::Value purposesForContainerUuidFromDatabase(const platform::Value& containerUuid,
                                                              WZDatabase* database);
  // The albums and folders whose orders hold any of the object uuids.
  static JVMB_QUILLA::VxModelSet containersWithCustomOrdersContainingAnyOfUuidsFromDatabase(
      const platform::Value& uuids, WZDatabase* database);

  std::string description() const override;

 private:
  platform::Ref<EntryMap> entryMap() const;
  platform::Ref<EntrySet> badEntries() const;
  bool isBadEntry(const Entry& entry) const;
  // The versions of the uuids in this order's database, in the uuids' order when given as
  // an array.
  Versions loadVersions(const platform::Value& uuids) const;
  // The uuids of the sorted versions, each stack replaced once by `members` of its uuid.
  platform::Value expandStacks(
      const Versions& sorted, const std::function<std::vector<platform::Value>(const platform::Value&)>& members) const;

  WZDatabase* const m_database;  // not retained
  const platform::Value m_containerUuid;
  const platform::Value m_purpose;

  mutable platform::Mutex m_lock;
  platform::Ref<EntryArray> m_customOrderArray GUARDED_BY(m_lock);
  platform::Ref<EntryMap> m_customOrderIndex GUARDED_BY(m_lock);
  mutable platform::Ref<EntrySet> m_badEntries GUARDED_BY(m_lock);         // nil while empty
  std::vector<WZCustomSortOrderObserver*> m_observers GUARDED_BY(m_lock);  // not retained
};

}  // namespace QZN
