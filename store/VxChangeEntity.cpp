// The change table and its queries.
#include "store/VxChangeEntity.h"

#include <exception>

#include "sql/VxKDatabaseManager.h"
#include "sql/VxKPreparedSql.h"
#include "sql/VxKResultSet.h"
#include "store/VxCombinedMask.h"
#include "store/VxDatabase.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxChangeEntity, VxEntity, nullptr, nullptr)

namespace {

// Calls `f` with each member of an array or a set; nothing for anything else.
template <class F>
void forEachMember(const Value& collection, F f) {
  if (const auto* array = collection.arrayIf()) {
    for (const Value& v : *array) f(v);
  } else if (const auto* set = collection.setIf()) {
    for (const Value& v : *set) f(v);
  }
}

// The members of an array or a set as a set; nullopt when it has none (an empty limit
// limits nothing in the forms that limit in memory).
std::optional<platform::ValueSet> membersOf(const Value& collection) {
  platform::ValueSet members;
  forEachMember(collection, [&](const Value& v) { members.insert(v); });
  if (members.empty()) return std::nullopt;
  return members;
}

// An SQL string literal of the text, single quotes doubled.
std::string sqlLiteral(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string replaceFormat(const std::string& format, std::initializer_list<std::string> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@' && next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// The uuid of the entity's database; nil without a database or a uuid.
Value databaseUuidOf(const VxEntity* entity) {
  VxDatabase* db = entity->database();
  return db && !db->uuid().empty() ? Value(db->uuid()) : Value();
}

// The masks gathered by a modification query, keyed as the query asks.
struct MaskRow {
  Value key;
  uint64_t mask;
  Value dbUuid;  // nil unless the query selects the database uuid
};

constexpr const char* kTypeWhere = "changeType=?";
constexpr const char* kAfterDateTypeWhere = "changeDate>=? and changeType=?";
constexpr const char* kAfterDateTypeLimitWhere = "changeDate>=? and changeType=? and changeUuid in (#?)";

// Runs one query of the change table (a new statement, not prepared ahead) after the
// entity's queued writes and hands each row to `row`. An exception ends the walk: what
// was gathered so far stands.
template <class Row>
void walkRows(VxChangeEntity* entity, const std::string& sql, const Value& args, Row row) {
  if (!entity->databaseMgr()) return;
  entity->waitForOutstandingWrites();
  Ref<VxKResultSet> rs;
  try {
    auto statement = platform::makeRef<VxKPreparedSql>(entity->databaseMgr(), sql, false);
    rs = statement->queryWithArgsCanceler(args, nullptr);
    while (rs && rs->next()) row(rs.get());
  } catch (const std::exception&) {
    (void)entity->_logErrors();
  }
  if (rs) rs->close();
}

// Column `i` as text; nil for NULL.
Value textColumn(VxKResultSet* rs, int64_t i) {
  auto text = rs->stringForColumnIndex(i);
  return text ? Value(*text) : Value();
}

// Hands each row of a modification query to `add`: column 0 the key (text, NULL as the
// null value), column 1 the mask read as a 64-bit integer, column 2 (when selected) the
// database uuid, NULL standing for this database.
template <class Add>
void walkModificationRows(VxChangeEntity* entity, const std::string& sql, const Value& args, bool withDbUuid,
                          const Value& thisDatabase, Add add) {
  walkRows(entity, sql, args, [&](VxKResultSet* rs) {
    MaskRow row;
    row.key = textColumn(rs, 0);
    if (row.key.isNil()) row.key = Value::null();
    row.mask = static_cast<uint64_t>(rs->longLongForColumnIndex(1));
    if (withDbUuid) {
      row.dbUuid = textColumn(rs, 2);
      if (row.dbUuid.isNil()) row.dbUuid = thisDatabase;
    }
    add(row);
  });
}

// uuid -> VxCombinedMask, the masks of a uuid OR-ed.
void orInto(platform::ValueDictionary& masks, const Value& key, uint64_t mask) {
  auto found = masks.find(key);
  if (found == masks.end()) {
    masks.emplace(key, Value(platform::makeRef<VxCombinedMask>(mask)));
    return;
  }
  Ref<VxCombinedMask> box = found->second.objectAs<VxCombinedMask>();
  if (box) box->setMask(box->mask() | mask);
}

constexpr const char* kMasksSql = "select changeUuid,changeMask from %@ where changeDate>=? and changeType is null";
constexpr const char* kMasksLimitSql =
    "select changeUuid,changeMask from %@ where changeDate>=? and changeType is null and changeUuid in (#?)";
constexpr const char* kDbMasksSql =
    "select changeUuid,changeMask,changeDbUuid from %@ where changeDate>=? and changeType is null";
constexpr const char* kDbMasksLimitSql =
    "select changeUuid,changeMask,changeDbUuid from %@ where changeDate>=? and changeType is null and changeUuid "
    "in (#?)";
constexpr const char* kDbMasksExcludeSql =
    "select changeUuid,changeMask,changeDbUuid from %@ where changeDate>=? and changeType is null and "
    "(changeDbUuid is null or changeDbUuid<>?)";
constexpr const char* kDbMasksLimitExcludeSql =
    "select changeUuid,changeMask,changeDbUuid from %@ where changeDate>=? and changeType is null and changeUuid "
    "in (#?) and (changeDbUuid is null or changeDbUuid<>?)";
constexpr const char* kExpressionMasksSql = "select %@,changeMask from %@ where changeDate>=? and changeType is null";
constexpr const char* kExpressionDbMasksSql =
    "select %@,changeMask,changeDbUuid from %@ where changeDate>=? and changeType is null";
constexpr const char* kExpressionDbMasksExcludeSql =
    "select %@,changeMask,changeDbUuid from %@ where changeDate>=? and changeType is null and "
    "(changeDbUuid is null or changeDbUuid<>?)";

// uuid -> database uuid -> VxCombinedMask.
void orIntoNested(platform::ValueDictionary& byUuid, const MaskRow& row) {
  Value& inner = byUuid[row.key];
  if (inner.isNil()) inner = Value::dictionary();
  orInto(inner.mutableDictionary(), row.dbUuid.isNil() ? Value::null() : row.dbUuid, row.mask);
}

}  // namespace

VxChangeEntity::VxChangeEntity(std::string tableName, Ref<VxKDatabaseManager> databaseManager, VxDatabase* database)
    : VxEntity(std::move(tableName), std::move(databaseManager), database) {
  addFieldWithType(VxModelId, kIntegerPrimaryKey);
  addFieldWithTypeOptions(VxChangeUuid, kVarchar, kCreateIndex);
  addFieldWithTypeOptions(VxChangeType, kInteger, kCreateIndex);
  addFieldWithType(VxChangeMask, kInteger);
  addFieldWithTypeOptions(VxChangeDate, kTimestamp, kCreateIndex);
  addFieldWithTypeOptions(VxChangeDbUuid, kVarchar, kCreateIndex);
  setCanCreateModels(false);
}

VxChangeEntity::VxChangeEntity(JoinTable, std::string tableName, Ref<VxKDatabaseManager> databaseManager,
                               VxDatabase* database)
    : VxEntity(std::move(tableName), std::move(databaseManager), database) {
  setCanCreateModels(false);
}

VxChangeEntity::~VxChangeEntity() = default;

// ----- writes ---------------------------------------------------------------------------

Value VxChangeEntity::createChangeForUuidTypeMaskChangeDateChangeDbUuid(const Value& uuid, int32_t type, uint64_t mask,
                                                                        std::optional<platform::Date> changeDate,
                                                                        const Value& changeDbUuid) {
  // A change of this database while such changes are ignored is not written.
  if (_ignoreCurrentDatabaseChanges && changeDbUuid.isNilOrNull()) return Value();
  if (uuid.isNilOrNull()) return Value();
  if (!databaseMgr() || databaseMgr()->readOnly()) return Value();

  Value modelId(nextModelId());
  // The mask is bound as an unsigned 64-bit number: the engine stores its bit pattern, so
  // bit 63 comes back whole when it is read as a 64-bit integer.
  Value args = Value::array({modelId, uuid, type == 0 ? Value::null() : Value(type),
                             mask == 0 ? Value::null() : Value(mask), Value(changeDate.value_or(platform::Date::now())),
                             changeDbUuid.isNil() ? Value::null() : changeDbUuid});
  executeUpdateWithArgs(persistModelSql(), args);
  return modelId;
}

Value VxChangeEntity::createChangeForUuidsTypeMaskChangeDateChangeDbUuid(const Value& uuids, int32_t type,
                                                                         uint64_t mask,
                                                                         std::optional<platform::Date> changeDate,
                                                                         const Value& changeDbUuid) {
  // A uuid whose change is not written adds no id.
  Value ids = Value::set();
  forEachMember(uuids, [&](const Value& uuid) {
    Value id = createChangeForUuidTypeMaskChangeDateChangeDbUuid(uuid, type, mask, changeDate, changeDbUuid);
    if (!id.isNil()) ids.mutableSet().insert(id);
  });
  return ids;
}

void VxChangeEntity::updateChangeForModelIdNewMaskChangeDate(const Value& modelId, uint64_t mask,
                                                             std::optional<platform::Date> changeDate) {
  if (_ignoreCurrentDatabaseChanges) return;
  Ref<VxKPreparedSql> sql;
  {
    platform::MutexLock g(_spinlock);
    sql = _updateMaskSql;
  }
  if (!sql) {
    // Made outside the spin lock; the first statement kept wins.
    Ref<VxKPreparedSql> made = sqlForUpdateOf({VxChangeMask, VxChangeDate});
    platform::MutexLock g(_spinlock);
    if (!_updateMaskSql) _updateMaskSql = made;
    sql = _updateMaskSql;
  }
  if (!sql) return;
  // Here a mask of 0 is written as 0, not NULL.
  executeUpdateWithArgs(sql, Value::array({Value(mask), Value(changeDate.value_or(platform::Date::now())), modelId}));
}

// ----- type queries ---------------------------------------------------------------------

Value VxChangeEntity::uuidsForChangeType(int32_t type) {
  return selectDistinctWhereArgs(VxChangeUuid, kTypeWhere, Value::array({Value(type)}));
}

Value VxChangeEntity::uuidsForChangeTypeAfterDateLimitToUuids(int32_t type, platform::Date date, const Value& limit) {
  if (limit.isNil())
    return selectDistinctWhereArgs(VxChangeUuid, kAfterDateTypeWhere, Value::array({Value(date), Value(type)}));
  return selectDistinctWhereArgs(VxChangeUuid, kAfterDateTypeLimitWhere,
                                 Value::array({Value(date), Value(type), limit}));
}

Value VxChangeEntity::uuidToDbMapForChangeTypeAfterDateLimitToUuids(int32_t type, platform::Date date,
                                                                    const Value& limit) {
  Value thisDatabase = databaseUuidOf(this);
  if (limit.isNil()) {
    return dictionaryForKeyValueDefaultValueWhereArgs(VxChangeUuid, VxChangeDbUuid, thisDatabase, kAfterDateTypeWhere,
                                                      Value::array({Value(date), Value(type)}));
  }
  return dictionaryForKeyValueDefaultValueWhereArgs(VxChangeUuid, VxChangeDbUuid, thisDatabase,
                                                    kAfterDateTypeLimitWhere,
                                                    Value::array({Value(date), Value(type), limit}));
}

Value VxChangeEntity::uuidsForConcatenatedChangeUuidChangeTypeAfterDateLimitToUuids(const std::string& expression,
                                                                                    int32_t type, platform::Date date,
                                                                                    const Value& limit) {
  Value uuids = selectDistinctWhereArgs(expression, kAfterDateTypeWhere, Value::array({Value(date), Value(type)}));
  std::optional<platform::ValueSet> members = membersOf(limit);
  if (!members || !uuids.setIf()) return uuids;
  platform::ValueSet kept;
  for (const Value& uuid : uuids.setValue()) {
    if (members->count(uuid)) kept.insert(uuid);
  }
  return Value::set(std::move(kept));
}

Value VxChangeEntity::uuidToDbMapForConcatenatedChangeUuidChangeTypeAfterDateLimitToUuids(const std::string& expression,
                                                                                          int32_t type,
                                                                                          platform::Date date,
                                                                                          const Value& limit) {
  // The entity's dictionary query takes field names only, and the expression is none: the
  // same dictionary (NULL database -> this database, rows without a key skipped, a later
  // row replacing an earlier one) is read from a select of the expression itself.
  Value thisDatabase = databaseUuidOf(this);
  platform::ValueDictionary map;
  walkRows(this, "select " + expression + ",changeDbUuid from " + tableName() + " where " + kAfterDateTypeWhere,
           Value::array({Value(date), Value(type)}), [&](VxKResultSet* rs) {
             Value key = textColumn(rs, 0);
             Value db = textColumn(rs, 1);
             if (db.isNil()) db = thisDatabase;
             if (!key.isNil() && !db.isNil()) map[key] = db;
           });
  std::optional<platform::ValueSet> members = membersOf(limit);
  if (!members) return Value::dictionary(std::move(map));
  platform::ValueDictionary kept;
  for (const Value& uuid : *members) {
    auto found = map.find(uuid);
    if (found != map.end()) kept.emplace(uuid, found->second);
  }
  return Value::dictionary(std::move(kept));
}

// ----- modification queries -------------------------------------------------------------

Value VxChangeEntity::modifiedUuidsToMasksAfterDateLimitToUuids(platform::Date date, const Value& limit) {
  platform::ValueDictionary masks;
  const bool limited = !limit.isNil();
  walkModificationRows(this, replaceFormat(limited ? kMasksLimitSql : kMasksSql, {tableName()}),
                       limited ? Value::array({Value(date), limit}) : Value::array({Value(date)}), false, Value(),
                       [&](const MaskRow& row) { orInto(masks, row.key, row.mask); });
  return Value::dictionary(std::move(masks));
}

Value VxChangeEntity::modifiedUuidsForDbToMasksAfterDateLimitToUuidsExcludeDbUuid(platform::Date date,
                                                                                  const Value& limit,
                                                                                  const Value& excludeDbUuid) {
  const bool limited = !limit.isNil();
  const bool excluding = !excludeDbUuid.isNil();
  const char* sql = limited ? (excluding ? kDbMasksLimitExcludeSql : kDbMasksLimitSql)
                            : (excluding ? kDbMasksExcludeSql : kDbMasksSql);
  Value args = Value::array({Value(date)});
  if (limited) args.mutableArray().push_back(limit);
  if (excluding) args.mutableArray().push_back(excludeDbUuid);
  Value thisDatabase = databaseUuidOf(this);
  platform::ValueDictionary byUuid;
  walkModificationRows(this, replaceFormat(sql, {tableName()}), args, true, thisDatabase,
                       [&](const MaskRow& row) { orIntoNested(byUuid, row); });
  return Value::dictionary(std::move(byUuid));
}

Value VxChangeEntity::modifiedUuidsToMasksForConcatenatedChangeUuidAfterDateLimitToUuids(const std::string& expression,
                                                                                         platform::Date date,
                                                                                         const Value& limit) {
  std::optional<platform::ValueSet> members = membersOf(limit);
  platform::ValueDictionary masks;
  walkModificationRows(this, replaceFormat(kExpressionMasksSql, {expression, tableName()}), Value::array({Value(date)}),
                       false, Value(), [&](const MaskRow& row) {
                         if (members && !members->count(row.key)) return;
                         orInto(masks, row.key, row.mask);
                       });
  return Value::dictionary(std::move(masks));
}

Value VxChangeEntity::modifiedUuidsForDbToMasksForConcatenatedChangeUuidAfterDateLimitToUuidsExcludeDbUuid(
    const std::string& expression, platform::Date date, const Value& limit, const Value& excludeDbUuid) {
  std::optional<platform::ValueSet> members = membersOf(limit);
  const bool excluding = !excludeDbUuid.isNil();
  Value args = excluding ? Value::array({Value(date), excludeDbUuid}) : Value::array({Value(date)});
  Value thisDatabase = databaseUuidOf(this);
  platform::ValueDictionary byUuid;
  walkModificationRows(
      this, replaceFormat(excluding ? kExpressionDbMasksExcludeSql : kExpressionDbMasksSql, {expression, tableName()}),
      args, true, thisDatabase, [&](const MaskRow& row) {
        if (members && !members->count(row.key)) return;
        orIntoNested(byUuid, row);
      });
  return Value::dictionary(std::move(byUuid));
}

// ----- copies ---------------------------------------------------------------------------

Ref<VxKPreparedSql> VxChangeEntity::readForDupSqlWhere(const std::string& where) {
  // A copied row keeps naming the database it came from: NULL ("this database") becomes
  // this database's uuid.
  std::string dbUuid = VxChangeDbUuid;
  if (Value uuid = databaseUuidOf(this)) dbUuid = "coalesce(" + dbUuid + "," + sqlLiteral(uuid.text()) + ")";
  return sqlForSelectOfWhere({VxModelId, VxChangeUuid, VxChangeType, VxChangeMask, VxChangeDate, dbUuid}, where);
}

// ----- concatenated uuids ---------------------------------------------------------------

Value VxChangeEntity::concatenateUuidsSecondUuid(const Value& first, const Value& second) {
  if (first.isNilOrNull() || second.isNilOrNull()) return Value();
  return Value(first.stringValue() + "#" + second.stringValue());
}

Value VxChangeEntity::concatenateUuidSetSecondSet(const Value& first, const Value& second) {
  platform::ValueSet joined;
  forEachMember(first, [&](const Value& a) {
    forEachMember(second, [&](const Value& b) {
      Value pair = concatenateUuidsSecondUuid(a, b);
      if (!pair.isNil()) joined.insert(pair);
    });
  });
  return Value::set(std::move(joined));
}

}  // namespace JVMB_QUILLA
