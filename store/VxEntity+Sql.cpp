// Entity SQL text and statement caches: the generated texts, the six two-level caches,
// the insert statements, re-preparation and the shared texts.

#include "platform/Utf16.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "sql/VxLockedDictionary.h"
#include "sql/VxLockedSet.h"
#include "store/VxEntity.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

namespace {

// Builds the SQL texts of one table and keeps the statements made from them. The six caches are
// two-level dictionaries, keyed first by where text and then by select list. A request goes
// through cachedStatement, which looks the pair up, builds the text on a miss and hands it to
// setCachedQueryInDictionarySelectListWhereClause, where the spin lock settles races between
// callers. The two insert statements sit in slots of their own, so refreshPreparedSql empties the
// caches but re-prepares the inserts in place. The list makers at the end supply both SQL text and
// cache keys.
constexpr const char* kRowIdWhere = "rowId=?";

// " where <where>" after a statement, or nothing without a where text.
std::string withWhere(std::string sql, const std::string& where) {
  // Without a where text an update or delete covers every row of the table.
  if (!where.empty()) sql += " where " + where;
  return sql;
}

// Counts UTF-16 units, not bytes: 300 letters of two UTF-8 bytes each count as 300, not 600, and
// stay below the limit of 500.
bool tooLongToCache(const std::string& where) { return platform::utf16Length(where) >= kMaxCachedWhereLength; }

}  // namespace

// ----- statement texts ------------------------------------------------------------------

std::string VxEntity::selectPrefixForColumn(const std::string& columnText) const {
  // An empty result tells sqlForSelectWhere that there is no statement to extend with a where
  // clause.
  if (columnText.empty()) return {};
  return "select " + columnText + " from " + _tableName;
}

std::string VxEntity::selectPrefixForColumns(const std::vector<std::string>& columnNames) const {
  return selectPrefixForColumn(makeList(columnNames));
}

// Has no guard for an empty column text; on the way through sqlForSelectDistinctWhere,
// cachedStatement returns before calling it with one.
std::string VxEntity::selectDistinctPrefixForColumn(const std::string& columnText) const {
  return "select distinct " + columnText + " from " + _tableName;
}

// ----- cached statements ----------------------------------------------------------------

// The statement of `cache` for (where, selectList): the cached one, or one made from
// `sql()` and entered first-writer-wins. With `limited`, a where text of 500 UTF-16 units or
// more gets a one-off unprepared statement instead, and the cache does not grow.
template <class MakeSql>
static Ref<VxKPreparedSql> cachedStatement(VxEntity& entity, const Ref<VxStatementCache>& cache,
                                           const std::string& selectList, const std::string& where, bool limited,
                                           const Ref<VxKDatabaseManager>& db, MakeSql makeSql) {
  // Looked up before anything is built, so a hit costs neither the SQL text nor the length count.
  if (Ref<VxKPreparedSql> found = entity.cachedQueryInDictionarySelectListWhereClause(cache, selectList, where)) {
    return found;
  }
  if (selectList.empty()) return nullptr;
  std::string sql = makeSql();
  if (limited && tooLongToCache(where)) {
    if (sql.empty() || !db) return nullptr;
    // The entity keeps no reference to this statement, so each call with the same long where text
    // makes another.
    return platform::makeRef<VxKPreparedSql>(db, sql, false);
  }
  // May return another caller's statement instead of the one built from this text.
  return entity.setCachedQueryInDictionarySelectListWhereClause(sql, cache, selectList, where);
}

Ref<VxKPreparedSql> VxEntity::sqlForSelectWhere(const std::string& columnText, const std::string& where) {
  return cachedStatement(*this, _commonQueries, columnText, where, true, _databaseManager, [&] {
    std::string prefix = selectPrefixForColumn(columnText);
    return prefix.empty() ? prefix : withWhere(prefix, where);
  });
}

Ref<VxKPreparedSql> VxEntity::sqlForSelectOfWhere(const std::vector<std::string>& columnNames,
                                                  const std::string& where) {
  // The joined list is the cache key, so {a, b} here and the text "a,b" given to sqlForSelectWhere
  // share one statement.
  return sqlForSelectWhere(makeList(columnNames), where);
}

Ref<VxKPreparedSql> VxEntity::sqlForSelectWhere(const std::string& where) {
  // Result columns follow the order of the auto-load fields; code that reads them by position
  // needs its field definitions in that order.
  return sqlForSelectWhere(autoLoadFieldList(), where);
}

