/*
 * Reads the rows of one query run: it steps the engine statement, converts columns of the current
 * row, and carries the connection lock that the query took until the run is closed. The query
 * builds the set with the lock already held, next() moves to a row, and the getters then read that
 * row through the statement's engine handle. Getters by name resolve to an index through a map
 * built on first use and go on to the getters by index. After close() the statement is gone, so
 * next() answers false and the getters answer their empty values. Stepping and closing belong to
 * the thread that ran the query.
 */
#include "sql/VxKResultSet.h"

#include <sqlite3.h>

#include <cassert>

#include "platform/Text.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKPreparedSql.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxKResultSet, platform::Object, nullptr, nullptr)

// Creation and accessors

VxKResultSet::VxKResultSet(Ref<VxKPreparedSql> sql, VxKCanceler* canceler)
    : _preparedSql(std::move(sql)), _canceler(canceler), _owner(std::this_thread::get_id()) {
  // Keeps its own reference to the connection, because close() drops the statement first and still
  // needs the connection to unlock it.
  if (_preparedSql) _db = _preparedSql->databaseManager();
  if (_db) {
    assert(_db->databaseLockHeldByCurrentThread() && "a result set takes over the connection lock");
    // No lock is taken here: the hold comes from lockDatabase() in queryWithArgsCanceler(), which
    // returns without unlocking. The flag makes close() give back exactly that one hold.
    _holdsLock = true;
  }
}

Ref<VxKResultSet> VxKResultSet::resultSetWithPreparedSqlCanceler(Ref<VxKPreparedSql> sql, VxKCanceler* canceler) {
  return Ref<VxKResultSet>(new VxKResultSet(std::move(sql), canceler));
}

Ref<VxKResultSet> VxKResultSet::resultSetWithPreparedSql(Ref<VxKPreparedSql> sql) {
  return resultSetWithPreparedSqlCanceler(std::move(sql), nullptr);
}

// A set dropped without close() still ends the run and frees the lock, so the last reference must
// also go away on the query's thread.
VxKResultSet::~VxKResultSet() { close(); }

void VxKResultSet::setPreparedSql(Ref<VxKPreparedSql> sql) { _preparedSql = std::move(sql); }

void VxKResultSet::setCanceler(Ref<VxKCanceler> canceler) { _canceler = std::move(canceler); }

std::string VxKResultSet::query() const { return _preparedSql ? _preparedSql->sql() : std::string(); }

std::string VxKResultSet::description() const { return getClass()->name() + ": " + query(); }

bool VxKResultSet::canceled() const { return _canceler && _canceler->canceled(); }

// Column names

void VxKResultSet::setupColumnNames() {
  // Set before the statement is looked at, so a set without one keeps an empty map and does not
  // try again at each lookup.
  _columnMapBuilt = true;
  sqlite3_stmt* st = _preparedSql ? _preparedSql->statement() : nullptr;
  if (!st) return;
  int n = sqlite3_column_count(st);
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(st, i);
    if (!name) continue;
    // Later columns win where two share a key.
    _columnNameToIndexMap[name] = i;
    // Each column is stored as spelled and in lower case. With columns "Id" (0) and "ID" (1), the
    // map holds "Id"=0, "ID"=1 and "id"=1.
    _columnNameToIndexMap[platform::Text::lowercase(name)] = i;
  }
}

const std::unordered_map<std::string, int64_t>& VxKResultSet::columnNameToIndexMap() {
  if (!_columnMapBuilt) setupColumnNames();
  return _columnNameToIndexMap;
}

int64_t VxKResultSet::columnIndexForName(const std::string& name) {
  const auto& map = columnNameToIndexMap();
  auto it = map.find(name);
  // The exact spelling goes first, so columns that differ only in case stay reachable. In the
  // "Id", "ID" example, "Id" gives 0, while "iD" falls back to "id" and gives 1.
  if (it == map.end()) it = map.find(platform::Text::lowercase(name));
  return it == map.end() ? -1 : it->second;
}

// Stepping

