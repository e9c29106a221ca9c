#pragma once
// VxEntity: the mapping of one SQL table of one database file to one model class.
//
// An entity holds the table's field definitions, builds and caches every statement it runs,
// hands its writes to the connection's write queue, keeps the model objects it loaded
// (by id and uuid), answers the query families of the store (from SQL, or from a
// registered in-memory filter), loads models from rows, keeps row-id indexes and copies,
// updates and deletes rows in bulk. Library table classes derive from it: they declare
// their fields in their constructor, set the model class and override the hooks.
//
// Threading: the definition (fields, indexes, filters registered, model class) is made on
// one thread before the entity is registered with its database, and only read afterwards.
// Everything else may be called from any thread: the statement caches, filter registry and
// model maps are locked collections, the set of cached models has a read-write lock, the
// next model id and the cache insertions use `_spinlock`. The spin lock is never held while
// a statement is prepared or run, nor while the connection lock is taken.
//
// Construction: while a table class's constructor runs, the entity's reference count is 0.
// Code called from the constructor must not make a Ref from `this` (a Ref that goes away
// again would destroy the half-built entity); back references are plain pointers.
//
//   class NoteEntity : public VxEntity {
//    public:
//     NoteEntity(std::string t, Ref<VxKDatabaseManager> m, VxDatabase* d)
//         : VxEntity(std::move(t), std::move(m), d) {
//       addFieldWithType(VxModelId, kIntegerPrimaryKey);
//       addFieldWithTypeOptions("name", kVarchar, kCreateIndex);
//       setModelClass(Note::staticClass());
//     }
//     Ref<VxModel> loadModelFromResultSet(VxKResultSet* rs) override;
//   };
//   auto notes = entity->modelsWhere("name=?", "x");   // std::optional<VxModelSet>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Class.h"
#include "platform/Date.h"
#include "platform/Locks.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "sql/VxKPreparedSql.h"
#include "sql/VxKeptStatement.h"
#include "sql/VxSqlWriteOwner.h"
#include "store/VxFieldDef.h"
#include "store/VxModelCollections.h"
#include "store/VxModelTable.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

class VxAddress;
class VxDatabase;
class VxKCanceler;
class VxKDatabaseManager;
class VxKResultSet;
template <class K, class V>
class VxLockedDictionary;
class VxLockedRidList;
template <class T>
class VxLockedSet;
class VxModel;
class VxModelFilter;
class VxRidIndex;
class VxRidIndexEntity;
class VxRidIter;
class VxRidList;

// Special column names.
inline constexpr const char* VxModelId = "modelId";
inline constexpr const char* VxUuid = "uuid";
inline constexpr const char* VxCreateDate = "createDate";
inline constexpr const char* VxModDate = "modDate";
inline constexpr const char* VxIsInTrash = "isInTrash";
inline constexpr const char* VxMaxModelId = "max(modelId)";
// Further column names of the store.
inline constexpr const char* VxRowId = "rowId";
inline constexpr const char* VxIsDeleted = "isDeleted";
// Names exported by the store that no operation here reads.
inline constexpr const char* kModels = "models";
inline constexpr const char* kProperty = "property";
inline constexpr const char* kSelf = "self";
inline constexpr const char* kSelector = "selector";
inline constexpr const char* kResult = "result";
inline constexpr const char* kMessage = "message";
inline constexpr const char* kArg1 = "arg1";
inline constexpr const char* kArg2 = "arg2";
inline constexpr const char* kArg3 = "arg3";
inline constexpr const char* kArg4 = "arg4";
inline constexpr const char* kArg5 = "arg5";
inline constexpr const char* kArg6 = "arg6";
inline constexpr const char* kArg7 = "arg7";
inline constexpr const char* kArg8 = "arg8";

// The locked dictionaries an entity keeps.
using VxStatementDictionary = VxLockedDictionary<std::string, platform::Ref<VxKPreparedSql>>;    // select list ->
using VxStatementCache = VxLockedDictionary<std::string, platform::Ref<VxStatementDictionary>>;  // where text ->
using VxFilterDictionary = VxLockedDictionary<std::string, platform::Ref<VxModelFilter>>;        // where text ->
using VxRidIndexDictionary = VxLockedDictionary<std::string, platform::Ref<VxRidIndex>>;         // field name ->

// Where texts of this many UTF-16 units or more are not kept in the statement caches of
// selects, distinct selects, updates and modifies.
inline constexpr size_t kMaxCachedWhereLength = 500;
// Largest number of ids bound to one query when a large id list is loaded in chunks.
inline constexpr uint64_t kIdListChunkLimit = 4500000;
// Default number of cached models one flush sweep examines.
inline constexpr uint64_t kDefaultFlushModelCount = 2500;

// The argument array of a where text followed by its values in the call: one value per
// placeholder, nil becoming the null value (the placeholder rule of the SQL layer).
inline platform::Value vxGatherArgs(const VxKSqlSource& sql, std::initializer_list<platform::Value> values) {
  return VxKPreparedSql::gatherArgsForSqlVarArgs(sql, platform::ValueArray(values));
}

// The entity owns its queued writes: VxSqlOperation reaches the connection and the
// outstanding count through VxSqlWriteOwner.
class VxEntity : public VxSqlWriteOwner {
  QUILLAN_CLASS
 public:
  using Value = platform::Value;
  template <class T>
  using Ref = platform::Ref<T>;
  // Where texts: the empty text means "no where text" (a nil where text).

  // ===== Creation =========================================================================

  // initWithTableName:forDatabaseManager:forDatabase:, the designated initializer. The
  // database is not retained: it owns its entities.
  VxEntity(std::string tableName, Ref<VxKDatabaseManager> databaseManager, VxDatabase* database);
  ~VxEntity() override;
  // initWithTableName:forDatabaseManager: on the default database; nil when there is none.
  [[nodiscard]] static Ref<VxEntity> createWithTableNameForDatabaseManager(std::string tableName,
                                                                           Ref<VxKDatabaseManager> databaseManager);
  // The one-time class initialisation: makes the shared gKTrue / gKFalse when not yet made.
  // The constructor runs it; calling it again does nothing.
  static void initialize();

  // ===== Definition (table class constructors, before registration) ======================

