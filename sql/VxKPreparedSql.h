#pragma once
// VxKPreparedSql: one SQL statement of one connection, with the two placeholder forms.
//
// "?" takes one value. "#?" takes one list (an array, a set, or an object implementing
// VxIdSequence) and is widened at every run into as many "?" marks as the list has members
// ("versionId in (#?)"; the SQL supplies the parentheses); null or an empty list adds no
// mark. Arguments come as one array in the order the placeholders stand in the text. Every
// "?" character of the text counts, also one inside a literal or a comment, so SQL written
// for this layer holds no "?" other than its placeholders.
//
// A statement without "#?" made with prepare YES is prepared once and kept in the
// connection's registry; each run resets it. List SQL whose expansion has at most
// kKeptListMarksLimit marks keeps its prepared statement after a run (also in the registry)
// and reuses it for the next run that widens every "#?" alike; a run of another expansion
// prepares again. Every other statement is prepared at each run and finalized when the run
// closes.
//
// Threading: one statement serves one run at a time, under the connection lock: a query
// holds it from its start until its result set is closed, an update for its run. The run's
// state is guarded by that lock; since a result set carries the hold, the steps assert it
// in debug builds rather than the analysis proving it. A statement asked to run while its
// own run is still open runs a fresh unregistered copy instead.
//
//   auto sql = platform::makeRef<VxKPreparedSql>(db, "select name from t where id in (#?)", false);
//   auto rs = sql->queryWithArgs(platform::Value::array({platform::Value::array({1, 2, 3})}));
//   while (rs->next()) use(rs->stringForColumnIndex(0));
//   rs->close();

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Class.h"
#include "platform/Object.h"
#include "platform/Value.h"

struct sqlite3_stmt;

namespace JVMB_QUILLA {

class VxKCanceler;
class VxKDatabaseManager;
class VxKPreparedSql;
class VxKResultSet;
class VxKSqlSource;

// The largest expansion of list SQL whose prepared statement is kept for reuse: a prepared
// statement holds about 150 bytes per mark, kept until the connection closes.
inline constexpr uint64_t kKeptListMarksLimit = 8192;

class VxKPreparedSql : public platform::Object {
  QUILLAN_CLASS

 public:
  // initWithDB:sql:prepare:. Without "#?" and with prepare YES the statement is prepared
  // and registered at once (when the connection is open). Make it with makeRef.
  VxKPreparedSql(platform::Ref<VxKDatabaseManager> db, std::string sql, bool prepare);
  // Finalizes as finalizeSql does and lets go of the connection.
  ~VxKPreparedSql() override;

  // Accessors.
  // The connection; nil once a statement the connection owns was let go by its close().
  platform::Ref<VxKDatabaseManager> databaseManager() const;
  const std::string& sql() const { return _sql; }
  sqlite3_stmt* statement() const { return _pStmt; }
  // Engine result of the last preparation (0 when it succeeded), or 21 after a run that
  // the engine refused as misuse.
  int32_t sqlError() const { return _sqlError; }
  bool isPrepared() const { return _isPrepared; }
  bool hasMultibindPoints() const { return _multiBindSql; }
  // Without "#?": the "?" of the text; list SQL: the marks of the last expansion.
  uint64_t numberOfBindPoints() const { return _nBindPoints; }
  // List SQL: the single "?" plus the "#?"; otherwise numberOfBindPoints().
  uint64_t numberOfArguments() const;
  // List SQL: the text of the last expansion.
  const std::string& expandedSql() const { return _expandedSql; }
  // YES while a run of this statement is open (between expansion and close).
  bool inUse() const { return _inUse; }

  // Arguments.
  // A statement answers its numberOfBindPoints(); nil answers 0; text its "?" characters.
  static uint64_t countBindPoints(const VxKSqlSource& sql);
  // Takes exactly countBindPoints(sql) values: extra values are dropped, missing ones and
  // nil become null. Answers a new array.
  static platform::Value gatherArgsForSqlVarArgs(const VxKSqlSource& sql, const platform::ValueArray& varArgs);
  // The same with numberOfArguments() values.
  platform::Value gatherArgsFromVarArgs(const platform::ValueArray& varArgs) const;

  // The steps of a run.
  // The steps of a run assert the connection lock (debug builds).
  // List SQL: rebuilds the expanded text for `args`. Answers NO (the text cut short at the
  // first placeholder that could not be widened) when `args` is nil, an argument of a "#?"
  // is missing, or it is neither null nor a list; YES otherwise, and for SQL without "#?".
  bool expandSqlForArgs(const platform::Value& args);
  // YES when a prepared engine statement is ready.
  bool prepare();
  // Binds `args` (nil or an array). Answers 0, or the engine code of the failure:
  // SQLITE_RANGE (25) when the count differs from numberOfArguments(), SQLITE_MISMATCH
  // (20) when a "#?" argument is not a list, or a failed engine bind.
  int64_t bindArguments(const platform::Value& args);

