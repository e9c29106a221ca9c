#include "sql/VxKPreparedSql.h"

#include <sqlite3.h>

#include <algorithm>

#include "sql/VxIdSequence.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;
using platform::ValueArray;

QUILLAN_DEFINE_CLASS(VxKPreparedSql, platform::Object, nullptr, nullptr)

namespace {

constexpr uint64_t kSharedMarks = 8192;
constexpr const char* kListPlaceholder = "#?";

uint64_t countQuestionMarks(const std::string& text) {
  return static_cast<uint64_t>(std::count(text.begin(), text.end(), '?'));
}

// The id sequence of a Value of object kind, or null.
const VxIdSequence* idSequenceOf(const Value& v) {
  return v.isObject() ? dynamic_cast<const VxIdSequence*>(v.object().get()) : nullptr;
}

bool isList(const Value& v) { return v.isArray() || v.isSet() || idSequenceOf(v) != nullptr; }

uint64_t listCount(const Value& v) {
  if (const VxIdSequence* ids = idSequenceOf(v)) return ids->idSequenceCount();
  return v.count();
}

}  // namespace

Ref<VxKPreparedSql> VxKSqlSource::statementOn(const Ref<VxKDatabaseManager>& db) const {
  if (!_isText) return _statement;
  return platform::makeRef<VxKPreparedSql>(db, _text, false);
}

// Creation

VxKPreparedSql::VxKPreparedSql(Ref<VxKDatabaseManager> db, std::string sql, bool prepare)
    : VxKPreparedSql(db.get(), std::move(sql), prepare, db) {}

VxKPreparedSql::VxKPreparedSql(VxKDatabaseManager* owner, std::string sql)
    : VxKPreparedSql(owner, std::move(sql), true, nullptr) {}

VxKPreparedSql::VxKPreparedSql(VxKDatabaseManager* db, std::string sql, bool prepare, Ref<VxKDatabaseManager> hold)
    : m_DB(db), m_DBHold(std::move(hold)), _sql(std::move(sql)) {
  _multiBindSql = _sql.find(kListPlaceholder) != std::string::npos;
  if (!_multiBindSql) {
    _nBindPoints = countQuestionMarks(_sql);
    if (prepare) reprepareSql();
    return;
  }
  // List SQL is prepared at every run, whatever `prepare` says.
  size_t start = 0;
  for (;;) {
    size_t at = _sql.find(kListPlaceholder, start);
    _multiBindFragments.push_back(_sql.substr(start, at == std::string::npos ? at : at - start));
    if (at == std::string::npos) break;
    start = at + 2;
  }
  uint64_t marksBefore = 0;
  for (size_t k = 0; k < _multiBindFragments.size(); ++k) {
    marksBefore += countQuestionMarks(_multiBindFragments[k]);
    if (k + 1 < _multiBindFragments.size()) _multiBindIndexes.push_back(k + marksBefore);
  }
  _fixedBindPoints = marksBefore;
  _nBindPoints = _fixedBindPoints;
  _expandedSql.reserve(_sql.size());
}

VxKPreparedSql::~VxKPreparedSql() {
  // Not registered (the registry would hold it), so there is nothing to unregister.
  if (_pStmt && m_DB) {
    m_DB->lockDatabase();
    finalizeSqlNoLock();
    m_DB->unlockDatabase();
  } else if (_pStmt) {
    finalizeSqlNoLock();
  }
}

Ref<VxKDatabaseManager> VxKPreparedSql::databaseManager() const { return Ref<VxKDatabaseManager>(m_DB); }

void VxKPreparedSql::detachFromConnection() {
  m_DB = nullptr;
  m_DBHold = nullptr;
}

Ref<VxKPreparedSql> VxKPreparedSql::freshCopy() const {
  auto copy = platform::makeRef<VxKPreparedSql>(databaseManager(), _sql, false);
  copy->_mayKeep = false;  // a one-off: nothing of it is kept in the registry
  return copy;
}

uint64_t VxKPreparedSql::numberOfArguments() const {
  return _multiBindSql ? _fixedBindPoints + _multiBindIndexes.size() : _nBindPoints;
}

// Arguments

uint64_t VxKPreparedSql::countBindPoints(const VxKSqlSource& sql) {
  if (sql.isText()) return countQuestionMarks(sql.text());
  return sql.statement() ? sql.statement()->numberOfBindPoints() : 0;
}