  // addField:withType:options:changeMask: and its short forms. An empty name does nothing.
  void addFieldWithTypeOptionsChangeMask(const std::string& name, int32_t type, int32_t options, uint64_t changeMask);
  void addFieldWithType(const std::string& name, int32_t type) { addFieldWithTypeOptionsChangeMask(name, type, 0, 0); }
  void addFieldWithTypeOptions(const std::string& name, int32_t type, int32_t options) {
    addFieldWithTypeOptionsChangeMask(name, type, options, 0);
  }
  void addFieldWithTypeChangeMask(const std::string& name, int32_t type, uint64_t changeMask) {
    addFieldWithTypeOptionsChangeMask(name, type, 0, changeMask);
  }
  // A select expression that is no column (options kLazyLoad | kDerivedField).
  void addDerivedFieldWithType(const std::string& expression, int32_t type);
  // An empty list is ignored.
  void addMultiColumnIndexUnique(const std::vector<std::string>& columnNames, bool unique);
  // Must be set before the fields that carry kRidIndex are declared.
  void setRidIndexEntity(Ref<VxRidIndexEntity> ridIndexEntity);
  const Ref<VxRidIndexEntity>& ridIndexEntity() const { return _ridIndexEntity; }
  // Creates the row-id index of a declared field (type codes 0, 1, 3, 4, 5 and 7).
  void addRidIndexForField(const std::string& name);
  // Sets the model class (a class descriptor with its factory); then, when models can be
  // created, the hook setupIntrospection.
  void setModelClass(const platform::Class* modelClass);
  const platform::Class* modelClass() const { return _modelClass; }
  void setCanCreateModels(bool yes) { _canCreateModels = yes; }
  bool canCreateModels() const { return _canCreateModels; }
  void setCanPrepareSql(bool yes) { _canPrepareSql.store(yes); }
  bool canPrepareSql() const { return _canPrepareSql.load(); }
  void setHasInfoDictionary(bool yes) { _hasInfoDictionary = yes; }
  bool hasInfoDictionary() const { return _hasInfoDictionary; }

  // ===== Lookups of the definition =======================================================

  // The definition of a column or derived field; nil for an undeclared name.
  Ref<VxFieldDef> fieldDefForField(const std::string& name) const;
  // The definitions found, in the given order; undeclared names are skipped.
  std::vector<Ref<VxFieldDef>> fieldDefsForFields(const std::vector<std::string>& names) const;
  // The type code; kBool answers kIntegerAsNumber; 0 for an undeclared name.
  int32_t typeForField(const std::string& name) const;
  std::vector<int32_t> fieldTypesForFields(const std::vector<std::string>& names) const;
  bool hasIndexForField(const std::string& name) const;
  uint64_t changeMaskForField(const std::string& name) const;
  // Names of the fields without kLazyLoad, in declaration order.
  std::vector<std::string> autoLoadFields() const;
  // The column names joined by ",", built on first use and kept.
  std::string allFieldsList();
  std::string autoLoadFieldList();
  const std::vector<std::string>& fieldNames() const { return _fieldNames; }
  const std::vector<Ref<VxFieldDef>>& fieldDefs() const { return _fieldDefs; }
  // The last field declared kVarcharPrimaryKey or kIntegerPrimaryKey; empty when none.
  const std::string& primaryKeyField() const { return _primaryKeyField; }
  // Index name (field name) -> VxRidIndex; nil while the entity has no row-id index.
  Ref<VxRidIndexDictionary> ridIndexes() const;
  Ref<VxRidIndex> ridIndexForFieldName(const std::string& name) const;
  bool hasModelIdField() const { return _hasModelIdField; }
  bool hasUuidField() const { return _hasUuidField; }
  bool hasCreateDateField() const { return _hasCreateDateField; }
  bool hasModDateField() const { return _hasModDateField; }
  bool hasIsInTrashField() const { return _hasIsInTrashField; }
  bool supportsOpenClose() const { return _supportsOpenClose; }
  VxDatabase* database() const { return _database.load(std::memory_order_acquire); }
  // The entity's connection (the write owner's connection).
  Ref<VxKDatabaseManager> databaseMgr() const override;
  const std::string& tableName() const { return _tableName; }

  // Type tables of the field type codes (nullopt for codes outside the tables).
  static std::optional<std::string> stringForSqlType(int32_t type);         // "varchar" ...
  static std::optional<std::string> sqlTypeStringForSqlType(int32_t type);  // "kVarchar" ...
  static std::optional<std::string> classForSqlType(int32_t type);          // "NSString*" ...
  static std::optional<std::string> readerForSqlType(int32_t type);         // "...ForField:forModelId:"
  static std::optional<std::string> indexedReaderForSqlType(int32_t type);  // "...ForColumnIndex:"
  static bool needRetainForSqlType(int32_t type);

  // ===== Schema ===========================================================================

  // Creates the table and its indexes when missing (hook). YES at once when read-only.
  [[nodiscard]] virtual bool createTableIfMissing();
  // Result code of the engine (0 for success); 0 for an empty list.
  int64_t createIndexOnColumnNamesUnique(const std::vector<std::string>& columnNames, bool unique);

  // ===== In-memory filter registry =======================================================

  // Builds and registers the filter of exactly this where text; nil when the filter
  // language refuses it (nothing registered).
  Ref<VxModelFilter> registerEntityMemoryFilterForWhere(const std::string& where);
  // The registered filter of exactly this where text, else nil.
  Ref<VxModelFilter> entityMemoryFilterForWhere(const std::string& where) const;
  // Any filter of this where text (registered, remembered, or built now and remembered);
  // nil when the language refuses it (not remembered).
  Ref<VxModelFilter> inMemoryFilterForWhere(const std::string& where);

  std::string description() const override;
  // The connection's logErrors; asked by every exception handler, the answer ignored.
  bool _logErrors() const;

  // ===== SQL text and statement caches ===================================================

  // "select %@ from %@"; empty (nil) for an empty column text.
  std::string selectPrefixForColumn(const std::string& columnText) const;
  std::string selectPrefixForColumns(const std::vector<std::string>& columnNames) const;
  // "select distinct %@ from %@".
  std::string selectDistinctPrefixForColumn(const std::string& columnText) const;
  // sqlForSelect:where: (cached select of a column text).
  Ref<VxKPreparedSql> sqlForSelectWhere(const std::string& columnText, const std::string& where);
  Ref<VxKPreparedSql> sqlForSelectOfWhere(const std::vector<std::string>& columnNames, const std::string& where);
  // sqlForSelectWhere: (cached select of the auto-load list).
  Ref<VxKPreparedSql> sqlForSelectWhere(const std::string& where);
  Ref<VxKPreparedSql> sqlForSelectDistinctWhere(const std::string& columnText, const std::string& where);
  Ref<VxKPreparedSql> sqlForUpdateOfFieldWhere(const std::string& field, const std::string& where);
  Ref<VxKPreparedSql> sqlForUpdateOfField(const std::string& field);  // where "rowId=?"
  Ref<VxKPreparedSql> sqlForModifyOfFieldWhere(const std::string& field, const std::string& where);
  Ref<VxKPreparedSql> sqlForModifyOfField(const std::string& field);  // where "rowId=?"
  // Update of several fields of one row; nil for an empty list.
  Ref<VxKPreparedSql> sqlForUpdateOf(const std::vector<std::string>& fields);
  Ref<VxKPreparedSql> sqlForDeleteWhere(const std::string& where);
  // The insert statements for new rows (persistFields) and for copied rows (all columns).
  Ref<VxKPreparedSql> persistModelSql();
  Ref<VxKPreparedSql> copyRecordSql();
  // Hook: the columns the insert of new rows writes; the base answers autoLoadFields.
  virtual std::vector<std::string> persistFields();
  // Empties the six caches and re-prepares the two insert statements (after a vacuum).
  void refreshPreparedSql();
  // The equal text already held by the entity, else the argument (then held); nil for nil.
  Value reusableString(const Value& text);