bool VxKResultSet::next() {
  assert(std::this_thread::get_id() == _owner && "a result set stays on the thread of its query");
  // Cancellation is looked at once per call, before the step. It ends the loop of the caller but
  // not the run: the lock stays held until close().
  if (!_preparedSql || !_db || canceled()) return false;
  // The engine would restart a finished statement on a further step.
  if (_reachedEnd) return false;
  sqlite3_stmt* st = _preparedSql->statement();
  // A failed expansion or preparation leaves no handle. Marking the end first means the misuse is
  // counted once, however often next() is called afterwards.
  if (!st) {
    _reachedEnd = true;
    _db->incrementSqlErrorCount();
    _db->raiseIfThrowing("SQLITE_MISUSE", "SQLITE_MISUSE: rc:21 'no statement'");
    return false;
  }
  int rc;
  for (int64_t retries = 0;; ++retries) {
    rc = sqlite3_step(st);
    // Busy waits are bounded; SQLITE_LOCKED comes from this connection and never clears.
    if (rc != SQLITE_BUSY) break;
    // A limit of 3 allows four steps with three sleeps of 20 ms between them; the fourth busy
    // answer gives up.
    if (retries >= _db->busyRetryLimit()) {
      _reachedEnd = true;
      _db->incrementSqlErrorCount();
      _db->raiseIfThrowing("VxKDatabaseManager", "Database too busy.");
      return false;
    }
    VxKDatabaseManager::sleepMicros(20000);
  }
  if (rc == SQLITE_ROW) return true;
  // Anything but a row ends the set for good. This is recorded before the error is raised, so it
  // holds however raiseIfThrowing() ends.
  _reachedEnd = true;
  if (rc == SQLITE_DONE) return false;
  _db->incrementSqlErrorCount();
  if (rc == SQLITE_CORRUPT) _db->setIsCorrupt(true);
  // sqlite3_errmsg() describes the latest failure on the connection, so the text is fetched before
  // any other engine call, with the lock keeping other threads out.
  auto reason = [&](const char* name) {
    return std::string(name) + ": rc:" + std::to_string(rc) + " '" + sqlite3_errmsg(_db->db()) + "'";
  };
  switch (rc) {
    case SQLITE_ERROR:
      _db->raiseIfThrowing("SQLITE_ERROR", reason("SQLITE_ERROR"));
      break;
    case SQLITE_MISUSE:
      _db->raiseIfThrowing("SQLITE_MISUSE", reason("SQLITE_MISUSE"));
      break;
    case SQLITE_CORRUPT:
      _db->raiseIfThrowing("SQLITE_CORRUPT", reason("SQLITE_CORRUPT"));
      break;
    default:
      _db->raiseIfThrowing("sqlite unknown", "UNKNOWN ERROR");
      break;
  }
  return false;
}

void VxKResultSet::close() {
  // The null statement marks a closed set, which makes a second close(), or the destructor after a
  // close(), do nothing.
  if (!_preparedSql) return;
  assert(std::this_thread::get_id() == _owner && "a result set stays on the thread of its query");
  // A query started while this set was open has made its own set the active one; that entry must
  // survive this close.
  if (_db && _db->activeResultSet() == this) _db->setActiveResultSet(nullptr);
  _preparedSql->close();
  _preparedSql = nullptr;  // may finalize a fresh statement: still under the lock
  if (_holdsLock) {
    _holdsLock = false;
    _db->assertDatabaseLockHeld();  // the hold its query took
    _db->unlockDatabase();
  }
}

// Shared numbers

Value VxKResultSet::numberWithLongLong(int64_t value) { return Value(value); }

// Getters by index

namespace {

// The engine's value of column `index` of the current row: one engine call (one take of
// the engine's own mutex) per column; the readers below then read it with the engine's
// value getters, which take no lock. Safe because a result set keeps the connection lock
// until it is closed: no other thread uses the connection meanwhile. Null without a
// statement.
sqlite3_value* columnValue(const Ref<VxKPreparedSql>& sql, int64_t index) {
  sqlite3_stmt* st = sql ? sql->statement() : nullptr;
  return st ? sqlite3_column_value(st, static_cast<int>(index)) : nullptr;
}

bool isNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

}  // namespace

int64_t VxKResultSet::intForColumnIndex(int64_t index) const {
  sqlite3_value* v = columnValue(_preparedSql, index);
  // Yields only the low 32 bits of a larger integer, although the return type is wider;
  // longLongForColumnIndex() reads all 64.
  return v ? sqlite3_value_int(v) : 0;
}

int64_t VxKResultSet::longLongForColumnIndex(int64_t index) const {
  sqlite3_value* v = columnValue(_preparedSql, index);
  return v ? sqlite3_value_int64(v) : 0;
}

int64_t VxKResultSet::longForColumnIndex(int64_t index) const { return longLongForColumnIndex(index); }

double VxKResultSet::doubleForColumnIndex(int64_t index) const {
  sqlite3_value* v = columnValue(_preparedSql, index);
  return v ? sqlite3_value_double(v) : 0.0;
}

double VxKResultSet::timeIntervalForColumnIndex(int64_t index) const { return doubleForColumnIndex(index); }

bool VxKResultSet::boolForColumnIndex(int64_t index) const { return intForColumnIndex(index) != 0; }

std::optional<std::string> VxKResultSet::stringForColumnIndex(int64_t index) const {
  sqlite3_value* v = columnValue(_preparedSql, index);
  const unsigned char* text = v ? sqlite3_value_text(v) : nullptr;
  if (!text) return std::nullopt;
  // The length is asked for after the conversion to text, since it must measure the converted
  // form: the integer 42 gives "42" and 2. Using it also keeps zero bytes inside the text.
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_value_bytes(v)));
}