namespace {

Value gatherArgs(uint64_t count, const ValueArray& varArgs) {
  ValueArray args;
  args.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    const Value& v = i < varArgs.size() ? varArgs[i] : Value();
    args.push_back(v.isNil() ? Value::null() : v);
  }
  return Value::array(std::move(args));
}

}  // namespace

Value VxKPreparedSql::gatherArgsForSqlVarArgs(const VxKSqlSource& sql, const ValueArray& varArgs) {
  return gatherArgs(countBindPoints(sql), varArgs);
}

Value VxKPreparedSql::gatherArgsFromVarArgs(const ValueArray& varArgs) const {
  return gatherArgs(numberOfArguments(), varArgs);
}

// The steps of a run

bool VxKPreparedSql::widensAsKept(const Value& args) const {
  if (!_keptExpansion || !args.isArray() || _listCounts.size() != _multiBindIndexes.size()) return false;
  const ValueArray& list = args.arrayValue();
  for (size_t k = 0; k < _multiBindIndexes.size(); ++k) {
    uint64_t position = _multiBindIndexes[k];
    if (position >= list.size()) return false;
    const Value& arg = list[position];
    uint64_t n = 0;
    if (!arg.isNilOrNull()) {
      if (!isList(arg)) return false;
      n = listCount(arg);
    }
    if (n != _listCounts[k]) return false;
  }
  return true;
}

bool VxKPreparedSql::expandSqlForArgs(const Value& args) {
  if (m_DB) m_DB->assertDatabaseLockHeld();
  if (!_multiBindSql) return true;
  if (widensAsKept(args)) return true;  // the text, the marks and the statement stay
  if (_keptExpansion) {
    // Another expansion: the kept statement is of no more use.
    _keptExpansion = false;
    sqlite3_finalize(_pStmt);
    _pStmt = nullptr;
  }
  _expandedSql.clear();
  _listCounts.clear();
  _nBindPoints = _fixedBindPoints;
  if (!args.isArray()) return false;
  const ValueArray& list = args.arrayValue();
  for (size_t k = 0; k < _multiBindFragments.size(); ++k) {
    _expandedSql += _multiBindFragments[k];
    if (k == _multiBindIndexes.size()) break;
    uint64_t position = _multiBindIndexes[k];
    if (position >= list.size()) return false;  // the rest of the text is left out
    const Value& arg = list[position];
    uint64_t n = 0;
    if (!arg.isNilOrNull()) {
      if (!isList(arg)) return false;
      n = listCount(arg);
    }
    if (n > 0) _expandedSql += questionMarkList(n);
    _nBindPoints += n;
    _listCounts.push_back(n);
  }
  return true;
}

bool VxKPreparedSql::prepareText(const std::string& text) {
  if (_pStmt) {  // left over from a run that was never closed
    sqlite3_finalize(_pStmt);
    _pStmt = nullptr;
  }
  sqlite3* db = m_DB ? m_DB->db() : nullptr;
  _sqlError =
      db ? sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &_pStmt, nullptr) : SQLITE_MISUSE;
  // Text without a statement (empty, blanks, a comment) prepares to a null handle.
  if (_sqlError == SQLITE_OK && !_pStmt) _sqlError = SQLITE_MISUSE;
  if (_sqlError == SQLITE_OK) return true;
  sqlite3_finalize(_pStmt);
  _pStmt = nullptr;
  if (m_DB) m_DB->incrementSqlErrorCount();
  return false;
}

bool VxKPreparedSql::prepare() {
  if (m_DB) m_DB->assertDatabaseLockHeld();
  if (_isPrepared || (_keptExpansion && _pStmt)) return true;
  return prepareText(_multiBindSql ? _expandedSql : _sql);
}