// Needs its own cache: the keys do not say "distinct", so in _commonQueries it would collide with
// the plain select of the same column and where text.
Ref<VxKPreparedSql> VxEntity::sqlForSelectDistinctWhere(const std::string& columnText, const std::string& where) {
  return cachedStatement(*this, _commonDistinctQueries, columnText, where, true, _databaseManager,
                         [&] { return withWhere(selectDistinctPrefixForColumn(columnText), where); });
}

Ref<VxKPreparedSql> VxEntity::sqlForUpdateOfFieldWhere(const std::string& field, const std::string& where) {
  return cachedStatement(*this, _commonUpdates, field, where, true, _databaseManager,
                         [&] { return withWhere("update " + _tableName + " set " + field + "=?", where); });
}

Ref<VxKPreparedSql> VxEntity::sqlForUpdateOfField(const std::string& field) {
  // For field a the text is "update T set a=? where rowId=?": bind the value first, then the row
  // id.
  return sqlForUpdateOfFieldWhere(field, kRowIdWhere);
}

// Bind the value, then the modification date, then the arguments of the where text, as
// writeValueToFieldForModelIdWithModDate does.
Ref<VxKPreparedSql> VxEntity::sqlForModifyOfFieldWhere(const std::string& field, const std::string& where) {
  return cachedStatement(*this, _commonModifies, field, where, true, _databaseManager, [&] {
    return withWhere("update " + _tableName + " set " + field + "=?, " + VxModDate + "=?", where);
  });
}

Ref<VxKPreparedSql> VxEntity::sqlForModifyOfField(const std::string& field) {
  return sqlForModifyOfFieldWhere(field, kRowIdWhere);
}

Ref<VxKPreparedSql> VxEntity::sqlForUpdateOf(const std::vector<std::string>& fields) {
  if (fields.empty()) return nullptr;
  // A single field shares the statement cached for sqlForUpdateOfField instead of getting a second
  // one in _commonMultiUpdates.
  if (fields.size() == 1) return sqlForUpdateOfField(fields.front());
  // Field order is part of the key, since it fixes the binding order: {a, b} gives "set a=?,b=?",
  // and {b, a} must not find that statement. The row id is bound last.
  return cachedStatement(*this, _commonMultiUpdates, makeList(fields), kRowIdWhere, false, _databaseManager, [&] {
    return "update " + _tableName + " set " + makeUpdateList(fields) + " where " + kRowIdWhere;
  });
}

// A delete has no select list, but an empty one is refused by the cache, so the fixed word
// "delete" serves as the inner key.
Ref<VxKPreparedSql> VxEntity::sqlForDeleteWhere(const std::string& where) {
  // Deletes are cached whatever the length of their where text.
  return cachedStatement(*this, _commonDeletes, "delete", where, false, _databaseManager,
                         [&] { return withWhere("delete from " + _tableName, where); });
}

Ref<VxKPreparedSql> VxEntity::cachedQueryInDictionarySelectListWhereClause(const Ref<VxStatementCache>& cache,
                                                                           const std::string& selectList,
                                                                           const std::string& where) const {
  // Only the select list must be non-empty; an empty where text is a valid outer key, for
  // statements without a where clause.
  if (selectList.empty() || !cache) return nullptr;
  Ref<VxStatementDictionary> inner = cache->objectForKey(where);
  return inner ? inner->objectForKey(selectList) : nullptr;
}

Ref<VxKPreparedSql> VxEntity::setCachedQueryInDictionarySelectListWhereClause(const std::string& sql,
                                                                              const Ref<VxStatementCache>& cache,
                                                                              const std::string& selectList,
                                                                              const std::string& where) {
  if (sql.empty() || selectList.empty() || !cache || !_databaseManager) return nullptr;
  Ref<VxStatementDictionary> inner = cache->objectForKey(where);
  if (!inner) {
    platform::MutexLock g(_spinlock);
    // Looked up again under the lock, because two callers may both have missed above. Without this
    // the second would replace the first one's inner dictionary and lose the statements entered in
    // it.
    inner = cache->objectForKey(where);
    if (!inner) {
      inner = VxStatementDictionary::dictionary();
      cache->setObjectForKey(inner, where);
    }
  }
  // Preparing takes the connection lock: never under the spin lock.
  auto statement = platform::makeRef<VxKPreparedSql>(_databaseManager, sql, canPrepareSql());
  if (statement->sqlError() != 0) return nullptr;  // not cached; the next call tries again
  Ref<VxKPreparedSql> winner;
  {
    platform::MutexLock g(_spinlock);
    // If A and B both missed and both prepared, A enters its statement; B finds it here, finalizes
    // its own and returns A's, so both use one statement.
    winner = inner->objectForKey(selectList);
    if (!winner) inner->setObjectForKey(statement, selectList);
  }
  if (!winner) return statement;
  statement->finalizeSql();  // another caller was first
  return winner;
}

