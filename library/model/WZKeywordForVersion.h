#pragma once
// WZKeywordForVersion: the key class of the keyword-for-version table (the keywords of each
// version). It has no members of its own and no instances: the table is read as columns,
// through the class functions below.
//
// Threading: the functions may run on any thread; one version's keyword ids go through the
// database's relationship cache, whose single reads and changes are safe from any thread.
//
//   Value ids = WZKeywordForVersion::keywordIdsForVersionIdFromDatabase(Value(7), db);

#include "library/entities/WZKeywordForVersionEntity.h"  // the table and column names
#include "library/model/WZModel.h"
#include "platform/Value.h"

namespace JVMB_QUILLA {
class VxRidList;
}

namespace QZN {

class WZKeyword;

class WZKeywordForVersion : public WZModel {
  QUILLAN_CLASS
 public:
  WZKeywordForVersion() = delete;

  // The keyword ids (a set) of one version: nil for a nil id; from the database's cache as a
  // copy of its set (empty for a version known to have none); else read once, cached
  // (nothing read marks the version as having none) and answered (nil when none).
  static platform::Value keywordIdsForVersionIdFromDatabase(const platform::Value& versionId, WZDatabase* database);
  // The number of keywords of one version, from the cache when it holds the version.
  static uint64_t countOfKeywordsForVersionIdFromDatabase(const platform::Value& versionId, WZDatabase* database);
  // The union of the keyword ids of many versions (an array, set or id list): nil for none
  // and for a nil database; versions the cache does not know are read in one statement
  // (and not cached).
  static platform::Value keywordIdsForVersionIdsFromDatabase(const platform::Value& versionIds, WZDatabase* database);
  // Version id to the set of its keyword ids, for the versions that have any; nil for none.
  static platform::Value dictionaryOfKeywordIdsForVersionIdsFromDatabase(const platform::Value& versionIds,
                                                                         WZDatabase* database);
  // Version id to the set of its keyword records; nil for none and when no version has one.
  static platform::Value keywordsForVersionIdsFromDatabase(const platform::Value& versionIds, WZDatabase* database);
  // The ids of the versions carrying the keyword (an id list; empty when none); nil for a nil id.
  static platform::Ref<JVMB_QUILLA::VxRidList> versionIdsForKeywordIdFromDatabase(const platform::Value& keywordId,
                                                                                  WZDatabase* database);
  // The version records carrying the keyword; nil for a nil keyword.
  static std::optional<JVMB_QUILLA::VxModelSet> versionsForKeyword(const WZKeyword* keyword);
  // The number of versions carrying the keyword (a number).
  static platform::Value countOfVersionsForKeywordIdFromDatabase(const platform::Value& keywordId,
                                                                 WZDatabase* database);
  // The initializers make nothing.
  static platform::Ref<WZKeywordForVersion> create() { return nullptr; }
  static platform::Ref<WZKeywordForVersion> createWithUuidInDatabase(const platform::Value&, WZDatabase*) {
    return nullptr;
  }
};

}  // namespace QZN
