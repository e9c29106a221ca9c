/*
 * Holds a tree of album criteria in which each filter observes its direct subqueries. A setter or
 * a list change ends in observeChangeToObjectForKeyPath, which counts the change, marks the cached
 * select stale and tells the observers; a parent filter is one of them, so the news climbs to the
 * root. selectForQuery translates the tree again only when that mark, or another database,
 * requires it. Reading a stored dictionary fills the fields directly and so reports nothing, while
 * copy goes through the setters and restores the sequence number at the end.
 */
#include "query/WZMultiItemQuery.h"

#include <algorithm>
#include <utility>

#include "library/entities/WZVersionEntity.h"
#include "library/model/WZModel.h"
#include "library/model/WZPropertyKeys.h"
#include "platform/TextFormat.h"
#include "query/WZSelect.h"
#include "query/WZSingleItemQuery.h"

namespace QZN {

using platform::Ref;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

// Passed to the class definition below as the factory for blank instances. It is a friend of the
// class because the constructor without arguments is private.
Ref<platform::Object> makeBlankMultiItemQuery() { return Ref<platform::Object>(new WZMultiItemQuery()); }

}  // namespace QZN

QUILLAN_DEFINE_CLASS_NAMED(QZN::WZMultiItemQuery, "QZN_WZMultiItemQuery", QZN::WZQuery, QZN::makeBlankMultiItemQuery,
                           nullptr)

