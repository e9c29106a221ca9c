#pragma once
// VxKResultSet: the cursor over the rows of one query.
//
// A query (VxKPreparedSql::queryWithArgsCanceler) takes the connection lock, prepares and
// binds its statement and hands it to a new set; the set keeps that acquisition of the
// lock until close() (or its last release, which closes it). Step with next() and read the
// current row by index, by index number or by name.
//
// Threading: a set is confined to the thread that ran its query, since the recursive lock
// it holds can only be released by that thread (checked in debug builds). The canceler may
// be set from any thread.
//
//   auto rs = db->query("select id, name from t where id > ?", 10);
//   while (rs->next()) use(rs->longLongForColumnIndex(0), rs->stringForColumn("name"));
//   rs->close();

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/Class.h"
#include "platform/Date.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "sql/VxKCanceler.h"

namespace JVMB_QUILLA {

class VxKDatabaseManager;
class VxKPreparedSql;

class VxKResultSet : public platform::Object {
  QUILLAN_CLASS

 public:
  // A new open set over `sql`. REQUIRES: the calling thread holds one acquisition of the
  // connection lock (asserted), which the set takes over and releases when it closes.
  static platform::Ref<VxKResultSet> resultSetWithPreparedSqlCanceler(platform::Ref<VxKPreparedSql> sql,
                                                                      VxKCanceler* canceler);
  static platform::Ref<VxKResultSet> resultSetWithPreparedSql(platform::Ref<VxKPreparedSql> sql);
  // Closes the set when it is still open.
  ~VxKResultSet() override;

  // Accessors.
  const platform::Ref<VxKPreparedSql>& preparedSql() const { return _preparedSql; }
  void setPreparedSql(platform::Ref<VxKPreparedSql> sql);
  const platform::Ref<VxKCanceler>& canceler() const { return _canceler; }
  void setCanceler(platform::Ref<VxKCanceler> canceler);
  // The statement's SQL text as written (before list expansion); "" once closed.
  std::string query() const;
  // Column name (as the engine reports it, and in lower case) to 0-based index.
  const std::unordered_map<std::string, int64_t>& columnNameToIndexMap();
  // The index of a column by its exact name, else by its lower-case form; -1 when absent.
  int64_t columnIndexForName(const std::string& name);

  // Stepping.
  // YES when a row is current. NO when canceled (without stepping), at the end, after an
  // error (counted on the connection), or once closed; after the end it stays NO.
  bool next();
  // The canceler's flag; NO without a canceler.
  bool canceled() const;
  // Ends the run and releases the connection lock once; nothing when already closed.
  void close();

  // "VxKResultSet: <sql>".
  std::string description() const override;

  // Number of an integer column value.
  static platform::Value numberWithLongLong(int64_t value);

  // Getters by index, reading the current row. Each asks the engine once for the column's
  // value and reads that (the connection lock the set holds keeps other threads away).
  int64_t intForColumnIndex(int64_t index) const;  // the engine's 32-bit reading
  int64_t longLongForColumnIndex(int64_t index) const;
  int64_t longForColumnIndex(int64_t index) const;
  double doubleForColumnIndex(int64_t index) const;
  double timeIntervalForColumnIndex(int64_t index) const;
  bool boolForColumnIndex(int64_t index) const;
  std::optional<std::string> stringForColumnIndex(int64_t index) const;  // nullopt for NULL
  // The text as a Value made straight from the engine's text (nil for NULL).
  platform::Value textValueForColumnIndex(int64_t index) const;
  // The engine's own text, valid until the next step or close; null for NULL.
  const char* bytesForColumnIndex(int64_t index) const;
  std::optional<platform::Date> dateForColumnIndex(int64_t index) const;
  platform::Value doubleNumberForColumnIndex(int64_t index) const;  // nil for NULL
  platform::Value intNumberForColumnIndex(int64_t index) const;     // nil for NULL
  // REAL gives a double; INTEGER, TEXT and BLOB the 64-bit reading; NULL nil.
  platform::Value numberForColumnIndex(int64_t index) const;
  // A copy of the blob; nullopt when it has 0 bytes or there is none.
  std::optional<platform::Bytes> dataForColumnIndex(int64_t index) const;
  // The same as a data Value made straight from the engine's blob (nil where that is nullopt).
  platform::Value dataValueForColumnIndex(int64_t index) const;

  // Getters by name: as by index; a name that is not a column answers 0, 0.0, NO or nil.
  int64_t intForColumn(const std::string& name);
  int64_t longLongForColumn(const std::string& name);
  int64_t longForColumn(const std::string& name);
  double doubleForColumn(const std::string& name);
  double timeIntervalForColumn(const std::string& name);
  bool boolForColumn(const std::string& name);
  std::optional<std::string> stringForColumn(const std::string& name);
  const char* bytesForColumn(const std::string& name);
  std::optional<platform::Date> dateForColumn(const std::string& name);
  platform::Value numberForColumn(const std::string& name);
  std::optional<platform::Bytes> dataForColumn(const std::string& name);

  // Getters by index number (the number's integer value is the index), answering Values
  // (nil for NULL), for the conveniences that name their getters.
  platform::Value stringForColumnIndexNumber(const platform::Value& index) const;
  platform::Value dateForColumnIndexNumber(const platform::Value& index) const;
  platform::Value numberForColumnIndexNumber(const platform::Value& index) const;
  platform::Value dataForColumnIndexNumber(const platform::Value& index) const;

 private:
  VxKResultSet(platform::Ref<VxKPreparedSql> sql, VxKCanceler* canceler);
  void setupColumnNames();
  // The set will answer no rows: a run whose statement failed to bind.
  void markFailed() { _reachedEnd = true; }
  friend class VxKPreparedSql;

  platform::Ref<VxKPreparedSql> _preparedSql;
  std::unordered_map<std::string, int64_t> _columnNameToIndexMap;
  bool _columnMapBuilt = false;
  platform::Ref<VxKCanceler> _canceler;

  platform::Ref<VxKDatabaseManager> _db;  // the connection whose lock the set holds
  bool _holdsLock = false;
  bool _reachedEnd = false;  // next() answered NO at the end or a failure
  std::thread::id _owner;    // the thread that ran the query
};

}  // namespace JVMB_QUILLA
