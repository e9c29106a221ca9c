// Entity definition: fields, special columns, indexes, table creation, the in-memory
// filter registry, the type tables and the hooks.
#include "store/VxEntity.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <exception>
#include <mutex>

#include "sql/VxConstants.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxLockedDictionary.h"
#include "sql/VxLockedSet.h"
#include "store/VxBoolRidIndex.h"
#include "store/VxDatabase.h"
#include "store/VxLockedRidList.h"
#include "store/VxModel.h"
#include "store/VxModelFilter.h"
#include "store/VxRidIndex.h"
#include "store/VxRidIndexEntity.h"
#include "store/VxRidIter.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

// Holds the definition of one table and derives its schema, lookups and type names from it.
// Construction makes empty registries; adding a field then fills the ordered lists, the lookup by
// name and the flags for special columns, and createTableIfMissing turns the result into schema
// statements under the connection lock. The row-id index entity has to be set before a field that
// wants a row-id index is added, and fields have to be added before the joined field lists are
// first asked for, because those are made once. Filters for where texts are kept in two
// dictionaries, one for registered filters and one for filters made on demand.
QUILLAN_DEFINE_CLASS(VxEntity, platform::Object, nullptr, nullptr)

namespace {

bool equalsIgnoringCase(const std::string& a, const char* b) {
  size_t n = std::char_traits<char>::length(b);
  // Equal lengths let the loop index both texts with one counter.
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    // The casts are needed because tolower is undefined for negative values, which bytes above 127
    // are where char is signed.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Runs one schema statement with the engine's plain execute call; its result code.
// REQUIRES: the connection lock (asserted).
int execute(VxKDatabaseManager* db, const std::string& sql) {
  db->assertDatabaseLockHeld();
  // Any code other than SQLITE_OK counts as a failure for createTableIfMissing, so a closed
  // connection is reported like a failed statement.
  if (!db->db()) return SQLITE_MISUSE;
  return sqlite3_exec(db->db(), sql.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace

// ----- creation -------------------------------------------------------------------------

VxEntity::VxEntity(std::string tableName, Ref<VxKDatabaseManager> databaseManager, VxDatabase* database)
    : _database(database), _databaseManager(std::move(databaseManager)), _tableName(std::move(tableName)) {
  initialize();
  // The registries are made here and start empty, which lets methods such as ridIndexes() use them
  // without a null check.
  _inMemoryFilters = VxFilterDictionary::dictionary();
  _entityMemoryFilters = VxFilterDictionary::dictionary();
  _ridIndexes = VxRidIndexDictionary::dictionary();
  _commonQueries = VxStatementCache::dictionary();
  _commonDistinctQueries = VxStatementCache::dictionary();
  _commonUpdates = VxStatementCache::dictionary();
  _commonModifies = VxStatementCache::dictionary();
  _commonMultiUpdates = VxStatementCache::dictionary();
  _commonDeletes = VxStatementCache::dictionary();
  _reusableStrings = VxLockedSet<Value>::set();
  _cachedModelIdList = platform::makeRef<VxLockedRidList>();
}

VxEntity::~VxEntity() = default;

Ref<VxEntity> VxEntity::createWithTableNameForDatabaseManager(std::string tableName,
                                                              Ref<VxKDatabaseManager> databaseManager) {
  Ref<VxDatabase> database = VxDatabase::defaultDatabase();
  // An entity made this way belongs to the default database; without one none is made.
  if (!database) return nullptr;
  return platform::makeRef<VxEntity>(std::move(tableName), std::move(databaseManager), database.get());
}

void VxEntity::initialize() {
  // The shared YES and NO of the store are the SQL layer's constants, made with the
  // program; the class descriptor enters the registry once.
  static std::once_flag once;
  std::call_once(once, [] {
    (void)gKTrue;
    (void)gKFalse;
    staticClass();
  });
}

// ----- definition -----------------------------------------------------------------------

void VxEntity::addFieldWithTypeOptionsChangeMask(const std::string& givenName, int32_t type, int32_t options,
                                                 uint64_t changeMask) {
  if (givenName.empty()) return;
  std::string name = givenName;
  // The special columns keep their canonical spelling, whatever case they were given in.
  if (equalsIgnoringCase(name, VxModelId)) {
    name = VxModelId;
    // The model id column brings a derived field for its maximum, with the same type.
    // recomputeNextModelId selects that expression to find the next free id, and does so only when
    // _hasModelIdField is set.
    addDerivedFieldWithType(VxMaxModelId, type);
    _hasModelIdField = true;
  } else if (equalsIgnoringCase(name, VxUuid)) {
    name = VxUuid;
    _hasUuidField = true;
  } else if (equalsIgnoringCase(name, VxCreateDate)) {
    name = VxCreateDate;
    _hasCreateDateField = true;
  } else if (equalsIgnoringCase(name, VxModDate)) {
    name = VxModDate;
    _hasModDateField = true;
  } else if (equalsIgnoringCase(name, VxIsInTrash)) {
    name = VxIsInTrash;
    _hasIsInTrashField = true;
  }
  // The name goes in after its spelling was settled, so lookups by the column constants find it.
  // The order of these calls becomes the column order of the table, of the field lists and of the
  // copy statement's arguments.
  _fieldNames.push_back(name);
  if (type == kVarcharPrimaryKey || type == kIntegerPrimaryKey) _primaryKeyField = name;
  auto def = platform::makeRef<VxFieldDef>(name, type, options, changeMask);
  _fieldDefs.push_back(def);
  _fieldDefsByName[name] = def;
  // Has to follow the entry into _fieldDefsByName, because addRidIndexForField finds the
  // definition by name.
  if (options & kRidIndex) addRidIndexForField(name);
  // One field with a change mask is enough to turn this on for the whole entity.
  if (changeMask != 0) _supportsOpenClose = true;
}

void VxEntity::addDerivedFieldWithType(const std::string& expression, int32_t type) {
  if (expression.empty()) return;
  auto def = platform::makeRef<VxFieldDef>(expression, type, kLazyLoad | kDerivedField, 0);
  // Kept apart from _fieldDefs and _fieldNames, so an expression becomes neither a table column
  // nor part of the field lists; it can only be looked up by its text.
  _derivedFieldDefs.push_back(def);
  _fieldDefsByName[expression] = def;
}

// Only records the columns; the index itself is made by createTableIfMissing, so this has to be
// called before it.
void VxEntity::addMultiColumnIndexUnique(const std::vector<std::string>& columnNames, bool unique) {
  if (columnNames.empty()) return;
  (unique ? _uniqueMultiColumnIndexes : _multiColumnIndexes).push_back(columnNames);
}

void VxEntity::setRidIndexEntity(Ref<VxRidIndexEntity> ridIndexEntity) { _ridIndexEntity = std::move(ridIndexEntity); }

void VxEntity::addRidIndexForField(const std::string& name) {
  if (!_ridIndexEntity) return;
  Ref<VxFieldDef> def = fieldDefForField(name);
  if (!def) return;
  Ref<VxRidIndex> index;
  switch (def->fieldType()) {
    case kVarchar:
    case kVarcharPrimaryKey:
    case kIntegerPrimaryKey:
    case kIntegerAsNumber:
    case kInteger:
      index = platform::makeRef<VxRidIndex>(name, _ridIndexEntity->returnsIdColumn(), _ridIndexEntity);
      break;
    case kBool:
      index = platform::makeRef<VxBoolRidIndex>(name, _ridIndexEntity->returnsIdColumn(), _ridIndexEntity);
      break;
    default:
      // Decimal, timestamp and blob fields get no row-id index, even when their options ask for
      // one.
      return;
  }
  if (!index) return;
  // The key has to be the field name: ridIndexForFieldName looks indexes up by it, and
  // repairRidIndexes puts the keys into its select as column names.
  _ridIndexes->setObjectForKey(index, index->indexName());
  def->setRidIndex(index);
}

void VxEntity::setModelClass(const platform::Class* modelClass) {
  _modelClass = modelClass;
  // Entities that do not create models skip the hook, which is empty in the base.
  if (_canCreateModels) setupIntrospection();
}

// ----- lookups of the definition --------------------------------------------------------

Ref<VxFieldDef> VxEntity::fieldDefForField(const std::string& name) const {
  // Matches the exact spelling, unlike addFieldWithTypeOptionsChangeMask, which takes special
  // columns in any case. Derived fields are found by their expression.
  auto it = _fieldDefsByName.find(name);
  return it == _fieldDefsByName.end() ? nullptr : it->second;
}

std::vector<Ref<VxFieldDef>> VxEntity::fieldDefsForFields(const std::vector<std::string>& names) const {
  std::vector<Ref<VxFieldDef>> defs;
  defs.reserve(names.size());
  for (const auto& name : names) {
    // Unknown names are dropped, so the result can be shorter than names: {a, x, b} without a
    // field x gives the definitions of a and b. Do not pair the result with names by position.
    if (Ref<VxFieldDef> def = fieldDefForField(name)) defs.push_back(std::move(def));
  }
  return defs;
}

int32_t VxEntity::typeForField(const std::string& name) const {
  Ref<VxFieldDef> def = fieldDefForField(name);
  if (!def) return 0;
  // Bool fields are reported as integer numbers, so callers never see kBool from here; 0 means an
  // unknown field.
  return def->fieldType() == kBool ? kIntegerAsNumber : def->fieldType();
}

std::vector<int32_t> VxEntity::fieldTypesForFields(const std::vector<std::string>& names) const {
  std::vector<int32_t> types;
  types.reserve(names.size());
  // Keeps one entry for each name, with 0 for an unknown one, so positions match names, unlike in
  // fieldDefsForFields.
  for (const auto& name : names) types.push_back(typeForField(name));
  return types;
}

bool VxEntity::hasIndexForField(const std::string& name) const {
  Ref<VxFieldDef> def = fieldDefForField(name);
  return def && def->isIndexed();
}

uint64_t VxEntity::changeMaskForField(const std::string& name) const {
  Ref<VxFieldDef> def = fieldDefForField(name);
  // An unknown field gives 0, the same as a field without a mask.
  return def ? def->changeMask() : 0;
}

std::vector<std::string> VxEntity::autoLoadFields() const {
  std::vector<std::string> names;
  for (const auto& def : _fieldDefs) {
    // Keeps the order of definition, which the auto-load select and the persist statement rely on
    // for their columns and arguments.
    if (!def->isLazyLoaded()) names.push_back(def->fieldName());
  }
  return names;
}

std::string VxEntity::allFieldsList() {
  platform::MutexLock g(_listsLock);
  // A flag of its own records that the list was made, since an entity without fields has a valid
  // empty list.
  if (!_allFieldsListMade) {
    _allFieldsList = makeList(_fieldNames);
    _allFieldsListMade = true;
  }
  return _allFieldsList;
}

std::string VxEntity::autoLoadFieldList() {
  platform::MutexLock g(_listsLock);
  if (!_autoLoadFieldListMade) {
    // autoLoadFields() takes no lock itself, so it can be called while _listsLock is held.
    _autoLoadFieldList = makeList(autoLoadFields());
    _autoLoadFieldListMade = true;
  }
  return _autoLoadFieldList;
}

// Gives null rather than an empty dictionary, so that loading, saving and repairing can skip
// entities without row-id indexes with one test.
Ref<VxRidIndexDictionary> VxEntity::ridIndexes() const { return _ridIndexes->count() == 0 ? nullptr : _ridIndexes; }

Ref<VxRidIndex> VxEntity::ridIndexForFieldName(const std::string& name) const {
  return _ridIndexes->objectForKey(name);
}

// ----- type tables ----------------------------------------------------------------------

std::optional<std::string> VxEntity::stringForSqlType(int32_t type) {
  switch (type) {
    case kVarchar:
      return "varchar";
    case kVarcharPrimaryKey:
      return "varchar primary key";
    case kIntegerPrimaryKey:
      // In SQLite a column declared exactly "integer primary key" is an alias of the rowid, so
      // this text must not be changed to a variant such as "int primary key".
      return "integer primary key";
    case kIntegerAsNumber:
    case kInteger:
    case kBool:
      // Three types share one column type; the difference between them shows only when a value is
      // read.
      return "integer";
    case kDecimal:
    case kDecimalAsNumber:
      return "decimal";
    case kTimestamp:
    case kTimestampAsTimeInterval:
      return "timestamp";
    case kDataBlob:
      return "blob";
    default:
      return std::nullopt;
  }
}

// Gives each type its own name, so it tells apart what stringForSqlType merges: kInteger, kBool
// and kIntegerAsNumber are all "integer" there.
std::optional<std::string> VxEntity::sqlTypeStringForSqlType(int32_t type) {
  switch (type) {
    case kVarchar:
      return "kVarchar";
    case kVarcharPrimaryKey:
      return "kVarcharPrimaryKey";
    case kIntegerPrimaryKey:
      return "kIntegerPrimaryKey";
    case kIntegerAsNumber:
      return "kIntegerAsNumber";
    case kInteger:
      return "kInteger";
    case kBool:
      return "kBool";
    case kDecimal:
      return "kDecimal";
    case kDecimalAsNumber:
      return "kDecimalAsNumber";
    case kTimestamp:
      return "kTimestamp";
    case kTimestampAsTimeInterval:
      return "kTimestampAsTimeInterval";
    case kDataBlob:
      return "kDataBlob";
    default:
      return std::nullopt;
  }
}

// Gives Objective-C type names. A trailing "*" marks an object type, and for the known types these
// are the ones for which needRetainForSqlType answers true.
std::optional<std::string> VxEntity::classForSqlType(int32_t type) {
  switch (type) {
    case kVarchar:
    case kVarcharPrimaryKey:
      return "NSString*";
    case kIntegerPrimaryKey:
    case kIntegerAsNumber:
      return "NSNumber*";
    case kInteger:
      return "NSInteger";
    case kBool:
      return "BOOL";
    case kDecimal:
      return "double";
    case kDecimalAsNumber:
      return "NSNumber*";
    case kTimestamp:
      return "NSDate*";
    case kTimestampAsTimeInterval:
      return "NSTimeInterval";
    case kDataBlob:
      return "NSData*";
    default:
      return std::nullopt;
  }
}

std::optional<std::string> VxEntity::readerForSqlType(int32_t type) {
  const char* name = nullptr;
  switch (type) {
    case kVarchar:
    case kVarcharPrimaryKey:
      name = "stringValueForField";
      break;
    case kIntegerPrimaryKey:
    case kIntegerAsNumber:
    case kInteger:
    case kDecimal:
    case kDecimalAsNumber:
      // Plain and boxed numbers, integer or decimal, share one reader, which returns a number
      // object.
      name = "numberValueForField";
      break;
    case kTimestamp:
    case kTimestampAsTimeInterval:
      name = "dateValueForField";
      break;
    case kDataBlob:
      name = "dataValueForField";
      break;
    default:
      return std::nullopt;  // kBool has no field reader
  }
  // Completes the selector: kVarchar gives "stringValueForField:forModelId:".
  return std::string(name) + ":forModelId:";
}

// Names the reader for a column of a result set. Unlike readerForSqlType it separates plain from
// boxed values, so kInteger and kIntegerAsNumber differ, and it covers kBool.
std::optional<std::string> VxEntity::indexedReaderForSqlType(int32_t type) {
  const char* name = nullptr;
  switch (type) {
    case kVarchar:
    case kVarcharPrimaryKey:
      name = "stringForColumnIndex";
      break;
    case kIntegerPrimaryKey:
    case kIntegerAsNumber:
      name = "intNumberForColumnIndex";
      break;
    case kInteger:
      name = "intForColumnIndex";
      break;
    case kBool:
      name = "boolForColumnIndex";
      break;
    case kDecimal:
      name = "doubleForColumnIndex";
      break;
    case kDecimalAsNumber:
      name = "doubleNumberForColumnIndex";
      break;
    case kTimestamp:
      name = "dateForColumnIndex";
      break;
    case kTimestampAsTimeInterval:
      name = "timeIntervalForColumnIndex";
      break;
    case kDataBlob:
      name = "dataForColumnIndex";
      break;
    default:
      return std::nullopt;
  }
  return std::string(name) + ":";
}

bool VxEntity::needRetainForSqlType(int32_t type) {
  // Lists the plain value types, so any other number, even one that is no known type, counts as an
  // object.
  return !(type == kInteger || type == kBool || type == kDecimal || type == kTimestampAsTimeInterval);
}

// ----- schema ---------------------------------------------------------------------------

bool VxEntity::createTableIfMissing() {
  if (!_databaseManager) return false;
  // Nothing can be created on a read-only connection, so this counts as success and the table is
  // not checked.
  if (_databaseManager->readOnly()) return true;
  std::string sql = "create table if not exists " + _tableName + " (";
  bool first = true;
  for (const auto& def : _fieldDefs) {
    sql += first ? "" : ", ";
    // A varchar field a and an integer field b give "create table if not exists T (a varchar, b
    // integer)". A type without SQL text leaves the column untyped.
    sql += def->fieldName() + " " + stringForSqlType(def->fieldType()).value_or("");
    first = false;
  }
  sql += ")";
  bool indexesMade = true;
  try {
    // Held for the table and its single-column indexes together, as execute() asserts. It is
    // released at the end of the try block, and createIndexOnColumnNamesUnique takes it again for
    // itself.
    platform::MutexLock hold(_databaseManager->databaseLock());
    if (execute(_databaseManager.get(), sql) != SQLITE_OK) return false;
    for (const auto& def : _fieldDefs) {
      if (!def->isIndexed()) continue;
      const std::string& field = def->fieldName();
      std::string index =
          "create index if not exists " + _tableName + "_" + field + "_index on " + _tableName + "(" + field + ")";
      // A failed index does not stop the loop: the others are still tried, and only then does the
      // method return false, before any multi-column index.
      if (execute(_databaseManager.get(), index) != SQLITE_OK) indexesMade = false;
    }
  } catch (const std::exception&) {
    (void)_logErrors();
    return false;
  }
  if (!indexesMade) return false;
  for (const auto& columns : _multiColumnIndexes) createIndexOnColumnNamesUnique(columns, false);
  for (const auto& columns : _uniqueMultiColumnIndexes) createIndexOnColumnNamesUnique(columns, true);
  // The row-id index table is a cache of the rows: without it the indexes load empty.
  if (_ridIndexEntity) (void)_ridIndexEntity->createTableIfMissing();
  return true;
}

int64_t VxEntity::createIndexOnColumnNamesUnique(const std::vector<std::string>& columnNames, bool unique) {
  if (columnNames.empty() || !_databaseManager) return 0;
  std::string name = _tableName;
  // Columns {a, b} of table T give "T_a_b_index". Column order is part of the name, so {b, a} is a
  // different index. A single column a gives "T_a_index", the name createTableIfMissing also uses,
  // and "if not exists" then keeps whichever came first.
  for (const auto& column : columnNames) name += "_" + column;
  name += "_index";
  // With unique NO this reads "create  index" (two blanks): the text the store always ran.
  std::string sql = std::string("create ") + (unique ? "unique" : "") + " index if not exists " + name + " on " +
                    _tableName + "(" + makeList(columnNames) + ")";
  try {
    // execute() asserts this lock.
    platform::MutexLock hold(_databaseManager->databaseLock());
    return execute(_databaseManager.get(), sql);
  } catch (const std::exception&) {
    (void)_logErrors();
    return 0;
  }
}

// ----- in-memory filter registry --------------------------------------------------------

Ref<VxModelFilter> VxEntity::registerEntityMemoryFilterForWhere(const std::string& where) {
  if (where.empty()) return nullptr;
  Ref<VxModelFilter> filter = createModelFilterForWhere(where);
  if (!filter) return nullptr;
  // Registering the same where text again replaces the earlier filter; a text that yields no
  // filter leaves the registry as it was.
  _entityMemoryFilters->setObjectForKey(filter, where);
  return filter;
}

Ref<VxModelFilter> VxEntity::entityMemoryFilterForWhere(const std::string& where) const {
  if (where.empty()) return nullptr;
  // Finds registered filters only and never makes one, unlike inMemoryFilterForWhere.
  return _entityMemoryFilters->objectForKey(where);
}

Ref<VxModelFilter> VxEntity::inMemoryFilterForWhere(const std::string& where) {
  if (where.empty()) return nullptr;
  // Filters made on demand are looked up first, so one already made for this text keeps being
  // returned even if a filter is registered for it later.
  if (Ref<VxModelFilter> filter = _inMemoryFilters->objectForKey(where)) return filter;
  // A registered filter is returned without being copied into _inMemoryFilters, so registering a
  // new one for the text takes effect at the next call.
  if (Ref<VxModelFilter> filter = _entityMemoryFilters->objectForKey(where)) return filter;
  Ref<VxModelFilter> filter = createModelFilterForWhere(where);
  if (!filter) return nullptr;  // refused texts are parsed again at the next call
  _inMemoryFilters->setObjectForKey(filter, where);
  return filter;
}

// ----- other ----------------------------------------------------------------------------

std::string VxEntity::description() const {
  char address[32];
  // "0x", 16 hex digits and the terminator take 19 characters on a 64-bit platform, well within
  // the buffer.
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  std::string text = getClass()->name() + "<" + address + "> for tableName '" + _tableName + "': (\n";
  for (const auto& def : _fieldDefs) {
    // Lists table fields only; derived fields are left out, and a type without SQL text shows as
    // "(null)".
    text += def->fieldName() + " " + stringForSqlType(def->fieldType()).value_or("(null)") + "\n";
  }
  return text + ")";
}

bool VxEntity::_logErrors() const { return _databaseManager && _databaseManager->logErrors(); }

// ----- hooks the base leaves empty ------------------------------------------------------

void VxEntity::setupIntrospection() {}
void VxEntity::updateModel(VxModel*) {}
void VxEntity::reportCachedSql() {}
void VxEntity::whereUsed(const std::string&) {}
// Nil here goes with the empty column list below: the base asks for no info columns and so has
// nothing to load.
Value VxEntity::loadInfoDictionariesFromResultSet(VxKResultSet*) { return Value(); }
std::vector<std::string> VxEntity::infoDictionaryColumns() { return {}; }

}  // namespace JVMB_QUILLA