  // Runs.
  // An open result set holding the connection lock, or nil (lock not held) when `args` is
  // nil. A run that failed to expand, prepare or bind yields a set whose next() answers NO.
  platform::Ref<VxKResultSet> queryWithArgsCanceler(const platform::Value& args, VxKCanceler* canceler);
  platform::Ref<VxKResultSet> queryWithArgs(const platform::Value& args);
  // YES when the statement ran to its end; holds the connection lock for the run.
  [[nodiscard]] bool updateWithArgs(const platform::Value& args);
  // Ends a run: a registered statement is reset and its bindings cleared; any other is
  // finalized.
  void close();

  // Preparation and finalization.
  // SQL without "#?" that is not prepared: prepares once and registers with the connection.
  void reprepareSql();
  // Under the connection lock: finalizes, clears isPrepared and unregisters.
  void finalizeSql();
  // The same without lock or unregistering. REQUIRES: the connection lock (asserted); the
  // caller empties the registry.
  void finalizeSqlNoLock();

  // Texts.
  // n marks "?" joined by "," (n at least 1), taken from a shared list of 8192 marks.
  static std::string questionMarkList(uint64_t n);
  // n marks built by doubling; "" for 0.
  static std::string generateQuestionMarkList(uint64_t n);
  // Escapes "\", "%" and "_" with "\" for a LIKE pattern whose escape is "\".
  static std::string escapeLikeSpecialChars(const std::string& text);

  // "VxKPreparedSql (prepared|unprepared): <sql>".
  std::string description() const override;

 private:
  friend class VxKDatabaseManager;
  friend class VxKResultSet;

  // A statement the connection owns (prepare YES): it holds the connection by a plain
  // pointer, so the two make no cycle; the connection's close() detaches it.
  VxKPreparedSql(VxKDatabaseManager* owner, std::string sql);
  // Forgets the connection: the statement answers its failure values from here on.
  void detachFromConnection();
  VxKPreparedSql(VxKDatabaseManager* db, std::string sql, bool prepare, platform::Ref<VxKDatabaseManager> hold);

  // A fresh unregistered statement of the same text, for a run while this one's own run
  // is still open.
  platform::Ref<VxKPreparedSql> freshCopy() const;
  // Expands, prepares and binds for a run; 0, or the engine code of the first failure
  // (counted on the connection).
  int startRun(const platform::Value& args);
  // Prepares `text` into _pStmt; a null handle counts as a failed preparation.
  bool prepareText(const std::string& text);
  // Binds the members of a list argument from parameter position *position + 1 on.
  int bindList(const platform::Value& list, int64_t* position);
  // List SQL: YES when `args` widens every "#?" as the kept statement's expansion did.
  bool widensAsKept(const platform::Value& args) const;

  // The connection. A statement it owns holds it by this pointer only; any other statement
  // also keeps it alive through m_DBHold.
  VxKDatabaseManager* m_DB = nullptr;
  platform::Ref<VxKDatabaseManager> m_DBHold;
  sqlite3_stmt* _pStmt = nullptr;
  std::string _sql;
  int32_t _sqlError = 0;
  bool _isPrepared = false;
  bool _multiBindSql = false;
  uint64_t _nBindPoints = 0;
  uint64_t _fixedBindPoints = 0;
  std::vector<std::string> _multiBindFragments;
  std::vector<uint64_t> _multiBindIndexes;  // ascending
  std::string _expandedSql;
  std::vector<uint64_t> _listCounts;  // marks of each "#?" in the last expansion
  bool _keptExpansion = false;        // _pStmt is the prepared last expansion, kept for reuse
  bool _registered = false;           // in the connection's registry
  bool _mayKeep = true;               // NO for a fresh copy made for one run
  bool _finalizeAtClose = false;      // finalized while in use: the run's close finalizes it

  bool _inUse = false;         // guarded by the connection lock
  platform::Value _boundArgs;  // keeps bound texts and blobs alive for the run
};

// SQL given either as text or as a statement, wherever an operation takes "SQL". Text
// becomes a new statement made with prepare NO.
class VxKSqlSource {
 public:
  VxKSqlSource(const char* text) : _text(text ? text : ""), _isText(text != nullptr) {}
  VxKSqlSource(std::string text) : _text(std::move(text)), _isText(true) {}
  VxKSqlSource(platform::Ref<VxKPreparedSql> statement) : _statement(std::move(statement)) {}
  VxKSqlSource(std::nullptr_t) {}

  bool isText() const { return _isText; }
  const std::string& text() const { return _text; }
  const platform::Ref<VxKPreparedSql>& statement() const { return _statement; }
  // The statement, or a new one of the text (prepare NO) on `db`; nil for neither.
  platform::Ref<VxKPreparedSql> statementOn(const platform::Ref<VxKDatabaseManager>& db) const;

 private:
  std::string _text;
  bool _isText = false;
  platform::Ref<VxKPreparedSql> _statement;
};

}  // namespace JVMB_QUILLA