// ----- insert statements ----------------------------------------------------------------

// The insert statement kept in `slot`, made once.
static Ref<VxKPreparedSql> insertStatement(VxKeptStatement& slot, const Ref<VxKDatabaseManager>& db, bool prepare,
                                           const std::string& table, const std::vector<std::string>& fields) {
  return slot.get([&]() -> Ref<VxKPreparedSql> {
    if (!db) return nullptr;
    std::string marks = fields.empty() ? std::string() : VxKPreparedSql::questionMarkList(fields.size());
    std::string sql = "insert into " + table + " (" + VxEntity::makeList(fields) + ") values(" + marks + ")";
    return platform::makeRef<VxKPreparedSql>(db, sql, prepare);
  });
}

Ref<VxKPreparedSql> VxEntity::persistModelSql() {
  // Checked first so that the field list is not built again for each persisted model.
  if (Ref<VxKPreparedSql> kept = _persistModelSql.peek()) return kept;
  return insertStatement(_persistModelSql, _databaseManager, canPrepareSql(), _tableName, persistFields());
}

Ref<VxKPreparedSql> VxEntity::copyRecordSql() {
  // Takes every table field, lazily loaded ones included, since a copied record needs the whole
  // row; persistModelSql takes persistFields() instead.
  return insertStatement(_copyRecordSql, _databaseManager, canPrepareSql(), _tableName, _fieldNames);
}

std::vector<std::string> VxEntity::persistFields() { return autoLoadFields(); }

void VxEntity::refreshPreparedSql() {
  for (const auto* cache : {&_commonQueries, &_commonDistinctQueries, &_commonUpdates, &_commonModifies,
                            &_commonMultiUpdates, &_commonDeletes}) {
    (*cache)->removeAllObjects();
  }
  // Peeking does not make a statement, so an insert nobody has asked for yet is not created just
  // to be refreshed.
  Ref<VxKPreparedSql> persist = _persistModelSql.peek(), copy = _copyRecordSql.peek();
  if (persist) persist->reprepareSql();
  if (copy) copy->reprepareSql();
}

Value VxEntity::reusableString(const Value& text) {
  if (text.isNil()) return Value();
  // An equal text already held is returned in place of the argument, so equal strings can share
  // one value.
  Value held = _reusableStrings->member(text);
  if (!held.isNil()) return held;
  _reusableStrings->addObject(text);
  return text;
}

// ----- list makers ----------------------------------------------------------------------

std::string VxEntity::makeList(const std::vector<std::string>& texts) {
  std::string list;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) list += ",";
    list += texts[i];
  }
  return list;
}

std::string VxEntity::makeUpdateList(const std::vector<std::string>& names) {
  std::string list;
  // The parentheses matter: without them the conditional would take the name and "=?" into its
  // last branch, and later names would vanish. {a, b} gives "a=?,b=?".
  for (size_t i = 0; i < names.size(); ++i) list += (i ? "," : "") + names[i] + "=?";
  return list;
}

void VxEntity::addObjectOrNullToArray(const Value& object, platform::ValueArray& array) {
  // A nil still takes a slot, as null, so that later values keep their positions.
  array.push_back(object.isNil() ? Value::null() : object);
}

platform::ValueArray VxEntity::newLoadDataFromResultSetForFieldsWithDefs(VxKResultSet* resultSet,
                                                                         const std::vector<Ref<VxFieldDef>>& defs) {
  platform::ValueArray values;
  values.reserve(defs.size());
  for (size_t i = 0; i < defs.size(); ++i) {
    // Column i is read with the type of defs[i], so the select must list its columns in the order
    // of defs.
    addObjectOrNullToArray(
        objectFromResultSetForTypeForColumnIndex(resultSet, defs[i]->fieldType(), static_cast<int64_t>(i)), values);
  }
  return values;
}

}  // namespace JVMB_QUILLA
