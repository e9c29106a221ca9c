#pragma once
// WZMultiItemQuery: a filter of a smart album: an ordered list of subqueries (criteria and
// nested filters), an enabled flag, a match type that says how the subqueries combine, a
// query type that says what kind of filter it is, and a flag restricting the answer to the
// picks of stacks. It reads and writes the stored dictionary of the whole tree, caches its
// compiled select and reports every change in the tree to its observers: a change of a node
// travels up, marks the cached select of every filter on the way stale and counts their
// sequence numbers.
//
//   Ref<WZMultiItemQuery> filter = WZMultiItemQuery::createWithInfoDictionary(stored);
//   filter->addChangeObserver(album);      // not retained: the album removes itself first
//   Ref<WZSelect> select = filter->selectForQuery();
//
// Thread safety: the subquery list is a locked array, so single list operations may run on
// several threads; the observers, the flags and the cached select are not locked, and a
// filter is read and evaluated on one thread at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"
#include "query/WZQuery.h"
#include "query/WZSelect.h"
#include "sql/VxLockedArray.h"

namespace QZN {

class WZDatabase;
class WZSingleItemQuery;

// The texts of the match types (conjunction / setConjunction).
inline constexpr const char* WZQueryConjunctionAny = "AnyCriteria";
inline constexpr const char* WZQueryConjunctionAll = "AllCriteria";
inline constexpr const char* WZQueryConjunctionExceptAny = "ExceptAnyCriteria";
inline constexpr const char* WZQueryConjunctionExceptAll = "ExceptAllCriteria";
inline constexpr const char* WZQueryConjunctionExactOnly = "ExactOnlyCriteria";
inline constexpr const char* WZQueryConjunctionExists = "ExistsCriteria";
inline constexpr const char* WZQueryConjunctionNotExists = "NotExistsCriteria";

// The stored dictionary's keys of a filter (with WZQueryEnabledKey, WZQueryTypeKey and
// WZQueryClassNameKey of WZQuery.h).
inline constexpr const char* WZQueryMatchTypeKey = "queryMatchType";
inline constexpr const char* WZQueryMatchAllKey = "queryMatchAll";  // read only
inline constexpr const char* WZQueryStackPicksOnlyKey = "queryStackPicksOnly";
inline constexpr const char* WZQuerySubqueriesKey = "querySubqueries";
inline constexpr const char* WZQueryComponentsKey = "queryPredicateComponents";

class WZMultiItemQuery : public WZQuery {
  QUILLAN_CLASS
 public:
  using Subqueries = std::vector<platform::Ref<WZQuery>>;

  // The deepest stored dictionary the reader takes (its nesting, counted as the property
  // list reader counts it): every walk of a tree read here stays within a thread's stack.
  static constexpr uint64_t kMaxStoredDepth = 512;

  // --- Creation and storage.

  // Disabled, match type 0, no subqueries, no observers, no select; type 1 then builds the
  // default album filter: enabled, with five disabled criteria.
  explicit WZMultiItemQuery(int32_t type);
  ~WZMultiItemQuery() override;
  // The default filter of type 1 with match type 1 and its rating criterion enabled or not.
  static platform::Ref<WZMultiItemQuery> createWithDefaultForAlbumWithRating(bool withRating);
  // The filter stored in `dictionary`; nil or an empty dictionary gives the default album
  // filter. nil for a value that is no dictionary or nests deeper than kMaxStoredDepth.
  // Subquery entries without a class name, naming no query class or refused by their class
  // are left out; the rest keep their order.
  static platform::Ref<WZMultiItemQuery> createWithInfoDictionary(const platform::Value& dictionary);
  // The stored dictionary; nil for a filter of type 0.
  platform::Value infoDictionary() const override;
  // New disabled criteria: flagged, any text or number, color label.
  static platform::Ref<WZSingleItemQuery> defaultFlaggedQuery();
  static platform::Ref<WZSingleItemQuery> defaultGeneralQuery();
  static platform::Ref<WZSingleItemQuery> defaultColorLabelQuery();
  // Brings an old album filter to the current default criteria: disabled subqueries of types
  // 3 and 2 go, the general criterion moves to index 1 (or a default one is inserted), and a
  // missing color label and flagged criterion are inserted before it.
  void upgradeFilter();
  // A deep copy: the source's subqueries (copied), flags and sequence number; no observers,
  // no select, no legacy stack flag.
  platform::Ref<WZQuery> copy() const override;

  // --- Properties. Setters report to observeChangeToObjectForKeyPath as the members say.