  // Cache primitives. `cache` is one of the six caches; `where` empty = none.
  Ref<VxKPreparedSql> cachedQueryInDictionarySelectListWhereClause(const Ref<VxStatementCache>& cache,
                                                                   const std::string& selectList,
                                                                   const std::string& where) const;
  Ref<VxKPreparedSql> setCachedQueryInDictionarySelectListWhereClause(const std::string& sql,
                                                                      const Ref<VxStatementCache>& cache,
                                                                      const std::string& selectList,
                                                                      const std::string& where);

  // List makers.
  static std::string makeList(const std::vector<std::string>& texts);        // "a,b"
  static std::string makeUpdateList(const std::vector<std::string>& names);  // "a=?,b=?"
  static void addObjectOrNullToArray(const Value& object, platform::ValueArray& array);
  // One value per definition from the current row (columns 0, 1, ...), null for nil.
  static platform::ValueArray newLoadDataFromResultSetForFieldsWithDefs(VxKResultSet* resultSet,
                                                                        const std::vector<Ref<VxFieldDef>>& fieldDefs);

  // ===== Writes and model ids ============================================================

  // Hands one write out: counted as outstanding, queued on the connection's write queue or
  // run at once without one. Nothing on a read-only connection or for a nil statement.
  void executeUpdateWithArgs(const VxKSqlSource& sql, const Value& args);
  void executeMultiUpdateWithListOfArgs(const Ref<VxKPreparedSql>& statement, const Value& listOfArgs);
  template <class... A>
  void executeUpdate(const VxKSqlSource& sql, const A&... values) {
    executeUpdateWithArgs(sql, vxGatherArgs(sql, {Value(values)...}));
  }
  void incrementOutstandingWrites();
  void decrementOutstandingWrites() override;
  bool hasOutstandingWrites() const { return _numOutstandingWrites.load() > 0; }
  // Hook: waits until the entity's queued writes have run.
  virtual void waitForOutstandingWrites();

  // One field of one row. Nothing on a read-only connection, while closing or for nil id.
  void writeValueToFieldForModelIdWithModDate(const Value& value, const std::string& field, const Value& modelId,
                                              std::optional<platform::Date> modDate);
  void updateWithDataForModelId(const Ref<VxKPreparedSql>& statement, const Value& values, const Value& modelId);
  int64_t intValueForFieldForModelId(const std::string& field, const Value& modelId);  // -1: no row
  bool boolValueForFieldForModelId(const std::string& field, const Value& modelId);
  Value dataValueForFieldForModelId(const std::string& field, const Value& modelId);  // nil: no row
  Value dateValueForFieldForModelId(const std::string& field, const Value& modelId);
  Value numberValueForFieldForModelId(const std::string& field, const Value& modelId);
  Value stringValueForFieldForModelId(const std::string& field, const Value& modelId);

  // The entity side of deletes.
  void deleteModels(const VxModelCollection& models);
  void deleteOfModelsWithIds(const Value& ids);  // a collection of id numbers
  void deleteOfModelObjectWithId(const Value& modelId);
  virtual void willDeleteModel(VxModel* model);  // hook; the base does nothing

  // Model ids.
  uint64_t nextModelId();
  void usedModelId(uint64_t modelId);
  virtual void recomputeNextModelId();  // hook
  void saveNextModelId();

  // Database hooks and the persist hook.
  virtual void willSaveDatabase();            // saves the row-id indexes
  virtual void didOpenDatabase();             // loads the row-id indexes
  virtual void persistModel(VxModel* model);  // the base does nothing

  // ===== Model cache ======================================================================

  // Hooks that table classes extend (calling the base).
  virtual void cacheModel(const Ref<VxModel>& model) EXCLUDES(_cachedModelsLock);
  virtual void uncacheModel(VxModel* model) EXCLUDES(_cachedModelsLock);
  void uncacheModels(const VxModelCollection& models) EXCLUDES(_cachedModelsLock);
  virtual void uncacheAllModels() EXCLUDES(_cachedModelsLock);
  // Makes room in the maps and the set for `more` models beyond those cached, ahead of
  // entering that many (a load of many rows), so that entering them rehashes nothing.
  void reserveCacheForModelCount(uint64_t more) EXCLUDES(_cachedModelsLock);

  // Lookups; those that answer a model mark it recently used, except hasCachedModelForModelId.
  Ref<VxModel> cachedModelForIdNumber(const Value& modelId);
  Ref<VxModel> cachedModelForId(uint64_t modelId);
  Ref<VxModel> cachedModelForUuid(const std::string& uuid);
  Ref<VxModel> hasCachedModelForModelId(const Value& modelId) const;
  // Cached models of the listed ids (nil when none); each miss is set in *notFound (made
  // when nil). notFound may be null.
  std::optional<VxModelSet> cachedModelsForIdListNotFound(VxRidList* ids, Ref<VxRidList>* notFound);
  // The same for a collection of id numbers, or a VxRidList held in the Value.
  std::optional<VxModelSet> cachedModelsForIdsNotFound(const Value& ids, Ref<VxRidList>* notFound);
  // Cached models of the uuids (possibly empty; nil for an empty collection or while
  // closing); each missing uuid is added to *uuidsNotFound when given.
  std::optional<VxModelSet> cachedModelsForUuidsUuidsNotFound(const Value& uuids, platform::ValueSet* uuidsNotFound);
  VxModelArray allCachedModels() const;
  const Ref<VxLockedRidList>& allCachedModelIdList() const { return _cachedModelIdList; }
  // The set of cached models and its lock; hold the read lock while enumerating.
  const VxModelSet& cachedModels() const REQUIRES_SHARED(_cachedModelsLock) { return _cachedModels; }
  platform::SharedMutex& cachedModelsLock() const RETURN_CAPABILITY(_cachedModelsLock) { return _cachedModelsLock; }
  uint64_t cachedModelCount() const;
  // The Refs that the cache of the model's entity holds of this very object: one each for
  // the id map and the set while it is cached there, and one for the uuid map only while
  // that maps this object (a model whose uuid is nil, or one of several sharing a uuid of
  // which another is mapped, is not in it). 0 without an entity. Read under the cache lock.
  // Every flushModel uncaches at retainCount() <= cacheHoldsOf(*this) + 1 (the flush pass).
  static uint32_t cacheHoldsOf(const VxModel& model);
  // Addresses of the ids (a collection of id numbers or a VxRidList held in the Value).
  std::vector<Ref<VxAddress>> addressesForModelIds(const Value& ids);