namespace QZN {

namespace {

struct MatchTypeText {
  int32_t code;
  const char* text;
};
// Read in both directions: conjunction looks up the text of a code, setConjunction the code of a
// text. Codes and texts must therefore stay unique.
constexpr MatchTypeText kMatchTypes[] = {
    {0, WZQueryConjunctionAny},        {1, WZQueryConjunctionAll},        {16, WZQueryConjunctionExceptAny},
    {17, WZQueryConjunctionExceptAll}, {33, WZQueryConjunctionExactOnly}, {48, WZQueryConjunctionExists},
    {49, WZQueryConjunctionNotExists},
};

// The key of the legacy stack flag; it has no constant of its own.
constexpr const char* kIgnoreStackGroupingsKey = "queryIgnoreStackGroupings";

}  // namespace

// ===== Creation and storage ================================================================

WZMultiItemQuery::WZMultiItemQuery() : _subqueries(JVMB_QUILLA::VxLockedArray<Ref<WZQuery>>::array()) {}

WZMultiItemQuery::WZMultiItemQuery(int32_t type) : WZMultiItemQuery() {
  _type = type;
  // Building the defaults reports no change, since the criteria it adds are disabled, so a new
  // filter starts with sequence number 0.
  if (type == 1) _buildDefaultAlbumQuery();
}

WZMultiItemQuery::~WZMultiItemQuery() {
  // Observers are not retained, and a subquery may live on through another reference. Without this
  // it would keep a pointer to a destroyed filter.
  for (const Ref<WZQuery>& q : *_subqueries) q->removeChangeObserver(this);
}

Ref<WZMultiItemQuery> WZMultiItemQuery::createWithDefaultForAlbumWithRating(bool withRating) {
  auto filter = platform::makeRef<WZMultiItemQuery>(1);
  // The constructor leaves the match type at 0, so this is a real change and already counts one
  // step in the sequence number.
  filter->setMatchType(1);
  if (Ref<WZQuery> rating = filter->subqueryWithType(5)) rating->setIsEnabled(withRating);
  return filter;
}

Ref<WZMultiItemQuery> WZMultiItemQuery::createWithInfoDictionary(const Value& dictionary) {
  Ref<WZMultiItemQuery> filter(new WZMultiItemQuery());
  if (!filter->initWithInfoDictionary(dictionary)) return nullptr;
  return filter;
}

bool WZMultiItemQuery::initWithInfoDictionary(const Value& dictionary) {
  // The default filter built here keeps match type 0, unlike the one from
  // createWithDefaultForAlbumWithRating, which gets 1.
  if (dictionary.isNil() || (dictionary.isDictionary() && dictionary.count() == 0)) {
    _buildDefaultAlbumQuery();
    return true;
  }
  // Stored trees are outside input: the depth bound keeps this reader, and every walk of
  // what it builds (copy, writing, description, translation), within a thread's stack.
  if (!dictionary.isDictionary() || dictionary.depth() > kMaxStoredDepth) return false;
  _isEnabled = dictionary[WZQueryEnabledKey].boolValue();
  _type = static_cast<int32_t>(dictionary[WZQueryTypeKey].longLongValue());
  _sequenceNumber = 0;
  Value matchType = dictionary[WZQueryMatchTypeKey];
  // A stored match type wins. Without one, the match-all flag decides: true gives 1 (all
  // criteria), false gives 0 (any).
  if (!matchType.isNil())
    _matchType = static_cast<int32_t>(matchType.longLongValue());
  else
    _matchType = dictionary[WZQueryMatchAllKey].boolValue() ? 1 : 0;
  Value stackPicksOnly = dictionary[WZQueryStackPicksOnlyKey];
  if (!stackPicksOnly.isNil()) {
    _stackPicksOnly = stackPicksOnly.boolValue();
  } else {
    // The legacy flag is consulted only when the picks flag is absent. It is kept apart rather
    // than converted here, and infoDictionary does not write it back.
    Value ignore = dictionary[kIgnoreStackGroupingsKey];
    if (!ignore.isNil()) _preConversionIgnoreStackGroupings = ignore.boolValue() ? gWZTrue : gWZFalse;
  }
  Value entries = dictionary[WZQuerySubqueriesKey];
  if (const ValueArray* list = entries.arrayIf()) {
    for (const Value& entry : *list) {
      Ref<WZQuery> query = WZQuery::queryFromInfoDictionary(entry);
      if (!query) continue;
      query->addChangeObserver(this);
      // Appended directly instead of through addSubquery, so even enabled entries report nothing
      // and the sequence number is still 0 after reading.
      _subqueries->addObject(query);
    }
  }
  return true;
}

Value WZMultiItemQuery::infoDictionary() const {
  // A parent skips nil dictionaries in the loop below, so a nested filter of type 0 disappears
  // from the stored tree.
  if (_type == 0) return Value();
  ValueArray stored;
  for (const Ref<WZQuery>& q : *_subqueries) {
    Value d = q->infoDictionary();
    if (!d.isNil()) stored.push_back(std::move(d));
  }
  ValueDictionary d;
  d.emplace(Value(WZQueryEnabledKey), Value(_isEnabled));
  d.emplace(Value(WZQueryTypeKey), Value(_type));
  d.emplace(Value(WZQueryMatchTypeKey), Value(_matchType));
  d.emplace(Value(WZQuerySubqueriesKey), Value::array(std::move(stored)));
  d.emplace(Value(WZQueryClassNameKey), Value("WZMultiItemQuery"));
  d.emplace(Value(WZQueryStackPicksOnlyKey), Value(_stackPicksOnly));
  // Written for enabled filters only; initWithInfoDictionary does not read it back.
  if (_isEnabled) d.emplace(Value(WZQueryComponentsKey), Value(_type));
  return Value::dictionary(std::move(d));
}

Ref<WZSingleItemQuery> WZMultiItemQuery::defaultFlaggedQuery() {
  return WZSingleItemQuery::create(22, std::string(WZVersionIsFlagged), 5, Value(1), Value());
}

Ref<WZSingleItemQuery> WZMultiItemQuery::defaultGeneralQuery() {
  return WZSingleItemQuery::create(14, std::string(WZPropertyAnyProperty), 23, Value(), Value());
}

Ref<WZSingleItemQuery> WZMultiItemQuery::defaultColorLabelQuery() {
  return WZSingleItemQuery::create(20, std::string(WZPropertyColorLabel), 5, Value(), Value());
}

// Sets the fields directly and adds disabled criteria, so nothing is reported. The rating
// criterion comes first; upgradeFilter later inserts the other defaults from index 1, which leaves
// the first place alone.
void WZMultiItemQuery::_buildDefaultAlbumQuery() {
  _isEnabled = true;
  _type = 1;
  addSubquery(WZSingleItemQuery::create(5, std::string(WZPropertyMainRating), 8, Value(0), Value()));
  addSubquery(defaultFlaggedQuery());
  addSubquery(defaultColorLabelQuery());
  addSubquery(defaultGeneralQuery());
  // Type 4 does not build defaults in the constructor, so this nested filter starts empty and the
  // construction does not recurse.
  addSubquery(platform::makeRef<WZMultiItemQuery>(4));
}

void WZMultiItemQuery::upgradeFilter() {
  // Only a disabled criterion is dropped; an enabled one still affects the result and stays. For
  // each type just the first subquery is looked at.
  for (int32_t type : {3, 2}) {
    Ref<WZQuery> q = subqueryWithType(type);
    if (q && !q->isEnabled()) removeSubquery(q);
  }
  Ref<WZQuery> general = subqueryWithType(14);
  if (!general) general = subqueryWithType(15);
  if (general) {
    // Removed before it is inserted, so index 1 counts in the list without it: [general, rating]
    // becomes [rating], then [rating, general]. The local reference keeps the query alive in
    // between.
    removeSubquery(general);
    addSubqueryAtIndex(general, 1);
  } else {
    addSubqueryAtIndex(defaultGeneralQuery(), 1);
  }
  // Each insertion at index 1 pushes the earlier ones back, hence the reverse order: [rating,
  // general] becomes [rating, color label, general], then [rating, flagged, color label, general].
  // A criterion that already exists stays where it is.
  if (!subqueryWithType(20)) addSubqueryAtIndex(defaultColorLabelQuery(), 1);
  if (!subqueryWithType(22)) addSubqueryAtIndex(defaultFlaggedQuery(), 1);
}

Ref<WZQuery> WZMultiItemQuery::copy() const {
  auto c = platform::makeRef<WZMultiItemQuery>(_type);
  // The constructor fills a type 1 filter with the default criteria; they must go before the
  // source's subqueries are added, or the copy would hold both sets.
  c->setSubqueries({});
  c->setMatchType(_matchType);
  c->setStackPicksOnly(_stackPicksOnly);
  for (const Ref<WZQuery>& q : *_subqueries) c->addSubquery(q->copy());
  c->setIsEnabled(_isEnabled);
  // Must come last: the setters and addSubquery above may report changes, and each report raises
  // the copy's own number.
  c->setSequenceNumber(_sequenceNumber);
  return c;
}

// ===== Properties ==========================================================================

void WZMultiItemQuery::setIsEnabled(bool enabled) {
  if (_isEnabled == enabled) return;
  _isEnabled = enabled;
  notify(WZIsEnabledKey);
}

void WZMultiItemQuery::setMatchType(int32_t matchType) {
  if (_matchType == matchType) return;
  _matchType = matchType;
  notify("matchType");
}

void WZMultiItemQuery::setType(int32_t type) {
  // Changes the code only. Setting type 1 here does not build the default criteria as the
  // constructor does.
  _type = type;
  notify("type");
}

void WZMultiItemQuery::setStackPicksOnly(bool yes) {
  if (_stackPicksOnly != yes) {
    _stackPicksOnly = yes;
    notify("stackPicksOnly");
  }
  // Dropped even when the value is unchanged, since an explicit setting replaces the legacy one.
  // Observers told above can still read the old flag.
  _preConversionIgnoreStackGroupings = Value();
}

std::string WZMultiItemQuery::conjunction() const {
  for (const MatchTypeText& m : kMatchTypes)
    if (m.code == _matchType) return m.text;
  // An unknown code reads as "AnyCriteria", so passing this text back to setConjunction turns such
  // a code into 0.
  return WZQueryConjunctionAny;
}

void WZMultiItemQuery::setConjunction(const std::string& text) {
  int32_t code = 0;
  for (const MatchTypeText& m : kMatchTypes)
    if (text == m.text) code = m.code;
  setMatchType(code);
}

// ===== Subqueries ==========================================================================

bool WZMultiItemQuery::allowsSubqueries() const { return _matchType != 48 && _matchType != 49; }

WZMultiItemQuery::Subqueries WZMultiItemQuery::subqueries() const { return *_subqueries->snapshot(); }

void WZMultiItemQuery::insertObserved(const Ref<WZQuery>& query, uint64_t index) {
  // Observed before it joins the list, so no change of a listed subquery goes unreported.
  query->addChangeObserver(this);
  size_t count = _subqueries->count();
  // Clamps the index: 7 in a list of three appends, and so does the UINT64_MAX that addSubquery
  // passes.
  if (index >= count)
    _subqueries->addObject(query);
  else
    _subqueries->insertObjectAtIndex(query, static_cast<size_t>(index));
  // Adding a disabled subquery leaves the cached select and the sequence number as they are.
  if (query->isEnabled()) notify("subqueries");
}

void WZMultiItemQuery::addSubquery(const Ref<WZQuery>& query) {
  if (query) insertObserved(query, UINT64_MAX);
}

void WZMultiItemQuery::addSubqueryAtIndex(const Ref<WZQuery>& query, uint64_t index) {
  if (query) insertObserved(query, index);
}

void WZMultiItemQuery::removeSubquery(const Ref<WZQuery>& query) {
  if (!query) return;
  query->removeChangeObserver(this);
  _subqueries->removeObject(query);
  notify("subqueries");
}

void WZMultiItemQuery::setSubqueries(const Subqueries& queries) {
  // The old subqueries may outlive their place in this list, so they must stop reporting here
  // before the list lets them go.
  for (const Ref<WZQuery>& q : *_subqueries) q->removeChangeObserver(this);
  _subqueries->removeAllObjects();
  bool anyEnabled = false;
  for (const Ref<WZQuery>& q : queries) {
    if (!q) continue;
    q->addChangeObserver(this);
    // Added directly rather than through insertObserved, so replacing the whole list gives at most
    // one report instead of one for each enabled subquery.
    _subqueries->addObject(q);
    anyEnabled = anyEnabled || q->isEnabled();
  }
  if (anyEnabled) notify("subqueries");
}

WZMultiItemQuery::Subqueries WZMultiItemQuery::subqueriesWithType(int32_t type) const {
  Subqueries found;
  for (const Ref<WZQuery>& q : *_subqueries)
    if (q->type() == type) found.push_back(q);
  return found;
}

Ref<WZQuery> WZMultiItemQuery::subqueryWithType(int32_t type) const {
  // With several subqueries of one type the first in list order wins; subqueriesWithType returns
  // them all.
  for (const Ref<WZQuery>& q : *_subqueries)
    if (q->type() == type) return q;
  return nullptr;
}

WZMultiItemQuery::Subqueries WZMultiItemQuery::enabledSubqueries() const {
  Subqueries found;
  for (const Ref<WZQuery>& q : *_subqueries)
    if (q->isEnabled()) found.push_back(q);
  return found;
}

bool WZMultiItemQuery::hasEnabledSubqueries() const {
  // The snapshot gives both iterators the same unchanging array, even if another thread edits the
  // list meanwhile.
  auto items = _subqueries->snapshot();
  return std::any_of(items->begin(), items->end(), [](const Ref<WZQuery>& q) { return q->isEnabled(); });
}

bool WZMultiItemQuery::hasEnabledPredicates() const {
  if (!_isEnabled) return false;
  // Match types 48 and 49 allow no subqueries, so the test below would wrongly call such a keyword
  // filter empty.
  if (_type == 4 && (_matchType == 48 || _matchType == 49)) return true;
  return hasEnabledSubqueries();
}

bool WZMultiItemQuery::hasEnabledAlbumCriteria() const {
  if (!_isEnabled) return false;
  auto items = _subqueries->snapshot();
  // The call is virtual, so a nested filter of type 13 applies the same test to its own
  // subqueries, including its own enabled flag.
  return std::any_of(items->begin(), items->end(),
                     [](const Ref<WZQuery>& q) { return q->type() == 13 && q->hasEnabledAlbumCriteria(); });
}

bool WZMultiItemQuery::affectedByKeyPathChangePreviousMainRatingCurrentMainRating(const std::string&, int64_t,
                                                                                  int64_t) const {
  return false;
}

void WZMultiItemQuery::remapFaceKeys(const Value& faceKeys) {
  for (const Ref<WZQuery>& q : *_subqueries) q->remapFaceKeys(faceKeys);
}

// ===== The compiled select =================================================================

Ref<WZSelect> WZMultiItemQuery::selectForQuery(WZDatabase* database) {
  // Databases are compared by pointer, so nil and an explicit pointer to the default database
  // count as different and cause a new translation.
  if (_select && !_selectIsStale && _selectDatabase == database) return _select;
  _select = WZSelect::selectFromFilter(this, database);
  _selectDatabase = database;
  _selectIsStale = false;
  return _select;
}

// ===== Observers ===========================================================================

void WZMultiItemQuery::addChangeObserver(WZQueryChangeObserver* observer) {
  if (!observer) return;
  if (!_observers) _observers.emplace();
  // Registering an observer twice has no effect, so it is told once per change and a single
  // removal is enough.
  if (std::find(_observers->begin(), _observers->end(), observer) == _observers->end()) _observers->push_back(observer);
}

void WZMultiItemQuery::removeChangeObserver(WZQueryChangeObserver* observer) {
  if (!observer || !_observers) return;
  auto it = std::find(_observers->begin(), _observers->end(), observer);
  if (it != _observers->end()) _observers->erase(it);
}

void WZMultiItemQuery::addChangeObservers(const std::vector<WZQueryChangeObserver*>& observers) {
  for (WZQueryChangeObserver* o : observers) addChangeObserver(o);
}

std::optional<std::vector<WZQueryChangeObserver*>> WZMultiItemQuery::allChangeObservers() const {
  // A list emptied by removals gives the same answer as one that was never created.
  if (!_observers || _observers->empty()) return std::nullopt;
  return _observers;
}

void WZMultiItemQuery::removeAllChangeObservers() {
  if (_observers) _observers->clear();
}

void WZMultiItemQuery::observeChangeToObjectForKeyPath(WZQuery*, const std::optional<std::string>& keyPath) {
  // Counting and marking come before the observers are told, so one that calls selectForQuery in
  // response gets a new translation. Both happen without observers too.
  ++_sequenceNumber;
  _selectIsStale = true;
  if (!_observers) return;
  // A copy: an observer may remove itself while it is told.
  std::vector<WZQueryChangeObserver*> observers = *_observers;
  // Passes this filter as the object, not the subquery that changed, so each level up sees its
  // direct child as the source while the key path stays the original one.
  for (WZQueryChangeObserver* o : observers) o->observeChangeToObjectForKeyPath(this, keyPath);
}

// ===== Diagnostics =========================================================================

std::string WZMultiItemQuery::descriptionForEnabledOnly(bool enabledOnly) const {
  std::string out = platform::TextFormat::format("WZMultiItemQuery <%@>:\n", {Value(wzAddressText(this))});
  out += platform::TextFormat::format(
      "  isEnabled: %@  matchType: %d  stackPicksOnly: %@  QueryItemType: %d\n",
      {Value(wzYesNo(_isEnabled)), Value(_matchType), Value(wzYesNo(_stackPicksOnly)), Value(_type)});
  // A single snapshot serves both the count and the loop, so the two agree.
  Subqueries items = *_subqueries->snapshot();
  if (!items.empty()) {
    // Counts all subqueries, also those left out below: five disabled ones give "Subqueries (5):"
    // with nothing listed under it when only enabled ones are wanted.
    out += platform::TextFormat::format("Subqueries (%lu):\n", {Value(static_cast<uint64_t>(items.size()))});
    // A nested filter is described through description(), which shows enabled subqueries only, so
    // passing false lists disabled ones at this level but not deeper.
    for (const Ref<WZQuery>& q : items)
      if (!enabledOnly || q->isEnabled()) out += q->description();
  } else {
    out += "No Subqueries.\n";
  }
  out += "----\n";
  return out;
}

}  // namespace QZN