Value VxKResultSet::textValueForColumnIndex(int64_t index) const {
  sqlite3_value* v = columnValue(_preparedSql, index);
  const unsigned char* text = v ? sqlite3_value_text(v) : nullptr;
  // A NULL column gives a nil Value, which is distinct from Value::null().
  if (!text) return Value();
  return Value(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_value_bytes(v))));
}

const char* VxKResultSet::bytesForColumnIndex(int64_t index) const {
  sqlite3_value* v = columnValue(_preparedSql, index);
  // The pointer belongs to the engine and lasts only until the next step, the close, or a
  // conversion of the same column. Copy the text to keep it longer.
  return v ? reinterpret_cast<const char*>(sqlite3_value_text(v)) : nullptr;
}

std::optional<platform::Date> VxKResultSet::dateForColumnIndex(int64_t index) const {
  sqlite3_value* v = columnValue(_preparedSql, index);
  // The engine reads NULL as 0.0, so without this test a missing date would look like a real one.
  if (!v || isNull(v)) return std::nullopt;
  return platform::Date(sqlite3_value_double(v));
}

Value VxKResultSet::doubleNumberForColumnIndex(int64_t index) const {
  sqlite3_value* v = columnValue(_preparedSql, index);
  if (!v || isNull(v)) return Value();
  return Value(sqlite3_value_double(v));
}

Value VxKResultSet::intNumberForColumnIndex(int64_t index) const {
  sqlite3_value* v = columnValue(_preparedSql, index);
  if (!v || isNull(v)) return Value();
  return numberWithLongLong(sqlite3_value_int64(v));
}

Value VxKResultSet::numberForColumnIndex(int64_t index) const {
  sqlite3_value* v = columnValue(_preparedSql, index);
  if (!v) return Value();
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      return Value();
    case SQLITE_FLOAT:
      return Value(sqlite3_value_double(v));
    default:
      // Text and blobs land here too and are read as integers: the text "12.7" gives 12, not 12.7.
      return numberWithLongLong(sqlite3_value_int64(v));
  }
}

std::optional<platform::Bytes> VxKResultSet::dataForColumnIndex(int64_t index) const {
  sqlite3_value* v = columnValue(_preparedSql, index);
  const auto* blob = v ? static_cast<const uint8_t*>(sqlite3_value_blob(v)) : nullptr;
  const int n = blob ? sqlite3_value_bytes(v) : 0;
  // An empty blob answers the same as NULL, so callers cannot tell the two apart.
  if (!blob || n <= 0) return std::nullopt;
  return platform::Bytes(blob, blob + n);
}

Value VxKResultSet::dataValueForColumnIndex(int64_t index) const {
  sqlite3_value* v = columnValue(_preparedSql, index);
  const void* blob = v ? sqlite3_value_blob(v) : nullptr;
  const int n = blob ? sqlite3_value_bytes(v) : 0;
  if (!blob || n <= 0) return Value();
  return Value::data(blob, static_cast<size_t>(n));
}

// Getters by name

#define VX_BY_NAME(Type, getter, fail)                            \
  Type VxKResultSet::getter##ForColumn(const std::string& name) { \
    int64_t index = columnIndexForName(name);                     \
    return index < 0 ? fail : getter##ForColumnIndex(index);      \
  }
// An unknown name answers the same value as a NULL column, so a misspelled name goes unnoticed.
// These getters are not const because the first lookup may build the name map.
VX_BY_NAME(int64_t, int, 0)
VX_BY_NAME(int64_t, longLong, 0)
VX_BY_NAME(int64_t, long, 0)
VX_BY_NAME(double, double, 0.0)
VX_BY_NAME(double, timeInterval, 0.0)
VX_BY_NAME(bool, bool, false)
VX_BY_NAME(std::optional<std::string>, string, std::nullopt)
VX_BY_NAME(const char*, bytes, nullptr)
VX_BY_NAME(std::optional<platform::Date>, date, std::nullopt)
VX_BY_NAME(Value, number, Value())
VX_BY_NAME(std::optional<platform::Bytes>, data, std::nullopt)
#undef VX_BY_NAME

// Getters by index number

Value VxKResultSet::stringForColumnIndexNumber(const Value& index) const {
  return textValueForColumnIndex(index.longLongValue());
}

Value VxKResultSet::dateForColumnIndexNumber(const Value& index) const {
  auto d = dateForColumnIndex(index.longLongValue());
  // Wraps the optional date so that a NULL column becomes a nil Value, as in the other getters of
  // this group.
  return d ? Value(*d) : Value();
}

Value VxKResultSet::numberForColumnIndexNumber(const Value& index) const {
  return numberForColumnIndex(index.longLongValue());
}

Value VxKResultSet::dataForColumnIndexNumber(const Value& index) const {
  return dataValueForColumnIndex(index.longLongValue());
}

}  // namespace JVMB_QUILLA
