#pragma once
// WZQuery: what every node of a stored smart-album query answers, whether it is a filter
// (WZMultiItemQuery, an ordered list of subqueries) or one criterion (WZSingleItemQuery).
// Code that walks a query tree uses only these members, so a subquery may be of either
// class. WZQueryChangeObserver is what a node tells about its changes: a filter observes
// its subqueries, and an album observes its top filter.
//
//   platform::Ref<WZQuery> q = WZQuery::queryFromInfoDictionary(entry);   // nil for an unknown class
//   if (q && q->isEnabled()) filter->addSubquery(q);
//
// Thread safety: a query tree is read, changed and evaluated on one thread at a time (the
// load thread); only the members that say so may be called concurrently.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/Class.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace QZN {

class WZQuery;

// The receiver of a query's change notifications. Observers are never owned by the query
// they watch: each removes itself (removeChangeObserver) before it goes away.
class WZQueryChangeObserver {
 public:
  virtual ~WZQueryChangeObserver() = default;
  // `object` changed at `keyPath` (nil when a criterion reports a change of its own).
  virtual void observeChangeToObjectForKeyPath(WZQuery* object, const std::optional<std::string>& keyPath) = 0;
};

// The stored dictionary's keys shared by filters and criteria.
inline constexpr const char* WZQueryEnabledKey = "queryIsEnabled";
inline constexpr const char* WZQueryTypeKey = "queryType";
inline constexpr const char* WZQueryClassNameKey = "queryClassName";
// The key path a change of the enabled flag is reported under.
inline constexpr const char* WZIsEnabledKey = "isEnabled";

class WZQuery : public platform::Object, public WZQueryChangeObserver {
  QUILLAN_CLASS
 public:
  // The prefix a stored class name is given to find the class ("WZSingleItemQuery" names
  // the class registered as "QZN_WZSingleItemQuery").
  static constexpr const char* kBuiltClassPrefix = "QZN_";

  ~WZQuery() override;

  // --- Reading and writing the stored form.

  // A new query of the class `entry`'s "queryClassName" names, read from `entry`; nil when
  // the entry is no dictionary, has no class name, names no subclass of WZQuery, or the
  // class's reader refuses it.
  static platform::Ref<WZQuery> queryFromInfoDictionary(const platform::Value& entry);
  // The stored dictionary of this node and all below it; nil when the node is not stored.
  virtual platform::Value infoDictionary() const = 0;
  // A deep copy; observers are not copied.
  virtual platform::Ref<WZQuery> copy() const = 0;

  // --- Flags.

  virtual bool isEnabled() const = 0;
  virtual void setIsEnabled(bool enabled) = 0;
  virtual int64_t type() const = 0;
  virtual void setType(int32_t type) = 0;
  // YES when an enabled criterion at or below this node tests album names or album ids.
  virtual bool hasEnabledAlbumCriteria() const = 0;
  // Whether a change of `keyPath` between the two ratings changes the answer; always NO.
  virtual bool affectedByKeyPathChangePreviousMainRatingCurrentMainRating(const std::string& keyPath,
                                                                          int64_t previousMainRating,
                                                                          int64_t currentMainRating) const = 0;
  // Replaces face keys by person names through `faceKeys` (face key to face key).
  virtual void remapFaceKeys(const platform::Value& faceKeys) = 0;

  // --- Change observation.

  virtual void addChangeObserver(WZQueryChangeObserver* observer) = 0;
  virtual void removeChangeObserver(WZQueryChangeObserver* observer) = 0;

  // The multi-line description of the node and (for a filter) its subqueries.
  std::string description() const override = 0;

 protected:
  WZQuery() = default;
  // The reader a subclass answers for queryFromInfoDictionary: fills a blank instance made
  // by the class's factory from `dictionary`; NO when it refuses it.
  virtual bool initWithInfoDictionary(const platform::Value& dictionary) = 0;
};

// "Yes" or "No", as the descriptions write flags.
inline const char* wzYesNo(bool yes) { return yes ? "Yes" : "No"; }

// The address of `object` as "%p" writes it.
inline std::string wzAddressText(const void* object) {
  char address[32];
  std::snprintf(address, sizeof address, "%p", object);
  return address;
}

}  // namespace QZN