int VxKPreparedSql::bindList(const Value& list, int64_t* position) {
  if (const VxIdSequence* ids = idSequenceOf(list)) {
    int rc = SQLITE_OK;
    ids->forEachIdInSequence([&](uint64_t id) {
      rc = sqlite3_bind_int64(_pStmt, static_cast<int>(++*position), static_cast<sqlite3_int64>(id));
      return rc == SQLITE_OK;
    });
    return rc;
  }
  auto bindAll = [&](const auto& members) {
    for (const Value& member : members) {
      int rc = m_DB->bindObjectToColumnInStatement(member, ++*position, _pStmt);
      if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
  };
  return list.isArray() ? bindAll(list.arrayValue()) : bindAll(list.setValue());
}

int64_t VxKPreparedSql::bindArguments(const Value& args) {
  if (m_DB) m_DB->assertDatabaseLockHeld();
  if (!args.isNil() && !args.isArray()) return SQLITE_MISMATCH;
  const ValueArray& list = args.arrayValue();
  if (list.size() != numberOfArguments()) return SQLITE_RANGE;
  if (list.empty()) return SQLITE_OK;
  if (!_pStmt || !m_DB) return SQLITE_MISUSE;
  _boundArgs = args;  // bound texts and blobs are not copied: keep them for the run
  int64_t position = 0;
  size_t nextList = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const Value& arg = list[i];
    int rc = SQLITE_OK;
    if (nextList < _multiBindIndexes.size() && _multiBindIndexes[nextList] == i) {
      ++nextList;
      if (arg.isNilOrNull()) continue;
      if (!isList(arg)) return SQLITE_MISMATCH;
      rc = bindList(arg, &position);
    } else {
      rc = m_DB->bindObjectToColumnInStatement(arg, ++position, _pStmt);
    }
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

int VxKPreparedSql::startRun(const Value& args) {
  _inUse = true;
  if (!expandSqlForArgs(args)) {
    if (m_DB) m_DB->incrementSqlErrorCount();
    return SQLITE_RANGE;
  }
  if (!prepare()) return _sqlError;
  int rc = static_cast<int>(bindArguments(args));
  if (rc != SQLITE_OK) m_DB->incrementSqlErrorCount();
  return rc;
}

// Runs

// The hold of the connection lock taken here leaves with the result set, which releases it
// when it closes (and asserts it holds it): beyond what the analysis can follow.
Ref<VxKResultSet> VxKPreparedSql::queryWithArgsCanceler(const Value& args,
                                                        VxKCanceler* canceler) NO_THREAD_SAFETY_ANALYSIS {
  if (args.isNil() || !m_DB) return nullptr;
  m_DB->lockDatabase();
  if (_inUse) {
    // This thread's own result set over this statement is still open.
    m_DB->unlockDatabase();
    return freshCopy()->queryWithArgsCanceler(args, canceler);
  }
  int rc = startRun(args);
  Ref<VxKResultSet> rs = VxKResultSet::resultSetWithPreparedSqlCanceler(Ref<VxKPreparedSql>(this), canceler);
  // A run left without a statement is stepped as such: its first next() counts the misuse.
  if (rc != SQLITE_OK && _pStmt) rs->markFailed();
  m_DB->setActiveResultSet(rs.get());
  return rs;
}

Ref<VxKResultSet> VxKPreparedSql::queryWithArgs(const Value& args) { return queryWithArgsCanceler(args, nullptr); }

bool VxKPreparedSql::updateWithArgs(const Value& args) {
  if (!m_DB) return false;
  platform::MutexLock hold(m_DB->databaseLock());
  if (_inUse) return freshCopy()->updateWithArgs(args);
  if (startRun(args) != SQLITE_OK) {
    // Nothing is stepped after a failed expansion, preparation or binding.
    close();
    m_DB->raiseIfThrowing("SQLITE_MISUSE", "sqlite3_step");
    return false;
  }
  int rc;
  for (int64_t retries = 0;; ++retries) {
    rc = sqlite3_step(_pStmt);
    // Busy waits are bounded; SQLITE_LOCKED comes from this connection and never clears.
    if (rc != SQLITE_BUSY || retries >= m_DB->busyRetryLimit()) break;
    VxKDatabaseManager::sleepMicros(3);
  }
  switch (rc) {
    case SQLITE_ROW:
    case SQLITE_DONE:
      if (m_DB->inTransaction()) m_DB->setUncommittedUpdates(m_DB->uncommittedUpdates() + 1);
      close();
      return rc == SQLITE_DONE;
    case SQLITE_READONLY:
      close();
      return false;
    default:
      break;
  }
  if (rc == SQLITE_MISUSE) _sqlError = SQLITE_MISUSE;
  m_DB->incrementSqlErrorCount();
  close();
  m_DB->raiseIfThrowing(rc == SQLITE_ERROR    ? "SQLITE_ERROR"
                        : rc == SQLITE_MISUSE ? "SQLITE_MISUSE"
                                              : "sqlite unknown",
                        "sqlite3_step");
  return false;
}

void VxKPreparedSql::close() {
  if (_pStmt) {
    // A small list expansion is kept for the next run of the same widths; the registry
    // finalizes it when the connection closes.
    const bool keep =
        _multiBindSql && _mayKeep && !_finalizeAtClose && _nBindPoints <= kKeptListMarksLimit && m_DB && m_DB->db();
    if (_isPrepared || keep) {
      sqlite3_reset(_pStmt);
      sqlite3_clear_bindings(_pStmt);
      if (keep && !_keptExpansion) {
        _keptExpansion = true;
        if (!_registered) {
          _registered = true;
          m_DB->registerPreparedStatement(Ref<VxKPreparedSql>(this));
        }
      }
    } else {
      sqlite3_finalize(_pStmt);
      _pStmt = nullptr;
      _keptExpansion = false;
    }
  }
  _boundArgs = Value();
  _inUse = false;
  _finalizeAtClose = false;
}

// Preparation and finalization

void VxKPreparedSql::reprepareSql() {
  if (_multiBindSql || _isPrepared || !m_DB) return;
  m_DB->lockDatabase();
  // A run in progress keeps its handle; a closed connection has nothing to prepare on.
  if (!_inUse && m_DB->db() && prepareText(_sql)) {
    _isPrepared = true;
    m_DB->registerPreparedStatement(Ref<VxKPreparedSql>(this));
  }
  m_DB->unlockDatabase();
}

void VxKPreparedSql::finalizeSql() {
  if (!_pStmt) return;
  Ref<VxKDatabaseManager> db = m_DB;
  db->lockDatabase();
  finalizeSqlNoLock();
  db->unlockDatabase();
  // May let go of the last reference to this statement: nothing may follow.
  db->unregisterPreparedStatement(Ref<VxKPreparedSql>(this));
}

void VxKPreparedSql::finalizeSqlNoLock() {
  if (m_DB) m_DB->assertDatabaseLockHeld();
  _registered = false;  // the registry lets go of it, or has let go
  if (!_pStmt) return;
  _isPrepared = false;
  _keptExpansion = false;
  // A run still open keeps its handle; closing the run finalizes it, now unregistered.
  if (_inUse) {
    _finalizeAtClose = true;
    return;
  }
  sqlite3_finalize(_pStmt);
  _pStmt = nullptr;
}

// Texts

std::string VxKPreparedSql::generateQuestionMarkList(uint64_t n) {
  if (n == 0) return "";
  std::string marks = "?";
  marks.reserve(2 * n - 1);
  uint64_t count = 1;
  while (2 * count <= n) {
    marks += ',';
    marks.append(marks, 0, 2 * count - 1);
    count *= 2;
  }
  for (; count < n; ++count) marks += ",?";
  return marks;
}

std::string VxKPreparedSql::questionMarkList(uint64_t n) {
  static const std::string shared = generateQuestionMarkList(kSharedMarks);
  if (n == 0) return "";
  if (n <= kSharedMarks) return shared.substr(0, 2 * n - 1);
  std::string marks;
  marks.reserve(2 * n - 1);
  marks = shared;
  uint64_t count = kSharedMarks;
  while (2 * count <= n) {
    marks += ',';
    marks.append(marks, 0, 2 * count - 1);
    count *= 2;
  }
  for (; count + kSharedMarks <= n; count += kSharedMarks) {
    marks += ',';
    marks += shared;
  }
  if (uint64_t rest = n - count; rest > 0) {
    marks += ',';
    marks.append(shared, 0, 2 * rest - 1);
  }
  return marks;
}

std::string VxKPreparedSql::escapeLikeSpecialChars(const std::string& text) {
  if (text.find_first_of("%_\\") == std::string::npos) return text;
  std::string escaped;
  escaped.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string VxKPreparedSql::description() const {
  return getClass()->name() + " (" + (_isPrepared ? "prepared" : "unprepared") + "): " + _sql;
}

}  // namespace JVMB_QUILLA
