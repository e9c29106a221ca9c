// The interned property texts: the table, its two caches and the character index of new texts.
#include "library/entities/WZUniqueStringEntity.h"

#include <exception>

#include "library/database/WZDatabase.h"
#include "library/entities/WZCharIndexEntity.h"
#include "library/model/WZCharIndex.h"
#include "library/model/WZPropertyKeys.h"
#include "platform/Log.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "store/VxModel.h"
#include "store/VxRidIter.h"

namespace QZN {

using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kVarchar;
using JVMB_QUILLA::VxKPreparedSql;
using JVMB_QUILLA::VxKResultSet;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxRidList;
using platform::Ref;
using platform::Value;

namespace {

constexpr size_t kInitialCacheCapacity = 5000;

// The static is built on the first call, and only once even when several threads arrive together.
// Its null record maker means that no row of this table becomes a record, and the empty second
// part means that no row-id-index table is attached.
const WZTableEntity::Table& uniqueStringTable() {
  static const WZTableEntity::Table table{nullptr,
                                          {},
                                          {
                                              {JVMB_QUILLA::VxModelId, kIntegerPrimaryKey},
                                              {WZPropertyStringValue, kVarchar, kCreateIndex},
                                          }};
  return table;
}

// A usable text: a non-empty text value.
const std::string* textOf(const Value& string) {
  // The result is a pointer and not a copy, so use it only while the value passed in is alive.
  const std::string* text = string.textIf();
  return text && !text->empty() ? text : nullptr;
}

// A usable id: a number.
bool isId(const Value& stringId) { return stringId.isNumber(); }

// The members of an array or a set.
template <class F>
void forEachMember(const Value& collection, F&& visit) {
  // An array may hand over the same member twice and a set does not; a value that is neither, nil
  // included, visits nothing.
  if (const platform::ValueArray* array = collection.arrayIf()) {
    for (const Value& member : *array) visit(member);
  } else if (const platform::ValueSet* set = collection.setIf()) {
    for (const Value& member : *set) visit(member);
  }
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZUniqueStringEntity, WZTableEntity, nullptr, nullptr)

WZUniqueStringEntity::WZUniqueStringEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                                           JVMB_QUILLA::VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, uniqueStringTable()) {
  setCanCreateModels(false);
  // Room for the first 5000 pairs is made at once, so the maps need no rehash until they outgrow
  // it.
  _stringsById.reserve(kInitialCacheCapacity);
  _idsByString.reserve(kInitialCacheCapacity);
}

WZUniqueStringEntity::~WZUniqueStringEntity() = default;

// ----- the caches -----------------------------------------------------------------------

Value WZUniqueStringEntity::cachedStringIdForString(const Value& string) {
  // An empty text passes this test but is never found, because cacheStringById refuses to enter
  // one.
  const std::string* text = string.textIf();
  if (!text) return Value();
  std::lock_guard<std::mutex> g(_cacheLock);
  auto it = _idsByString.find(*text);
  // The value is copied out while the mutex is still held, so the caller keeps no reference into
  // the map.
  return it == _idsByString.end() ? Value() : it->second;
}

Value WZUniqueStringEntity::cachedStringForId(const Value& stringId) {
  if (!isId(stringId)) return Value();
  std::lock_guard<std::mutex> g(_cacheLock);
  // The key is the unsigned 64-bit reading of the id; every access to this map must use the same
  // reading to meet the same entry.
  auto it = _stringsById.find(stringId.unsignedLongLongValue());
  return it == _stringsById.end() ? Value() : it->second;
}

// The answer tells the caller which id stands for the text. With "a" cached as 7, entering "a"
// with 9 answers 7 and changes neither map; entering a new text "b" with 9 answers 9.
Value WZUniqueStringEntity::cacheStringById(const Value& string, const Value& stringId) {
  const std::string* text = textOf(string);
  if (!text || !isId(stringId)) return stringId;
  std::lock_guard<std::mutex> g(_cacheLock);
  auto [it, inserted] = _idsByString.try_emplace(*text, stringId);
  if (!inserted) return it->second;
  // An id cached with another text gives that pair up, so both caches keep the same pairs.
  Value& cachedText = _stringsById[stringId.unsignedLongLongValue()];
  // If id 7 held "a" and now comes with "b", "b" already leads to 7, so "a" is erased here and 7
  // is then set to "b". For an id seen for the first time the entry was just created as nil, and
  // nothing is erased.
  if (const std::string* old = cachedText.textIf()) _idsByString.erase(*old);
  cachedText = string;
  return stringId;
}

// The two maps are erased by separate keys without checking that they belong together, so pass a
// matching pair; otherwise each map would keep an entry that the other lacks.
void WZUniqueStringEntity::uncacheStringById(const Value& string, const Value& stringId) {
  const std::string* text = string.textIf();
  if (!text || !isId(stringId)) return;
  std::lock_guard<std::mutex> g(_cacheLock);
  _stringsById.erase(stringId.unsignedLongLongValue());
  _idsByString.erase(*text);
}

void WZUniqueStringEntity::uncacheStringsForIds(const VxRidList* ids) {
  if (!ids || ids->isEmpty()) return;
  JVMB_QUILLA::VxRidIter walk(ids->copy());
  uint64_t id = 0;
  while (walk.nextRid(&id)) {
    Value idNumber(id);
    // Both calls take _cacheLock themselves, and std::mutex is not recursive, so this loop must
    // not hold it. An id without a cached text yields nil, which uncacheStringById turns away.
    uncacheStringById(cachedStringForId(idNumber), idNumber);
  }
}

void WZUniqueStringEntity::uncacheAllStrings() {
  // Both maps are emptied under one hold of the lock, so no reader finds one cleared and the other
  // still full.
  std::lock_guard<std::mutex> g(_cacheLock);
  _stringsById.clear();
  _idsByString.clear();
}

// ----- lookups --------------------------------------------------------------------------

Value WZUniqueStringEntity::stringIdForString(const Value& string) {
  if (!textOf(string)) return Value();
  if (Value cached = cachedStringIdForString(string)) return cached;
  Value ids = modelIdsWhere(std::string(WZPropertyStringValue) + "=?", string);
  const platform::ValueSet* found = ids.setIf();
  if (!found || found->empty()) return Value();
  // Of several rows of one text, the lowest id (a set has no order of its own).
  Value lowest;
  // The first id is taken because lowest is still nil, and after that only smaller ones replace
  // it: 9, 5 and 12 give 5 in whatever order they come.
  for (const Value& id : *found)
    if (lowest.isNil() || id.compare(lowest) < 0) lowest = id;
  // Another thread may have cached the text since the check at the top; its id is then answered
  // instead of the one found here.
  return cacheStringById(string, lowest);
}

Value WZUniqueStringEntity::stringForStringId(const Value& stringId) {
  if (!isId(stringId)) return Value();
  if (Value cached = cachedStringForId(stringId)) return cached;
  Value strings = selectDistinctWhere(WZPropertyStringValue, std::string(JVMB_QUILLA::VxModelId) + "=?", stringId);
  const platform::ValueSet* found = strings.setIf();
  if (!found || found->empty()) return Value();
  Value string = *found->begin();  // one row per id
  if (!string.isText()) return Value();
  // The answer is ignored on purpose, since the text read is right either way. If rows 5 and 9
  // both hold "a" and 5 is cached, asking for 9 returns "a" but leaves 9 uncached, so the next
  // request for 9 queries again.
  cacheStringById(string, stringId);
  return string;
}

// ----- adding texts ---------------------------------------------------------------------

bool WZUniqueStringEntity::writable() const {
  Ref<JVMB_QUILLA::VxKDatabaseManager> connection = databaseMgr();
  JVMB_QUILLA::VxDatabase* db = database();
  return connection && !connection->readOnly() && db && !db->readOnly();
}

// Entering the pair in the cache comes before the insert and acts as the claim on the text. Of two
// threads adding "a" with ids 20 and 21, the first to cache wins, say 20; the other gets 20 back
// and writes no row.
Value WZUniqueStringEntity::insertNewString(const std::string& string) {
  Value text(string);
  Value stringId(nextModelId());
  Value cached = cacheStringById(text, stringId);
  if (cached != stringId) return cached;  // another thread interned it meanwhile
  // The arguments follow the column order of createStringSql, the id first and then the text.
  executeUpdateWithArgs(createStringSql(), Value::array({stringId, text}));
  addCharIndexForString(text, stringId);
  return stringId;
}

// The table is not asked here, so load the stored pairs first, as addStringProperties does; a text
// that is stored but not cached would get a second row.
Value WZUniqueStringEntity::initialStringProperty(const Value& string) {
  const std::string* text = textOf(string);
  if (!text) return Value();
  if (Value cached = cachedStringIdForString(string)) return cached;
  if (!writable()) return Value();
  return insertNewString(*text);
}

Value WZUniqueStringEntity::addStringProperty(const Value& string) {
  const std::string* text = textOf(string);
  if (!text) return Value();
  // This comes before the check for writing, so a text already stored is answered on a read-only
  // database too.
  if (Value stored = stringIdForString(string)) return stored;
  // A read-only database stores nothing, so it has no id to answer.
  if (!writable()) return Value();
  return insertNewString(*text);
}

void WZUniqueStringEntity::addStringProperties(const Value& strings) {
  // This must run before the loop, which looks only in the cache. For "a", "b" and "c" with "a"
  // stored, one query caches "a" and the loop inserts just the other two.
  cacheStringsForStrings(strings);
  forEachMember(strings, [this](const Value& string) { (void)initialStringProperty(string); });
}

void WZUniqueStringEntity::addCharIndexForString(const Value& string, const Value& stringId) {
  const std::string* text = textOf(string);
  if (!text || !isId(stringId)) return;
  auto* library = dynamic_cast<WZDatabase*>(database());
  std::optional<WZCharIndexSet> indexes = WZCharIndex::charIndexesForStringForDatabase(*text, library);
  if (!indexes) return;
  for (const Ref<WZCharIndex>& index : *indexes) index->addStringId(stringId.unsignedLongLongValue());
}

void WZUniqueStringEntity::deleteStringsForIds(const VxRidList* ids) {
  if (!ids || ids->isEmpty()) return;
  Ref<VxRidList> list = ids->copy();
  (void)deleteModelsWhere(std::string(JVMB_QUILLA::VxModelId) + " in (#?)", list);
  // Uncaching follows the delete: done earlier, a lookup in between could read a row still present
  // and cache it again.
  uncacheStringsForIds(list.get());
  auto* library = dynamic_cast<WZDatabase*>(database());
  Ref<WZCharIndexEntity> charIndex =
      library ? platform::refCast<WZCharIndexEntity>(library->entityForClass(WZCharIndex::staticClass())) : nullptr;
  // Without a character index entity the rows and cached pairs are already gone, and only the
  // index step is skipped.
  if (!charIndex) return;
  // Every record of the table, and those made since for bytes the table lacked.
  WZCharIndexSet indexes;
  if (std::optional<JVMB_QUILLA::VxModelSet> rows = charIndex->modelsWhere("")) {
    for (const Ref<VxModel>& model : *rows)
      if (auto index = platform::refCast<WZCharIndex>(model)) indexes.insert(std::move(index));
  }
  for (const Ref<VxModel>& model : charIndex->allCachedModels())
    if (auto index = platform::refCast<WZCharIndex>(model)) indexes.insert(std::move(index));
  // The texts are not read before their rows go, so the bytes they held are unknown here and each
  // index gathered is told to drop the ids.
  for (const Ref<WZCharIndex>& index : indexes) index->removeStringIds(list.get());
}

Ref<VxKPreparedSql> WZUniqueStringEntity::createStringSql() {
  // The insert of new rows writes exactly the two columns, so the entity's own serves: it is
  // prepared outside the spin lock and the first statement made is kept.
  return persistModelSql();
}

// ----- batch loads ----------------------------------------------------------------------

void WZUniqueStringEntity::cacheStringsForStrings(const Value& strings) {
  // Collecting into a set asks for a repeated text once.
  platform::ValueSet missing;
  forEachMember(strings, [&](const Value& string) {
    if (textOf(string) && !cachedStringIdForString(string)) missing.insert(string);
  });
  if (missing.empty()) return;
  cachePairsForListWhere("cacheStringsForStrings:", std::string(WZPropertyStringValue) + " in (#?)",
                         Value::set(std::move(missing)));
}

void WZUniqueStringEntity::cacheStringsForStringIds(const VxRidList* ids) {
  if (!ids) return;
  auto missing = platform::makeRef<VxRidList>();
  JVMB_QUILLA::VxRidIter walk(ids->copy());
  uint64_t id = 0;
  while (walk.nextRid(&id))
    if (!cachedStringForId(Value(id))) missing->setRid(id);
  if (missing->isEmpty()) return;
  cachePairsForListWhere("cacheStringsForStringIds:", std::string(JVMB_QUILLA::VxModelId) + " in (#?)", Value(missing));
}

void WZUniqueStringEntity::cachePairsForListWhere(const char* selector, const std::string& where, const Value& list) {
  Ref<VxKPreparedSql> select = sqlForSelectWhere(where);  // "modelId" and "stringProperty"
  if (!select) return;
  waitForOutstandingWrites();
  Ref<VxKResultSet> rows;
  try {
    // The list is wrapped in an array of one, so it fills the single placeholder as a whole.
    rows = select->queryWithArgs(Value::array({list}));
    while (rows && rows->next()) {
      std::optional<std::string> text = rows->stringForColumnIndex(1);
      // A NULL text or id arrives as nil and is ignored by cacheStringById.
      cacheStringById(text ? Value(std::move(*text)) : Value(), rows->intNumberForColumnIndex(0));
    }
  } catch (const std::exception& e) {
    platform::consoleLog(std::string("Caught exception in ") + selector + ": " + e.what());
  } catch (...) {
    platform::consoleLog(std::string("Caught exception in ") + selector + ": unknown exception");
  }
  // The result set is declared outside the try so that it is closed here after a failure as well.
  if (rows) rows->close();
}

}  // namespace QZN
