#pragma once
// WZUniqueStringEntity: the table "WZUniqueString" of the properties file, the interned texts
// of the text-valued searchable properties; a property row refers to its text by "stringId",
// the model id of the text's row. It makes no records. The library database registers it
// under its own class.
//
// Two caches, string by id and id by string, always hold the same pairs; they have no size
// limit and no eviction (5000 is their initial capacity) and are emptied by
// uncacheAllStrings. Readers batch-load the ids they need with one query, then read from
// the cache. A new text is inserted with a fresh id and its id entered in the character
// index of each of its bytes; on a read-only database nothing new is cached, inserted or
// indexed.
//
// Threading: one mutex guards both caches, taken once per lookup or pair (a batch load
// takes it per row, so two loads of the same ids may run at once and the first pair cached
// wins). Queries and writes run outside it.
//
//   strings->cacheStringsForStringIds(ids.get());
//   Value caption = strings->stringForStringId(Value(int64_t{7}));   // a text or nil

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "library/entities/WZTableEntity.h"
#include "platform/Value.h"
#include "store/VxRidList.h"

namespace QZN {

inline constexpr const char* WZUniqueStringTableName = "WZUniqueString";

// Ids are integer numbers, texts are text values; nil stands for none.
class WZUniqueStringEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZUniqueStringEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                       JVMB_QUILLA::VxDatabase* database);
  ~WZUniqueStringEntity() override;

  // ===== The caches =======================================================================

  // The cached id of the text, or nil.
  Value cachedStringIdForString(const Value& string);
  // The cached text of the id, or nil.
  Value cachedStringForId(const Value& stringId);
  // Enters the pair and answers the id given; a text already cached keeps its id, which is
  // answered (the id given is cached for nothing). A nil or empty text, or a nil id,
  // answers the id and caches nothing.
  Value cacheStringById(const Value& string, const Value& stringId);
  // Removes the pair when the text and the id are both given.
  void uncacheStringById(const Value& string, const Value& stringId);
  // Uncaches the pair of each id whose text is cached.
  void uncacheStringsForIds(const JVMB_QUILLA::VxRidList* ids);
  void uncacheAllStrings();

  // ===== Lookups ==========================================================================

  // The id of the text: cached, else from the table (then cached); nil for a nil or empty
  // text and for a text the table lacks.
  Value stringIdForString(const Value& string);
  // The text of the id: cached, else from the table (then cached); nil when absent.
  Value stringForStringId(const Value& stringId);

  // ===== Adding texts =====================================================================

  // The id of the text: the cached one, else a new id with the row inserted and the text's
  // bytes indexed. Nil for a nil or empty text and, for a text not cached, on a read-only
  // database (nothing cached or written). Should another thread cache the text meanwhile,
  // its id is answered and nothing is inserted.
  Value initialStringProperty(const Value& string);
  // As initialStringProperty, but a text not cached is looked up in the table first.
  Value addStringProperty(const Value& string);
  // initialStringProperty for every text of the collection (an array or set), after one
  // batch load of the texts already stored.
  void addStringProperties(const Value& strings);
  // Enters the id in the character index of every byte of the text that counts.
  void addCharIndexForString(const Value& string, const Value& stringId);
  // Deletes the rows of the ids, uncaches them and removes them from every character
  // index; nothing for nil or an empty list.
  void deleteStringsForIds(const JVMB_QUILLA::VxRidList* ids);
  // The insert of a new row, "insert into WZUniqueString (modelId,stringProperty)
  // values(?,?)" (arguments id and text), made once.
  Ref<JVMB_QUILLA::VxKPreparedSql> createStringSql();

  // ===== Batch loads ======================================================================

  // Loads into the caches, with one query, the texts of the collection (an array or set)
  // that have no cached id / the ids of the list that have no cached text. Nothing runs
  // when all are cached. A failure mid-way keeps the pairs cached so far and is logged.
  void cacheStringsForStrings(const Value& strings);
  void cacheStringsForStringIds(const JVMB_QUILLA::VxRidList* ids);

 private:
  // Steps 4 to 6 of adding a text the caches lack: a fresh id entered (or the id another
  // thread cached meanwhile answered), the row inserted, the bytes indexed.
  Value insertNewString(const std::string& string);
  // YES when rows may be written.
  bool writable() const;
  // Runs the select of `where` with the one list argument and caches every pair it reads.
  void cachePairsForListWhere(const char* selector, const std::string& where, const Value& list);

  std::mutex _cacheLock;
  std::unordered_map<uint64_t, Value> _stringsById;     // guarded by _cacheLock
  std::unordered_map<std::string, Value> _idsByString;  // guarded by _cacheLock
};

}  // namespace QZN