  bool isEnabled() const override { return _isEnabled; }
  // Reports "isEnabled" on a change.
  void setIsEnabled(bool enabled) override;
  int32_t matchType() const { return _matchType; }
  // Reports "matchType" on a change.
  void setMatchType(int32_t matchType);
  int64_t type() const override { return _type; }
  // Always reports "type".
  void setType(int32_t type) override;
  bool stackPicksOnly() const { return _stackPicksOnly; }
  // Reports "stackPicksOnly" on a change, then drops the legacy stack flag.
  void setStackPicksOnly(bool yes);
  // The legacy stack flag of an old stored filter: gWZTrue, gWZFalse or nil.
  const platform::Value& preConversionIgnoreStackGroupings() const { return _preConversionIgnoreStackGroupings; }
  uint64_t sequenceNumber() const { return _sequenceNumber; }
  void setSequenceNumber(uint64_t n) { _sequenceNumber = n; }
  // The text of the match type; "AnyCriteria" for a code outside the table.
  std::string conjunction() const;
  // Sets the match type of `text`; 0 for a text outside the table.
  void setConjunction(const std::string& text);

  // --- Subqueries.

  // NO for match types 48 and 49.
  bool allowsSubqueries() const;
  Subqueries subqueries() const;
  // Observes `query` and appends it; reports "subqueries" when it is enabled. nil ignored.
  void addSubquery(const platform::Ref<WZQuery>& query);
  // As addSubquery, inserting at `index` (past the end appends).
  void addSubqueryAtIndex(const platform::Ref<WZQuery>& query, uint64_t index);
  // Stops observing `query` and removes it; always reports "subqueries". nil ignored.
  void removeSubquery(const platform::Ref<WZQuery>& query);
  // Replaces every subquery by `queries`; reports "subqueries" once when one is enabled.
  void setSubqueries(const Subqueries& queries);
  Subqueries subqueriesWithType(int32_t type) const;
  platform::Ref<WZQuery> subqueryWithType(int32_t type) const;
  Subqueries enabledSubqueries() const;
  bool hasEnabledSubqueries() const;
  // NO when disabled; YES for a keyword filter of match type 48 or 49; else whether any
  // subquery is enabled.
  bool hasEnabledPredicates() const;
  // NO when disabled; else whether a subquery of type 13 has enabled album criteria.
  bool hasEnabledAlbumCriteria() const override;
  bool affectedByKeyPathChangePreviousMainRatingCurrentMainRating(const std::string& keyPath,
                                                                  int64_t previousMainRating,
                                                                  int64_t currentMainRating) const override;
  // Sends remapFaceKeys to every subquery in order.
  void remapFaceKeys(const platform::Value& faceKeys) override;

  // --- The compiled select.

  // The cached select while it is not stale and was made for `database`; else a new
  // translation whose lookups go to `database` (nil: the default database), cached (nil is
  // not kept: the next call translates again).
  platform::Ref<WZSelect> selectForQuery(WZDatabase* database = nullptr);
  bool selectIsStale() const { return _selectIsStale; }
  void setSelectIsStale() { _selectIsStale = true; }

  // --- Observers (never retained; each appears once, in registration order).

  void addChangeObserver(WZQueryChangeObserver* observer) override;
  void removeChangeObserver(WZQueryChangeObserver* observer) override;
  void addChangeObservers(const std::vector<WZQueryChangeObserver*>& observers);
  // nil when there are none.
  std::optional<std::vector<WZQueryChangeObserver*>> allChangeObservers() const;
  void removeAllChangeObservers();
  // Counts the sequence number, marks the select stale and tells every observer, in order,
  // with this filter as the object and `keyPath` as received.
  void observeChangeToObjectForKeyPath(WZQuery* object, const std::optional<std::string>& keyPath) override;

  // --- Diagnostics.

  std::string description() const override { return descriptionForEnabledOnly(true); }
  // The flags, then the descriptions of the subqueries (only the enabled ones when
  // `enabledOnly`).
  std::string descriptionForEnabledOnly(bool enabledOnly) const;

 protected:
  bool initWithInfoDictionary(const platform::Value& dictionary) override;

 private:
  friend platform::Ref<platform::Object> makeBlankMultiItemQuery();
  WZMultiItemQuery();  // blank, for the reader

  void _buildDefaultAlbumQuery();
  void notify(const char* keyPath) { observeChangeToObjectForKeyPath(this, std::string(keyPath)); }
  void insertObserved(const platform::Ref<WZQuery>& query, uint64_t index);

  bool _isEnabled = false;
  int32_t _matchType = 0;
  bool _stackPicksOnly = false;
  platform::Value _preConversionIgnoreStackGroupings;
  int32_t _type = 0;
  platform::Ref<JVMB_QUILLA::VxLockedArray<platform::Ref<WZQuery>>> _subqueries;
  std::optional<std::vector<WZQueryChangeObserver*>> _observers;
  platform::Ref<WZSelect> _select;
  const WZDatabase* _selectDatabase = nullptr;  // compared only: the database _select was made for
  bool _selectIsStale = false;
  uint64_t _sequenceNumber = 0;
};

}  // namespace QZN