  // Flushing.
  void setCanFlushModels(bool yes) EXCLUDES(_flushLock);
  bool canFlushModels() const { return _canFlushModels.load(); }
  void setFlushModelCount(uint64_t count) { _flushModelCount = count; }
  uint64_t flushModelCount() const { return _flushModelCount; }
  void flushModels() EXCLUDES(_flushLock);
  void flushAllModels();
  static void flushModels(const VxModelCollection& models);

  void setAllModelsLoaded(bool yes) { _allModelsLoaded.store(yes); }
  bool allModelsLoaded() const { return _allModelsLoaded.load(); }
  virtual void setEntityIsClosing(bool yes);  // the admin-data entity ignores it
  bool entityIsClosing() const { return _entityIsClosing.load(); }
  void resetUuidForModelFromUuid(VxModel* model, const std::string& oldUuid) EXCLUDES(_cachedModelsLock);

  // ===== Queries (families: main form with canceler, where text and argument array) ======

  // models
  std::optional<VxModelSet> modelsWithCancelerWhereArgs(VxKCanceler* canceler, const std::string& where,
                                                        const Value& args);
  std::optional<VxModelSet> modelsWhereArgs(const std::string& where, const Value& args);
  template <class... A>
  std::optional<VxModelSet> modelsWhere(const std::string& where, const A&... v) {
    return modelsWhereArgs(where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  std::optional<VxModelSet> modelsWithCancelerWhere(VxKCanceler* c, const std::string& where, const A&... v) {
    return modelsWithCancelerWhereArgs(c, where, vxGatherArgs(where, {Value(v)...}));
  }
  // arrays of models
  std::optional<VxModelArray> arrayOfModelsWithCancelerWhereArgs(VxKCanceler* canceler, const std::string& where,
                                                                 const Value& args);
  std::optional<VxModelArray> arrayOfModelsWhereArgs(const std::string& where, const Value& args);
  template <class... A>
  std::optional<VxModelArray> arrayOfModelsWhere(const std::string& where, const A&... v) {
    return arrayOfModelsWhereArgs(where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  std::optional<VxModelArray> arrayOfModelsWithCancelerWhere(VxKCanceler* c, const std::string& where, const A&... v) {
    return arrayOfModelsWithCancelerWhereArgs(c, where, vxGatherArgs(where, {Value(v)...}));
  }
  // any model
  Ref<VxModel> anyModelWhereArgs(const std::string& where, const Value& args);
  template <class... A>
  Ref<VxModel> anyModelWhere(const std::string& where, const A&... v) {
    return anyModelWhereArgs(where, vxGatherArgs(where, {Value(v)...}));
  }
  // exists
  bool modelExistsWhereArgs(const std::string& where, const Value& args);
  template <class... A>
  bool modelExistsWhere(const std::string& where, const A&... v) {
    return modelExistsWhereArgs(where, vxGatherArgs(where, {Value(v)...}));
  }
  // count
  uint64_t countOfModelsWhereArgs(const std::string& where, const Value& args);
  template <class... A>
  uint64_t countOfModelsWhere(const std::string& where, const A&... v) {
    return countOfModelsWhereArgs(where, vxGatherArgs(where, {Value(v)...}));
  }
  // id list (never nil)
  Ref<VxRidList> modelIdListWithCancelerWhereArgs(VxKCanceler* canceler, const std::string& where, const Value& args);
  Ref<VxRidList> modelIdListWhereArgs(const std::string& where, const Value& args) {
    return modelIdListWithCancelerWhereArgs(nullptr, where, args);
  }
  template <class... A>
  Ref<VxRidList> modelIdListWhere(const std::string& where, const A&... v) {
    return modelIdListWhereArgs(where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  Ref<VxRidList> modelIdListWithCancelerWhere(VxKCanceler* c, const std::string& where, const A&... v) {
    return modelIdListWithCancelerWhereArgs(c, where, vxGatherArgs(where, {Value(v)...}));
  }
  // model ids (a set of id numbers, or nil)
  Value modelIdsWithCancelerWhereArgs(VxKCanceler* canceler, const std::string& where, const Value& args);
  Value modelIdsWhereArgs(const std::string& where, const Value& args) {
    return modelIdsWithCancelerWhereArgs(nullptr, where, args);
  }
  template <class... A>
  Value modelIdsWhere(const std::string& where, const A&... v) {
    return modelIdsWhereArgs(where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  Value modelIdsWithCancelerWhere(VxKCanceler* c, const std::string& where, const A&... v) {
    return modelIdsWithCancelerWhereArgs(c, where, vxGatherArgs(where, {Value(v)...}));
  }
  // uuids (a set of texts, or nil)
  Value modelUuidsWithCancelerWhereArgs(VxKCanceler* canceler, const std::string& where, const Value& args);
  Value modelUuidsWhereArgs(const std::string& where, const Value& args) {
    return modelUuidsWithCancelerWhereArgs(nullptr, where, args);
  }
  template <class... A>
  Value modelUuidsWhere(const std::string& where, const A&... v) {
    return modelUuidsWhereArgs(where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  Value modelUuidsWithCancelerWhere(VxKCanceler* c, const std::string& where, const A&... v) {
    return modelUuidsWithCancelerWhereArgs(c, where, vxGatherArgs(where, {Value(v)...}));
  }
  // distinct values (a set, or nil)
  Value selectDistinctWithCancelerWhereArgs(const std::string& column, VxKCanceler* canceler, const std::string& where,
                                            const Value& args);
  Value selectDistinctWhereArgs(const std::string& column, const std::string& where, const Value& args) {
    return selectDistinctWithCancelerWhereArgs(column, nullptr, where, args);
  }
  template <class... A>
  Value selectDistinctWhere(const std::string& column, const std::string& where, const A&... v) {
    return selectDistinctWhereArgs(column, where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  Value selectDistinctWithCancelerWhere(const std::string& column, VxKCanceler* c, const std::string& where,
                                        const A&... v) {
    return selectDistinctWithCancelerWhereArgs(column, c, where, vxGatherArgs(where, {Value(v)...}));
  }
  // distinct list (never nil)
  Ref<VxRidList> selectDistinctListWithCancelerWhereArgs(const std::string& column, VxKCanceler* canceler,
                                                         const std::string& where, const Value& args);
  Ref<VxRidList> selectDistinctListWhereArgs(const std::string& column, const std::string& where, const Value& args) {
    return selectDistinctListWithCancelerWhereArgs(column, nullptr, where, args);
  }
  template <class... A>
  Ref<VxRidList> selectDistinctListWhere(const std::string& column, const std::string& where, const A&... v) {
    return selectDistinctListWhereArgs(column, where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  Ref<VxRidList> selectDistinctListWithCancelerWhere(const std::string& column, VxKCanceler* c,
                                                     const std::string& where, const A&... v) {
    return selectDistinctListWithCancelerWhereArgs(column, c, where, vxGatherArgs(where, {Value(v)...}));
  }
  // rid list fill (the list keeps what it held)
  void insertIntoRidListWithCancelerIdsForColumnWhereArgs(VxRidList* list, VxKCanceler* canceler,
                                                          const std::string& column, const std::string& where,
                                                          const Value& args);
  void insertIntoRidListIdsForColumnWhereArgs(VxRidList* list, const std::string& column, const std::string& where,
                                              const Value& args) {
    insertIntoRidListWithCancelerIdsForColumnWhereArgs(list, nullptr, column, where, args);
  }
  template <class... A>
  void insertIntoRidListIdsForColumnWhere(VxRidList* list, const std::string& column, const std::string& where,
                                          const A&... v) {
    insertIntoRidListIdsForColumnWhereArgs(list, column, where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  void insertIntoRidListWithCancelerIdsForColumnWhere(VxRidList* list, VxKCanceler* c, const std::string& column,
                                                      const std::string& where, const A&... v) {
    insertIntoRidListWithCancelerIdsForColumnWhereArgs(list, c, column, where, vxGatherArgs(where, {Value(v)...}));
  }
  // column arrays (one array of values per row; never nil)
  platform::ValueArray selectObjectsWithCancelerWhereArgs(const std::vector<std::string>& columns,
                                                          VxKCanceler* canceler, const std::string& where,
                                                          const Value& args);
  platform::ValueArray selectObjectsWhereArgs(const std::vector<std::string>& columns, const std::string& where,
                                              const Value& args) {
    return selectObjectsWithCancelerWhereArgs(columns, nullptr, where, args);
  }
  template <class... A>
  platform::ValueArray selectObjectsWhere(const std::vector<std::string>& columns, const std::string& where,
                                          const A&... v) {
    return selectObjectsWhereArgs(columns, where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  platform::ValueArray selectObjectsWithCancelerWhere(const std::vector<std::string>& columns, VxKCanceler* c,
                                                      const std::string& where, const A&... v) {
    return selectObjectsWithCancelerWhereArgs(columns, c, where, vxGatherArgs(where, {Value(v)...}));
  }
  // column dictionaries (one dictionary per row; never nil)
  platform::ValueArray selectObjectsAsDictionariesWithCancelerWhereArgs(const std::vector<std::string>& columns,
                                                                        VxKCanceler* canceler, const std::string& where,
                                                                        const Value& args);
  platform::ValueArray selectObjectsAsDictionariesWhereArgs(const std::vector<std::string>& columns,
                                                            const std::string& where, const Value& args) {
    return selectObjectsAsDictionariesWithCancelerWhereArgs(columns, nullptr, where, args);
  }
  template <class... A>
  platform::ValueArray selectObjectsAsDictionariesWhere(const std::vector<std::string>& columns,
                                                        const std::string& where, const A&... v) {
    return selectObjectsAsDictionariesWhereArgs(columns, where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  platform::ValueArray selectObjectsAsDictionariesWithCancelerWhere(const std::vector<std::string>& columns,
                                                                    VxKCanceler* c, const std::string& where,
                                                                    const A&... v) {
    return selectObjectsAsDictionariesWithCancelerWhereArgs(columns, c, where, vxGatherArgs(where, {Value(v)...}));
  }
  // one value (a field name or a select expression such as "max(modelId)")
  Value selectOneObjectWhereArgs(const std::string& column, const std::string& where, const Value& args);
  template <class... A>
  Value selectOneObjectWhere(const std::string& column, const std::string& where, const A&... v) {
    return selectOneObjectWhereArgs(column, where, vxGatherArgs(where, {Value(v)...}));
  }
  // Ordered values (an array, or nil). The where text and the ordering are put into the SQL
  // as they are: callers bind every value through args, never splice values into them.
  Value selectOrderedByWhereArgs(const std::string& column, const std::string& orderBy, const std::string& where,
                                 const Value& args);
  // dictionary of lists: key -> VxRidList (nil for unknown columns or a blob key)
  Value dictionaryOfListsForKeyValueWithCancelerWhereArgs(const std::string& keyField, const std::string& valueField,
                                                          VxKCanceler* canceler, const std::string& where,
                                                          const Value& args);
  Value dictionaryOfListsForKeyValueWhereArgs(const std::string& keyField, const std::string& valueField,
                                              const std::string& where, const Value& args) {
    return dictionaryOfListsForKeyValueWithCancelerWhereArgs(keyField, valueField, nullptr, where, args);
  }
  template <class... A>
  Value dictionaryOfListsForKeyValueWhere(const std::string& keyField, const std::string& valueField,
                                          const std::string& where, const A&... v) {
    return dictionaryOfListsForKeyValueWhereArgs(keyField, valueField, where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  Value dictionaryOfListsForKeyValueWithCancelerWhere(const std::string& keyField, const std::string& valueField,
                                                      VxKCanceler* c, const std::string& where, const A&... v) {
    return dictionaryOfListsForKeyValueWithCancelerWhereArgs(keyField, valueField, c, where,
                                                             vxGatherArgs(where, {Value(v)...}));
  }
  // dictionary of sets: key -> set of values
  Value dictionaryOfSetsForKeyValueDefaultValueWithCancelerWhereArgs(const std::string& keyField,
                                                                     const std::string& valueField,
                                                                     const Value& defaultValue, VxKCanceler* canceler,
                                                                     const std::string& where, const Value& args);
  Value dictionaryOfSetsForKeyValueDefaultValueWhereArgs(const std::string& keyField, const std::string& valueField,
                                                         const Value& defaultValue, const std::string& where,
                                                         const Value& args) {
    return dictionaryOfSetsForKeyValueDefaultValueWithCancelerWhereArgs(keyField, valueField, defaultValue, nullptr,
                                                                        where, args);
  }
  template <class... A>
  Value dictionaryOfSetsForKeyValueDefaultValueWhere(const std::string& keyField, const std::string& valueField,
                                                     const Value& defaultValue, const std::string& where,
                                                     const A&... v) {
    return dictionaryOfSetsForKeyValueDefaultValueWhereArgs(keyField, valueField, defaultValue, where,
                                                            vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  Value dictionaryOfSetsForKeyValueDefaultValueWithCancelerWhere(const std::string& keyField,
                                                                 const std::string& valueField,
                                                                 const Value& defaultValue, VxKCanceler* c,
                                                                 const std::string& where, const A&... v) {
    return dictionaryOfSetsForKeyValueDefaultValueWithCancelerWhereArgs(keyField, valueField, defaultValue, c, where,
                                                                        vxGatherArgs(where, {Value(v)...}));
  }
  // nested dictionaries: outer key -> inner key -> value
  Value nestedDictionariesForOuterKeyInnerKeyValueWithCancelerWhereArgs(const std::string& outerField,
                                                                        const std::string& innerField,
                                                                        const std::string& valueField,
                                                                        VxKCanceler* canceler, const std::string& where,
                                                                        const Value& args);
  Value nestedDictionariesForOuterKeyInnerKeyValueWhereArgs(const std::string& outerField,
                                                            const std::string& innerField,
                                                            const std::string& valueField, const std::string& where,
                                                            const Value& args) {
    return nestedDictionariesForOuterKeyInnerKeyValueWithCancelerWhereArgs(outerField, innerField, valueField, nullptr,
                                                                           where, args);
  }
  template <class... A>
  Value nestedDictionariesForOuterKeyInnerKeyValueWhere(const std::string& outerField, const std::string& innerField,
                                                        const std::string& valueField, const std::string& where,
                                                        const A&... v) {
    return nestedDictionariesForOuterKeyInnerKeyValueWhereArgs(outerField, innerField, valueField, where,
                                                               vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  Value nestedDictionariesForOuterKeyInnerKeyValueWithCancelerWhere(const std::string& outerField,
                                                                    const std::string& innerField,
                                                                    const std::string& valueField, VxKCanceler* c,
                                                                    const std::string& where, const A&... v) {
    return nestedDictionariesForOuterKeyInnerKeyValueWithCancelerWhereArgs(outerField, innerField, valueField, c, where,
                                                                           vxGatherArgs(where, {Value(v)...}));
  }
  // dictionary: key -> value
  Value dictionaryForKeyValueDefaultValueWithCancelerWhereArgs(const std::string& keyField,
                                                               const std::string& valueField, const Value& defaultValue,
                                                               VxKCanceler* canceler, const std::string& where,
                                                               const Value& args);
  Value dictionaryForKeyValueDefaultValueWhereArgs(const std::string& keyField, const std::string& valueField,
                                                   const Value& defaultValue, const std::string& where,
                                                   const Value& args) {
    return dictionaryForKeyValueDefaultValueWithCancelerWhereArgs(keyField, valueField, defaultValue, nullptr, where,
                                                                  args);
  }
  template <class... A>
  Value dictionaryForKeyValueDefaultValueWhere(const std::string& keyField, const std::string& valueField,
                                               const Value& defaultValue, const std::string& where, const A&... v) {
    return dictionaryForKeyValueDefaultValueWhereArgs(keyField, valueField, defaultValue, where,
                                                      vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  Value dictionaryForKeyValueDefaultValueWithCancelerWhere(const std::string& keyField, const std::string& valueField,
                                                           const Value& defaultValue, VxKCanceler* c,
                                                           const std::string& where, const A&... v) {
    return dictionaryForKeyValueDefaultValueWithCancelerWhereArgs(keyField, valueField, defaultValue, c, where,
                                                                  vxGatherArgs(where, {Value(v)...}));
  }
  // info dictionaries (the hooks' answer, or nil)
  Value infoDictionariesWhereArgs(const std::string& where, const Value& args);
  template <class... A>
  Value infoDictionariesWhere(const std::string& where, const A&... v) {
    return infoDictionariesWhereArgs(where, vxGatherArgs(where, {Value(v)...}));
  }
  virtual Value loadInfoDictionariesFromResultSet(VxKResultSet* resultSet);  // hook: nil
  virtual std::vector<std::string> infoDictionaryColumns();                  // hook: none
  // addresses
  void appendAddressesToArrayWithCancelerForQueryWithArgs(std::vector<Ref<VxAddress>>* array, VxKCanceler* canceler,
                                                          const Ref<VxKPreparedSql>& query, const Value& args);
  void appendAddressesToArrayForQueryWithArgs(std::vector<Ref<VxAddress>>* array, const Ref<VxKPreparedSql>& query,
                                              const Value& args) {
    appendAddressesToArrayWithCancelerForQueryWithArgs(array, nullptr, query, args);
  }
  // The where text and the ordering go into the SQL as they are: bind every value.
  void appendAddressesToArrayOrderedByWhereArgs(std::vector<Ref<VxAddress>>* array, const std::string& orderBy,
                                                const std::string& where, const Value& args);
  Ref<VxAddress> addressForModelId(const Value& modelId);
  // typed values of a given statement, read from column 0 by type code (class operations)
  static void appendToArrayOfTypeWithCancelerForQueryWithArgs(platform::ValueArray* array, int32_t type,
                                                              VxKCanceler* canceler, const Ref<VxKPreparedSql>& query,
                                                              const Value& args);
  static void appendToArrayOfTypeForQueryWithArgs(platform::ValueArray* array, int32_t type,
                                                  const Ref<VxKPreparedSql>& query, const Value& args) {
    appendToArrayOfTypeWithCancelerForQueryWithArgs(array, type, nullptr, query, args);
  }
  static Value arrayOfTypeWithCancelerForQueryWithArgs(int32_t type, VxKCanceler* canceler,
                                                       const Ref<VxKPreparedSql>& query, const Value& args);
  static Value arrayOfTypeForQueryWithArgs(int32_t type, const Ref<VxKPreparedSql>& query, const Value& args) {
    return arrayOfTypeWithCancelerForQueryWithArgs(type, nullptr, query, args);
  }
  static Value setOfTypeWithCancelerForQueryWithArgs(int32_t type, VxKCanceler* canceler,
                                                     const Ref<VxKPreparedSql>& query, const Value& args);
  static Value setOfTypeForQueryWithArgs(int32_t type, const Ref<VxKPreparedSql>& query, const Value& args) {
    return setOfTypeWithCancelerForQueryWithArgs(type, nullptr, query, args);
  }
  // Hook: every query hands it its where text; the base does nothing.
  virtual void whereUsed(const std::string& where);
  virtual void reportCachedSql();  // hook; the base does nothing

  // ===== Model loading ====================================================================

  // Rows (column 0 the id) to cached models; limit 0 = no limit. Nil when no row gave one.
  virtual std::optional<VxModelSet> loadModelsFromResultSetLimit(VxKResultSet* resultSet, uint64_t limit);
  std::optional<VxModelArray> loadArrayOfModelsFromResultSetLimit(VxKResultSet* resultSet, uint64_t limit);
  // Rows whose column 0 holds ids; never nil.
  VxModelSet loadModelsFromIdResultSetLimit(VxKResultSet* resultSet, uint64_t limit);
  // Hook: a new model built from the current row, not yet cached; the base answers nil.
  virtual Ref<VxModel> loadModelFromResultSet(VxKResultSet* resultSet);
  // A column's value read by field type code.
  static Value objectFromResultSetForTypeForColumnIndex(VxKResultSet* resultSet, int32_t type, int64_t columnIndex);
  Ref<VxModel> modelForId(const Value& modelId);
  Ref<VxModel> modelForUuid(const std::string& uuid);
  std::optional<VxModelSet> modelsForIdListWithCanceler(VxRidList* ids, VxKCanceler* canceler);
  std::optional<VxModelSet> modelsForIdList(VxRidList* ids);
  // An array or set of id numbers, or a VxRidList held in the Value.
  std::optional<VxModelSet> modelsForIdsWithCanceler(const Value& ids, VxKCanceler* canceler);
  std::optional<VxModelSet> modelsForIds(const Value& ids);
  std::optional<VxModelSet> modelsForUuidsWithCanceler(const Value& uuids, VxKCanceler* canceler);
  std::optional<VxModelSet> modelsForUuids(const Value& uuids);
  // The chunk size of large id-list loads (kIdListChunkLimit); tests make it small.
  void setIdListChunkLimit(uint64_t limit) { _idListChunkLimit = limit; }
  uint64_t idListChunkLimit() const { return _idListChunkLimit; }

  // ===== Row-id index repair ===============================================================

  // Rebuilds and stores every row-id index of the entity from the table.
  void repairRidIndexes();

  // ===== Bulk copy, update and delete =======================================================

  void copyRecordsToEntityWithCancelerWhereArgs(VxEntity* target, VxKCanceler* canceler, const std::string& where,
                                                const Value& args);
  // Hook (the place table extends it to copy its side table).
  virtual void copyRecordsToEntityWhereArgs(VxEntity* target, const std::string& where, const Value& args);
  template <class... A>
  void copyRecordsToEntityWhere(VxEntity* target, const std::string& where, const A&... v) {
    copyRecordsToEntityWhereArgs(target, where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  void copyRecordsToEntityWithCancelerWhere(VxEntity* target, VxKCanceler* c, const std::string& where, const A&... v) {
    copyRecordsToEntityWithCancelerWhereArgs(target, c, where, vxGatherArgs(where, {Value(v)...}));
  }
  // The read statement of a record copy (all fields, lazy ones included).
  virtual Ref<VxKPreparedSql> readForDupSqlWhere(const std::string& where);
  void copyFieldsToEntityWithInsertSqlWhereArgs(const std::vector<std::string>& fields, VxEntity* target,
                                                const VxKSqlSource& insertSql, const std::string& where,
                                                const Value& args);
  template <class... A>
  void copyFieldsToEntityWithInsertSqlWhere(const std::vector<std::string>& fields, VxEntity* target,
                                            const VxKSqlSource& insertSql, const std::string& where, const A&... v) {
    copyFieldsToEntityWithInsertSqlWhereArgs(fields, target, insertSql, where, vxGatherArgs(where, {Value(v)...}));
  }
  // Sets one column of the matching rows; `args` is not changed (a copy gets the value).
  void updateColumnToValueWhereArgs(const std::string& column, const Value& value, const std::string& where,
                                    const Value& args);
  template <class... A>
  void updateColumnToValueWhere(const std::string& column, const Value& value, const std::string& where,
                                const A&... v) {
    updateColumnToValueWhereArgs(column, value, where, vxGatherArgs(where, {Value(v)...}));
  }
  bool deleteModelsWhereArgs(const std::string& where, const Value& args);
  template <class... A>
  bool deleteModelsWhere(const std::string& where, const A&... v) {
    return deleteModelsWhereArgs(where, vxGatherArgs(where, {Value(v)...}));
  }
  void deleteModelsForIdList(VxRidList* ids);
  void deleteModelsForIds(const Value& ids);  // an array or set of id numbers
  void deleteModel(VxModel* model);

  // ===== Entity code generator =============================================================

  using EntityDictionary = std::map<std::string, Ref<VxEntity>>;  // class name -> entity
  // The default root of generated files: entity and database classes go to
  // "<root>/Entities", model classes to "<root>/Models". The forms without a folder use it.
  static inline const std::string kGeneratedFilesRoot = "/tmp";
  // What a generation run did. Names from the database file that are no identifiers
  // ([A-Za-z_][A-Za-z0-9_]*) become neither file names nor source text: they are skipped.
  struct CodeGeneratorReport {
    std::vector<std::string> skippedNames;    // "table", "table.column", "table(index columns)", file names
    std::vector<std::string> refusedFolders;  // missing and not creatable, no directory, or a symbolic link
    std::vector<std::string> writtenFiles;    // paths
    std::vector<std::string> unwrittenFiles;  // paths that could not be written
  };
  // YES for a name of ASCII letters, digits and "_" that does not begin with a digit.
  static bool isIdentifierName(const std::string& name);
  void generateDatabaseClassForDatabaseWithEntitiesAsReadOnly(const std::string& databaseFileName,
                                                              const EntityDictionary& entities, bool readOnly);
  void writeDatabaseImplementationToHandleForDatabaseWithEntitiesAsReadOnly(std::ostream& handle,
                                                                            const std::string& databaseName,
                                                                            const EntityDictionary& entities,
                                                                            bool readOnly);
  void writeDatabaseInterfaceToHandleForDatabaseClassWithEntities(std::ostream& handle,
                                                                  const std::string& databaseClass,
                                                                  const EntityDictionary& entities);
  // YES when the database class files were written into "<root>/Entities".
  bool generateDatabaseClassForDatabaseWithEntitiesAsReadOnlyInFolder(const std::string& databaseFileName,
                                                                      const EntityDictionary& entities, bool readOnly,
                                                                      const std::string& root,
                                                                      CodeGeneratorReport* report);
  void generateFilesAsReadOnly(bool readOnly);
  // YES when the four files were written into "<root>/Models" and "<root>/Entities".
  bool generateFilesAsReadOnlyInFolder(bool readOnly, const std::string& root, CodeGeneratorReport* report);
  void writeEntityImplementationToHandle(std::ostream& handle);
  void writeOptionsToHandle(int32_t options, std::ostream& handle);
  void writeEntityInterfaceToHandle(std::ostream& handle);
  void writeModelImplementationToHandleAsReadOnly(std::ostream& handle, bool readOnly);
  void writeModelInterfaceToHandleAsReadOnly(std::ostream& handle, bool readOnly);
  void writeCopyrightHeaderForNameToHandle(const std::string& fileName, std::ostream& handle);
  std::string fieldKeyForFieldName(const std::string& fieldName) const;
  void writeIndentedStringToHandle(const std::string& text, std::ostream& handle);
  void writeStringToHandle(const std::string& text, std::ostream& handle);
  void decrIndentLevel();
  void incrIndentLevel();
  uint64_t indentLevel() const { return _indentLevel; }
  static void createEntitiesForDatabaseFile(const std::string& path);
  static void createEntitiesForDatabaseFileAsReadOnly(const std::string& path, bool readOnly);
  // The files of every table under `root` (a symbolic link or no directory is refused).
  static CodeGeneratorReport createEntitiesForDatabaseFileAsReadOnlyInFolder(const std::string& path, bool readOnly,
                                                                             const std::string& root);
  static EntityDictionary entitiesFromDatabaseFile(const std::string& path);
  // The same; the names skipped as no identifiers are appended to *skipped (may be null).
  static EntityDictionary entitiesFromDatabaseFileSkippingNames(const std::string& path,
                                                                std::vector<std::string>* skipped);
  static int32_t fieldTypeFromDefinition(const std::vector<std::string>& words);
  static std::optional<std::string> normalizeSql(const std::optional<std::string>& sql);
  static std::string stripSqlComments(const std::string& sql);
  static std::string stripCComments(const std::string& sql);
  static std::string classNameForName(const std::string& name);
  static std::string instanceNameForName(const std::string& name);
  static const std::set<std::string>& tablePrefixes();
  static std::string capitalizedString(const std::string& text);
  static std::optional<std::string> castToObjectForWithSqlType(const std::string& expression, int32_t type);

 protected:
  // ===== Hooks of the definition ==========================================================
  virtual void setupIntrospection();         // sent by setModelClass:; the base does nothing
  virtual void updateModel(VxModel* model);  // the base does nothing

  // Builds the in-memory filter of a where text (nil when the filter language refuses it).
  // The registry's one way to the filter language; a test subclass may stand in a parser.
  virtual Ref<VxModelFilter> createModelFilterForWhere(const std::string& where);

  // The entity's spin lock: the next model id and the statement-cache insertions; library
  // table classes take it directly. Never held while SQL is prepared.
  mutable platform::SpinLock _spinlock;

 private:
  friend class VxDatabase;
  friend class VxOpenableModel;  // sends the updateModel hook
  // The database forgets the entity when it closes (the entity does not own it).
  void detachFromDatabase() { _database.store(nullptr, std::memory_order_release); }
  // nextModelId: the first allocation after an open (finding the start value), and any other.
  uint64_t allocateFirstModelId() EXCLUDES(_firstModelIdLock, _spinlock);
  uint64_t allocateModelId() EXCLUDES(_spinlock);

  // ----- definition -----------------------------------------------------------------------
  std::atomic<VxDatabase*> _database;  // not retained
  Ref<VxKDatabaseManager> _databaseManager;
  std::string _tableName;
  std::vector<Ref<VxFieldDef>> _fieldDefs;                  // table columns, declaration order
  std::map<std::string, Ref<VxFieldDef>> _fieldDefsByName;  // columns and derived fields
  std::vector<Ref<VxFieldDef>> _derivedFieldDefs;
  std::vector<std::string> _fieldNames;
  std::string _primaryKeyField;
  std::vector<std::vector<std::string>> _multiColumnIndexes;
  std::vector<std::vector<std::string>> _uniqueMultiColumnIndexes;
  Ref<VxRidIndexEntity> _ridIndexEntity;
  const platform::Class* _modelClass = nullptr;
  bool _canCreateModels = true;
  bool _hasModelIdField = false;
  bool _hasUuidField = false;
  bool _hasCreateDateField = false;
  bool _hasModDateField = false;
  bool _hasIsInTrashField = false;
  bool _supportsOpenClose = false;
  bool _hasInfoDictionary = false;
  mutable platform::Mutex _listsLock;
  std::string _allFieldsList GUARDED_BY(_listsLock);
  std::string _autoLoadFieldList GUARDED_BY(_listsLock);
  bool _allFieldsListMade GUARDED_BY(_listsLock) = false;
  bool _autoLoadFieldListMade GUARDED_BY(_listsLock) = false;
  // Where text -> VxModelFilter, and index name -> VxRidIndex. All three are made by the
  // constructor, so no two threads can make two of one; ridIndexes() answers nil while the
  // last is empty.
  Ref<VxFilterDictionary> _inMemoryFilters;
  Ref<VxFilterDictionary> _entityMemoryFilters;
  Ref<VxRidIndexDictionary> _ridIndexes;

  // ----- SQL text and statement caches ----------------------------------------------------
  std::atomic<bool> _canPrepareSql{true};
  VxKeptStatement _persistModelSql;
  VxKeptStatement _copyRecordSql;
  Ref<VxStatementCache> _commonQueries;
  Ref<VxStatementCache> _commonDistinctQueries;
  Ref<VxStatementCache> _commonUpdates;
  Ref<VxStatementCache> _commonModifies;
  Ref<VxStatementCache> _commonMultiUpdates;
  Ref<VxStatementCache> _commonDeletes;
  Ref<VxLockedSet<platform::Value>> _reusableStrings;

  // ----- writes and model ids -------------------------------------------------------------
  std::atomic<int32_t> _numOutstandingWrites{0};
  platform::Mutex _firstModelIdLock ACQUIRED_BEFORE(_spinlock);  // serialises the first determination
  bool _nextModelIdIsDirty GUARDED_BY(_spinlock) = false;
  std::atomic<uint64_t> _nextModelId{0};  // 0: not yet known; changed under _spinlock

  // ----- model cache ----------------------------------------------------------------------
  std::atomic<bool> _entityIsClosing{false};
  std::atomic<bool> _canFlushModels{false};
  uint64_t _flushModelCount = kDefaultFlushModelCount;
  VxModelUuidTable _cachedModelsByUuid;  // uuid text -> model, entities with a uuid column
  VxModelIdTable _cachedModelsById;      // model id -> model
  Ref<VxLockedRidList> _cachedModelIdList;
  platform::Mutex _flushLock;  // one sweep at a time
  Ref<VxRidIter> _flushModelIdIterator GUARDED_BY(_flushLock);
  // Guards _cachedModels. Its write lock is also held across every change of the maps and
  // the id list, so that entering, replacing and removing a model is one step: an entry is
  // removed only while it holds the very model being removed.
  mutable platform::SharedMutex _cachedModelsLock;
  VxModelSet _cachedModels GUARDED_BY(_cachedModelsLock);
  std::atomic<bool> _allModelsLoaded{false};

  // ----- model loading --------------------------------------------------------------------
  uint64_t _idListChunkLimit = kIdListChunkLimit;

  // ----- entity code generator ------------------------------------------------------------
  uint64_t _indentLevel = 0;
};

}  // namespace JVMB_QUILLA
