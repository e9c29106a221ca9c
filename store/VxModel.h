/*
 * Represents table rows as shared objects and lets a class be queried without an instance. An
 * object is default-constructed, then bound to an entity and an id by an initializer; the create
 * templates answer null if that fails. After that, reads, writes, saving, deleting and flushing
 * pass through the entity, with the flag word deciding what is allowed. A query passes through up
 * to three layers: a variadic form gathers loose arguments into one Value, a middle form fills in
 * a null canceler, and the full form finds the entity and forwards.
 */
#pragma once
// VxModel: the base of every record object of the store; one instance stands for one row.
//
// A model holds the row's model id, the entity (one per table) that loaded or created it, a
// 32-bit flag word and a spin lock. Field values live in subclasses; VxModel reads and writes
// single fields through its entity. On the class side VxModel is the query front of the
// store: every class operation takes the receiving model class as its first argument and
// runs on the entity registered for that class (the class's default database when no
// database is given).
//
// Ownership: the model holds its entity; the entity's cache holds the model (id map, set of
// cached models and, with a uuid column, uuid map); uncaching clears the model's entity and
// so ends the mutual references. See docs/DESIGN.md for who holds a model.
//
// Threading: a model may be reached from several threads. Writes of the flag word take
// `_spinlock` (subclasses hold it around their own cached values too); reads of the flag
// word take no lock. The entity reference is read and replaced under a lock of its own.
//
//   Ref<Note> n = VxModel::createWithModelIdInDatabase<Note>(nullptr, db);  // fresh id
//   auto notes = VxModel::modelsFromDatabaseWhere(Note::staticClass(), db, "name=?", "x");

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Class.h"
#include "platform/Date.h"
#include "platform/Locks.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "store/VxEntity.h"
#include "store/VxModelCollections.h"

namespace JVMB_QUILLA {

// Pointers and references to these classes are enough for the declarations below. Code that uses
// the objects themselves includes their headers.
class VxAddress;
class VxDatabase;
class VxIterator;
class VxKCanceler;
class VxRecentChange;
class VxRidList;

// Objects are counted through Ref, and flushModel reads that count, so a bare pointer kept
// elsewhere does not protect a model from being flushed.
class VxModel : public platform::Object {
  QUILLAN_CLASS
 public:
  using Value = platform::Value;
  template <class T>
  using Ref = platform::Ref<T>;
  using Class = platform::Class;

  // Flag bits of the flag word.
  static constexpr uint32_t kPersistedFlag = 1;
  // VxModel::isOpen() answers NO without reading this bit, so setting it has no effect on the
  // write path unless a subclass overrides isOpen().
  static constexpr uint32_t kOpenFlag = 2;
  // Set by setIsDeleted(). From then on field reads answer nil, field writes are dropped and the
  // model no longer equals a live one of its row.
  static constexpr uint32_t kDeletedFlag = 4;
  static constexpr uint32_t kNotifyOfChangesFlag = 16;
  // The flags are separate bits and combine freely: a persisted, notifying, recently used model
  // has 1 + 16 + 32 = 49, and deleting it gives 53.
  static constexpr uint32_t kRecentlyUsedFlag = 32;
  // 4096 is bit 12. Subclasses take 4096, 8192 and so on; a smaller bit could collide with one of
  // the base's.
  static constexpr uint32_t kFirstSubclassFlag = 4096;  // subclass flags start here

  // ===== Creation =========================================================================

  // init: a model without id and entity; sets the notify flag. Subclasses' default
  // constructors are their `init`; the class registry's factory makes one.
  VxModel();
  // Virtual through the base, so releasing the last Ref<VxModel> destroys the complete subclass
  // object.
  ~VxModel() override;

  // initWithModelId:inDatabase: (the designated initializer). A nil id takes the entity's
  // next model id; a nil database the class's default database. Nil for the no-database
  // object or when no database binds.
  template <class M>
  [[nodiscard]] static Ref<M> createWithModelIdInDatabase(const Value& modelId, VxDatabase* database) {
    // The initializer runs on a finished object, not in the constructor, so the virtual call below
    // reaches an override in M.
    Ref<M> m = platform::makeRef<M>();
    // The cast lets VxModel call its own protected initializer whatever access M gives it, and it
    // limits M to classes derived from VxModel. When the initializer answers NO, `m` is released
    // and the caller gets null.
    return static_cast<VxModel*>(m.get())->initWithModelIdInDatabase(modelId, database) ? m : nullptr;
  }
  // The same for a model class given by its descriptor (made with its factory).
  [[nodiscard]] static Ref<VxModel> createOfClassWithModelIdInDatabase(const Class* cls, const Value& modelId,
                                                                       VxDatabase* database);
  // initWithModelId:.
  template <class M>
  [[nodiscard]] static Ref<M> createWithModelId(const Value& modelId) {
    // The null database selects the default database of M.
    return createWithModelIdInDatabase<M>(modelId, nullptr);
  }
  // initWithModelId:forEntity:. Nil for a nil entity or one without database.
  template <class M>
  [[nodiscard]] static Ref<M> createWithModelIdForEntity(const Value& modelId, VxEntity* entity) {
    Ref<M> m = platform::makeRef<M>();
    // This initializer is not virtual, so a subclass cannot add to it as it can with the other
    // two.
    return static_cast<VxModel*>(m.get())->initWithModelIdForEntity(modelId, entity) ? m : nullptr;
  }
  // initWithUuid:inDatabase: (VxModel gives up: nil; VxUuidModel gives it its meaning).
  template <class M>
  [[nodiscard]] static Ref<M> createWithUuidInDatabase(const Value& uuid, VxDatabase* database) {
    Ref<M> m = platform::makeRef<M>();
    // Dispatches to the override in M. A class that keeps the base version gets null for each
    // uuid.
    return static_cast<VxModel*>(m.get())->initWithUuidInDatabase(uuid, database) ? m : nullptr;
  }

  // ===== Id, entity, database =============================================================

  uint64_t modelId() const { return _modelId.unsignedLongLongValue(); }
  // The id number (an unsigned integer value); nil before an id is set.
  const Value& modelIdAsNumber() const { return _modelId; }
  // Stores the id only when the model has none yet.
  void setModelId(uint64_t modelId);
  // Keep the answer in a local and test it once: a second call may answer null if the model was
  // detached in between.
  Ref<VxEntity> databaseEntity() const;
  // Null detaches the model. From then on database() answers the no-database object, and field
  // reads, writes and persist() do nothing through the entity.
  void setDatabaseEntity(Ref<VxEntity> entity);
  // The entity's database; the no-database object when the model has no entity.
  Ref<VxDatabase> database() const;
  // A new address of the database's uuid and the id.
  Ref<VxAddress> address() const;
  // A copy of a model is the model itself.
  Ref<VxModel> copy() { return Ref<VxModel>(this); }

  // Compares the exact class, so a model of a subclass does not equal one of its base even with
  // the same id and database.
  bool isEqual(const platform::Object* other) const override;
  // Built from the id alone. Rows with the same id in different tables share a hash and are told
  // apart by isEqual.
  size_t hash() const override;
  std::string description() const override;

  // ===== Flags ============================================================================

  bool isPersisted() const { return flagSet(kPersistedFlag); }
  // Sets the bit and nothing else. Adding the model to the indexes is the work of wasPersisted().
  void setIsPersisted();
  bool isDeleted() const { return flagSet(kDeletedFlag); }
  // Sets the deleted flag, then asks the entity to uncache the model.
  void setIsDeleted();
  // May answer NO after setNotifyOfChanges(true), namely when the database is a vault.
  bool notifyOfChanges() const { return flagSet(kNotifyOfChangesFlag); }
  // Sets bit 16 when `notify` and the database is no vault, clears it otherwise; answers
  // the previous value.
  bool setNotifyOfChanges(bool notify);
  bool wasRecentlyUsed() const { return flagSet(kRecentlyUsedFlag); }
  // Returns without locking when the mark already has the wanted value, which keeps repeated
  // lookups of one model cheap.
  void setWasRecentlyUsed(bool used);
  // YES when any bit of the mask is set.
  bool modelFlagForFlag(uint32_t mask) const { return (_flags.load(std::memory_order_acquire) & mask) != 0; }
  // Under the spin lock: ORs the mask in (YES) or clears its bits (NO).
  void setModelFlagToForFlag(bool value, uint32_t mask);

  // ===== Field access through the entity ==================================================

  // A fresh read of one column of the row; nil unless persisted and not deleted.
  Value dataValueForField(const std::string& field) const;
  // Same conditions as dataValueForField, with the entity's date reader. The column is read anew
  // on each call, so keep the result if it is needed twice.
  Value dateValueForField(const std::string& field) const;
  // As above with the number reader. Nil does not tell a null column from a model that may not be
  // read.
  Value numberValueForField(const std::string& field) const;
  // As above with the string reader.
  Value stringValueForField(const std::string& field) const;
  // Writes one field (queued by the entity); skipped unless persisted, not deleted and in
  // a writable database; an open model collects the field's change mask instead. Always
  // marks the model recently used.
  void writeValueToField(const Value& value, const std::string& field);
  // Does the same as writeValueToField: both pass on no modification date.
  void simpleWriteValueToField(const Value& value, const std::string& field);
  // With a date given, and unless the model is open and collects the field, the model caches the
  // date and the entity gets it along with the value.
  void simpleWriteValueToFieldWithModDate(const Value& value, const std::string& field,
                                          std::optional<platform::Date> modDate);
  // Inserts the row through the entity's persistModel hook, then adds the model to the
  // entity's row-id indexes.
  void persist();
  // Adds the model to the row-id indexes. It neither inserts the row nor sets the persisted flag,
  // so it is meant to follow an insert.
  void wasPersisted();
  // When persisted: willBeDeleted, then the entity deletes the model.
  void deleteModel();
  // Removes the model from the row-id indexes and deletes nothing. It has to run while the model
  // still has its entity, since the indexes are reached through it.
  void willBeDeleted();
  // Does nothing for a model without entity. The deleted flag is not set, so the model can still
  // tell that it was only dropped from the cache.
  void uncache();

  // ===== Hooks ============================================================================

  // The flush rule: uncaches and answers YES when nobody but the cache and the flush pass
  // holds the model (reference count at most VxEntity::cacheHoldsOf(*this) + 1).
  virtual bool flushModel();
  // Override it together with recentChange(); overriding one alone leaves a value that is never
  // read or never stored.
  virtual void setRecentChange(Ref<VxRecentChange> change);        // does nothing
  virtual Ref<VxRecentChange> recentChange() const;                // nil
  virtual void close();                                            // does nothing
  virtual void open();                                             // does nothing
  // Receives the mask that the entity gives for a written field. A subclass whose isOpen() can
  // answer YES must override this too, because the write path then hands over the mask in place of
  // writing the value.
  virtual void includeInOpenChanges(uint64_t mask);                // does nothing
  // The result is a change mask like the one passed to includeInOpenChanges; the base has none to
  // give.
  virtual uint64_t setToClosed();                                  // 0
  virtual void setIsOpen(bool open);                               // does nothing
  // Decides in the write path between collecting a change and writing it at once. It is called
  // without `_spinlock` there, so an override may take that lock.
  virtual bool isOpen() const;                                     // NO
  virtual Value uuid() const;                                      // nil (a text in VxUuidModel)
  virtual std::optional<platform::Date> lastModifiedDate() const;  // modDate
  // The base has no date columns. lastModifiedDate() calls this, so one override serves both.
  virtual std::optional<platform::Date> modDate() const;           // nil
  // Called with a date just before the entity writes a field, so that an override can keep the
  // model's own copy in step with the row.
  virtual void cacheModDate(std::optional<platform::Date> date);   // does nothing
  virtual std::optional<platform::Date> createDate() const;        // nil
  // Not virtual: override createDate() to change both names.
  std::optional<platform::Date> creationDate() const { return createDate(); }

  // Class hooks: no change notification is sent anywhere in the system.
  static void sendModelsPropertyChangeForProperty(const VxModelCollection& models, const std::string& property);
  // The calls may stay in place around changes: the body is empty and costs nothing but the call.
  static void sendModelContentsChanged(const VxModelCollection& models);
  static void sendModelsDeleted(const VxModelCollection& models);
  static void sendModelsCreated(const VxModelCollection& models);
  // Nil unless `cls` is a uuid model class (VxUuidModel answers them).
  static std::optional<VxModelSet> modelsForUuidsFromDatabase(const Class* cls, const Value& uuids,
                                                              VxDatabase* database);
  // Answers null for a class that does not derive from VxUuidModel, before the database is looked
  // at.
  static Ref<VxModel> modelForUuidFromDatabase(const Class* cls, const Value& uuid, VxDatabase* database);
  static void prefetchAllObjectRelationships(const VxModelCollection& models);  // does nothing
  static void prefetchRelationshipsForObjects(const Value& relationships, const VxModelCollection& models);

  // ===== Class queries (the receiving class first; a nil database: the class's default) ==

  // Database resolution: nil for the no-database object; nil database -> the class's
  // default; the entity is that database's entityForClass (nil while closing).
  static Ref<VxEntity> entityForClassInDatabase(const Class* cls, VxDatabase* database);

  // The full form of this query. `args` is one Value with all arguments for the where text; the
  // variadic forms below build it with vxGatherArgs. The list belongs to the caller and stays as
  // it is if no entity is found.
  static void insertIntoRidListFromDatabaseIdsForColumnWhereArgs(const Class* cls, VxRidList* list,
                                                                 VxDatabase* database, const std::string& column,
                                                                 const std::string& where, const Value& args);
  // Each loose argument becomes a Value in call order, so "a=? AND b=?" with 1 and "x" gives a
  // list of two. A type without a conversion to Value is refused at compile time. Without loose
  // arguments the list is empty.
  template <class... A>
  static void insertIntoRidListIdsForColumnWhere(const Class* cls, VxRidList* list, const std::string& column,
                                                 const std::string& where, const A&... v) {
    // Null for the database means the default of `cls`. All the short forms below without
    // "FromDatabase" in their name do the same.
    insertIntoRidListFromDatabaseIdsForColumnWhereArgs(cls, list, nullptr, column, where,
                                                       vxGatherArgs(where, {Value(v)...}));
  }
  // Takes the database from the caller. Null is allowed and makes it equal to the short form
  // above.
  template <class... A>
  static void insertIntoRidListFromDatabaseIdsForColumnWhere(const Class* cls, VxRidList* list, VxDatabase* database,
                                                             const std::string& column, const std::string& where,
                                                             const A&... v) {
    insertIntoRidListFromDatabaseIdsForColumnWhereArgs(cls, list, database, column, where,
                                                       vxGatherArgs(where, {Value(v)...}));
  }

  // Answers null when no entity is found, which callers have to tell from a list without entries.
  static Ref<VxRidList> modelIdListFromDatabaseWhereArgs(const Class* cls, VxDatabase* database,
                                                         const std::string& where, const Value& args);
  template <class... A>
  static Ref<VxRidList> modelIdListWhere(const Class* cls, const std::string& where, const A&... v) {
    return modelIdListFromDatabaseWhereArgs(cls, nullptr, where, vxGatherArgs(where, {Value(v)...}));
  }
  // The where text goes to vxGatherArgs as well as to the query, so both must get the same text.
  template <class... A>
  static Ref<VxRidList> modelIdListFromDatabaseWhere(const Class* cls, VxDatabase* database, const std::string& where,
                                                     const A&... v) {
    return modelIdListFromDatabaseWhereArgs(cls, database, where, vxGatherArgs(where, {Value(v)...}));
  }

  // The ids come back in a Value and not in a VxRidList. modelsForIdsFromDatabase accepts either
  // kind.
  static Value modelIdsFromDatabaseWhereArgs(const Class* cls, VxDatabase* database, const std::string& where,
                                             const Value& args);
  template <class... A>
  static Value modelIdsWhere(const Class* cls, const std::string& where, const A&... v) {
    return modelIdsFromDatabaseWhereArgs(cls, nullptr, where, vxGatherArgs(where, {Value(v)...}));
  }
  // Use this form when the ids are looked up later in the same database. An id is only meaningful
  // together with the database it came from.
  template <class... A>
  static Value modelIdsFromDatabaseWhere(const Class* cls, VxDatabase* database, const std::string& where,
                                         const A&... v) {
    return modelIdsFromDatabaseWhereArgs(cls, database, where, vxGatherArgs(where, {Value(v)...}));
  }

  // Nil when no entity is found. The uuids can go straight into modelsForUuidsFromDatabase,
  // provided that `cls` is a uuid model class.
  static Value modelUuidsFromDatabaseWhereArgs(const Class* cls, VxDatabase* database, const std::string& where,
                                               const Value& args);
  template <class... A>
  static Value modelUuidsWhere(const Class* cls, const std::string& where, const A&... v) {
    return modelUuidsFromDatabaseWhereArgs(cls, nullptr, where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  static Value modelUuidsFromDatabaseWhere(const Class* cls, VxDatabase* database, const std::string& where,
                                           const A&... v) {
    return modelUuidsFromDatabaseWhereArgs(cls, database, where, vxGatherArgs(where, {Value(v)...}));
  }

  // Gives the same rows as selectObjectsFromDatabaseWhereArgs, to which it forwards.
  static platform::ValueArray dataForColumnsFromDatabaseWhereArgs(const Class* cls,
                                                                  const std::vector<std::string>& columns,
                                                                  VxDatabase* database, const std::string& where,
                                                                  const Value& args);
  // The columns come as a vector, apart from the loose arguments, so the compiler can tell names
  // from values.
  template <class... A>
  static platform::ValueArray dataForColumnsWhere(const Class* cls, const std::vector<std::string>& columns,
                                                  const std::string& where, const A&... v) {
    return dataForColumnsFromDatabaseWhereArgs(cls, columns, nullptr, where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  static platform::ValueArray dataForColumnsFromDatabaseWhere(const Class* cls, const std::vector<std::string>& columns,
                                                              VxDatabase* database, const std::string& where,
                                                              const A&... v) {
    return dataForColumnsFromDatabaseWhereArgs(cls, columns, database, where, vxGatherArgs(where, {Value(v)...}));
  }

  // Field order is outer key, inner key, value. All three are strings, as is the where text, so
  // the compiler does not notice a swap.
  static Value nestedDictionariesForOuterKeyInnerKeyValueFromDatabaseWhereArgs(
      const Class* cls, const std::string& outerField, const std::string& innerField, const std::string& valueField,
      VxDatabase* database, const std::string& where, const Value& args);
  // Four strings stand in a row here, and the fourth is the where text. One field name too few
  // makes the where text the value field and takes the first text argument for the where text.
  template <class... A>
  static Value nestedDictionariesForOuterKeyInnerKeyValueWhere(const Class* cls, const std::string& outerField,
                                                               const std::string& innerField,
                                                               const std::string& valueField, const std::string& where,
                                                               const A&... v) {
    return nestedDictionariesForOuterKeyInnerKeyValueFromDatabaseWhereArgs(
        cls, outerField, innerField, valueField, nullptr, where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  static Value nestedDictionariesForOuterKeyInnerKeyValueFromDatabaseWhere(
      const Class* cls, const std::string& outerField, const std::string& innerField, const std::string& valueField,
      VxDatabase* database, const std::string& where, const A&... v) {
    return nestedDictionariesForOuterKeyInnerKeyValueFromDatabaseWhereArgs(
        cls, outerField, innerField, valueField, database, where, vxGatherArgs(where, {Value(v)...}));
  }

  // The default value is part of the query's shape and stands before the database; it is not one
  // of the where arguments.
  static Value dictionaryOfSetsForKeyValueDefaultValueFromDatabaseWhereArgs(
      const Class* cls, const std::string& keyField, const std::string& valueField, const Value& defaultValue,
      VxDatabase* database, const std::string& where, const Value& args);
  // Only the values after `where` are matched with its question marks. The default value is passed
  // on separately.
  template <class... A>
  static Value dictionaryOfSetsForKeyValueDefaultValueWhere(const Class* cls, const std::string& keyField,
                                                            const std::string& valueField, const Value& defaultValue,
                                                            const std::string& where, const A&... v) {
    return dictionaryOfSetsForKeyValueDefaultValueFromDatabaseWhereArgs(
        cls, keyField, valueField, defaultValue, nullptr, where, vxGatherArgs(where, {Value(v)...}));
  }
  // Same query in a chosen database. The database pointer between the default value and the where
  // text keeps the two apart.
  template <class... A>
  static Value dictionaryOfSetsForKeyValueDefaultValueFromDatabaseWhere(const Class* cls, const std::string& keyField,
                                                                        const std::string& valueField,
                                                                        const Value& defaultValue, VxDatabase* database,
                                                                        const std::string& where, const A&... v) {
    return dictionaryOfSetsForKeyValueDefaultValueFromDatabaseWhereArgs(
        cls, keyField, valueField, defaultValue, database, where, vxGatherArgs(where, {Value(v)...}));
  }

  // Always passes a nil default value to the entity.
  static Value dictionaryForKeyValueFromDatabaseWhereArgs(const Class* cls, const std::string& keyField,
                                                          const std::string& valueField, VxDatabase* database,
                                                          const std::string& where, const Value& args);
  // Offers no default value; the full form hands a nil one to the entity. Use the dictionaryOfSets
  // family when a default is wanted.
  template <class... A>
  static Value dictionaryForKeyValueWhere(const Class* cls, const std::string& keyField, const std::string& valueField,
                                          const std::string& where, const A&... v) {
    return dictionaryForKeyValueFromDatabaseWhereArgs(cls, keyField, valueField, nullptr, where,
                                                      vxGatherArgs(where, {Value(v)...}));
  }
  // Choose this over the short form when the caller already works in one database, so that all its
  // queries hit the same one.
  template <class... A>
  static Value dictionaryForKeyValueFromDatabaseWhere(const Class* cls, const std::string& keyField,
                                                      const std::string& valueField, VxDatabase* database,
                                                      const std::string& where, const A&... v) {
    return dictionaryForKeyValueFromDatabaseWhereArgs(cls, keyField, valueField, database, where,
                                                      vxGatherArgs(where, {Value(v)...}));
  }

  // `value` is the new content of the column and `args` belongs to the where text alone. Setting a
  // column to 2 where "owner=?" matches 5 passes 2 as value and 5 as the only argument. Nothing is
  // returned, so a missing entity goes unnoticed.
  static void updateColumnToValueFromDatabaseWhereArgs(const Class* cls, const std::string& column, const Value& value,
                                                       VxDatabase* database, const std::string& where,
                                                       const Value& args);
  // The new value is not counted among the loose arguments: a where text with one question mark
  // takes one argument after it.
  template <class... A>
  static void updateColumnToValueWhere(const Class* cls, const std::string& column, const Value& value,
                                       const std::string& where, const A&... v) {
    updateColumnToValueFromDatabaseWhereArgs(cls, column, value, nullptr, where, vxGatherArgs(where, {Value(v)...}));
  }
  // Names its database, so an update can be kept in step with reads made from the same one.
  template <class... A>
  static void updateColumnToValueFromDatabaseWhere(const Class* cls, const std::string& column, const Value& value,
                                                   VxDatabase* database, const std::string& where, const A&... v) {
    updateColumnToValueFromDatabaseWhereArgs(cls, column, value, database, where, vxGatherArgs(where, {Value(v)...}));
  }

  // The where text and the ordering go into the SQL as they are: bind every value.
  static void appendAddressesToArrayOrderedByFromDatabaseWhereArgs(const Class* cls, std::vector<Ref<VxAddress>>* array,
                                                                   const std::string& orderBy, VxDatabase* database,
                                                                   const std::string& where, const Value& args);
  // The array is neither created nor cleared on the way down, so several calls can collect into
  // one array.
  template <class... A>
  static void appendAddressesToArrayOrderedByWhere(const Class* cls, std::vector<Ref<VxAddress>>* array,
                                                   const std::string& orderBy, const std::string& where,
                                                   const A&... v) {
    appendAddressesToArrayOrderedByFromDatabaseWhereArgs(cls, array, orderBy, nullptr, where,
                                                         vxGatherArgs(where, {Value(v)...}));
  }
  // With several databases, one call for each collects the addresses of all in one array. Each
  // call orders only its own part, so the whole is not sorted.
  template <class... A>
  static void appendAddressesToArrayOrderedByFromDatabaseWhere(const Class* cls, std::vector<Ref<VxAddress>>* array,
                                                               const std::string& orderBy, VxDatabase* database,
                                                               const std::string& where, const A&... v) {
    appendAddressesToArrayOrderedByFromDatabaseWhereArgs(cls, array, orderBy, database, where,
                                                         vxGatherArgs(where, {Value(v)...}));
  }

  // The where text and the ordering go into the SQL as they are: bind every value.
  static Value selectOrderedByFromDatabaseWhereArgs(const Class* cls, const std::string& column,
                                                    const std::string& orderBy, VxDatabase* database,
                                                    const std::string& where, const Value& args);
  // The ordering stands before the where text. Both are strings and compile when swapped.
  template <class... A>
  static Value selectOrderedByWhere(const Class* cls, const std::string& column, const std::string& orderBy,
                                    const std::string& where, const A&... v) {
    return selectOrderedByFromDatabaseWhereArgs(cls, column, orderBy, nullptr, where,
                                                vxGatherArgs(where, {Value(v)...}));
  }
  // Ordering, database, where text: the pointer in the middle separates the two strings.
  template <class... A>
  static Value selectOrderedByFromDatabaseWhere(const Class* cls, const std::string& column, const std::string& orderBy,
                                                VxDatabase* database, const std::string& where, const A&... v) {
    return selectOrderedByFromDatabaseWhereArgs(cls, column, orderBy, database, where,
                                                vxGatherArgs(where, {Value(v)...}));
  }

  // Without an entity the answer is an empty array, which looks the same as a query without rows.
  static platform::ValueArray selectObjectsFromDatabaseWhereArgs(const Class* cls,
                                                                 const std::vector<std::string>& columns,
                                                                 VxDatabase* database, const std::string& where,
                                                                 const Value& args);
  // The short form for the default database. dataForColumnsWhere leads to the same query.
  template <class... A>
  static platform::ValueArray selectObjectsWhere(const Class* cls, const std::vector<std::string>& columns,
                                                 const std::string& where, const A&... v) {
    return selectObjectsFromDatabaseWhereArgs(cls, columns, nullptr, where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  static platform::ValueArray selectObjectsFromDatabaseWhere(const Class* cls, const std::vector<std::string>& columns,
                                                             VxDatabase* database, const std::string& where,
                                                             const A&... v) {
    return selectObjectsFromDatabaseWhereArgs(cls, columns, database, where, vxGatherArgs(where, {Value(v)...}));
  }

  // Answers one value and not an array. Nil also covers a missing entity, so it does not prove
  // that no row matched.
  static Value selectOneObjectFromDatabaseWhereArgs(const Class* cls, const std::string& column, VxDatabase* database,
                                                    const std::string& where, const Value& args);
  template <class... A>
  static Value selectOneObjectWhere(const Class* cls, const std::string& column, const std::string& where,
                                    const A&... v) {
    return selectOneObjectFromDatabaseWhereArgs(cls, column, nullptr, where, vxGatherArgs(where, {Value(v)...}));
  }
  // The column name goes on to the entity as given; only the values after `where` are gathered as
  // arguments.
  template <class... A>
  static Value selectOneObjectFromDatabaseWhere(const Class* cls, const std::string& column, VxDatabase* database,
                                                const std::string& where, const A&... v) {
    return selectOneObjectFromDatabaseWhereArgs(cls, column, database, where, vxGatherArgs(where, {Value(v)...}));
  }

  // The canceler may be null, as in the call below. It is passed as a bare pointer, so the caller
  // keeps it alive during the query.
  static Ref<VxRidList> selectDistinctListFromDatabaseWithCancelerWhereArgs(const Class* cls, const std::string& column,
                                                                            VxDatabase* database, VxKCanceler* canceler,
                                                                            const std::string& where,
                                                                            const Value& args);
  // The middle layer for callers whose arguments are already gathered in a Value. It adds nothing
  // but the null canceler.
  static Ref<VxRidList> selectDistinctListFromDatabaseWhereArgs(const Class* cls, const std::string& column,
                                                                VxDatabase* database, const std::string& where,
                                                                const Value& args) {
    return selectDistinctListFromDatabaseWithCancelerWhereArgs(cls, column, database, nullptr, where, args);
  }
  // Leads through the form without canceler, so such a query cannot be stopped by the caller. Use
  // the WithCanceler form for long ones.
  template <class... A>
  static Ref<VxRidList> selectDistinctListWhere(const Class* cls, const std::string& column, const std::string& where,
                                                const A&... v) {
    return selectDistinctListFromDatabaseWhereArgs(cls, column, nullptr, where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  static Ref<VxRidList> selectDistinctListFromDatabaseWhere(const Class* cls, const std::string& column,
                                                            VxDatabase* database, const std::string& where,
                                                            const A&... v) {
    return selectDistinctListFromDatabaseWhereArgs(cls, column, database, where, vxGatherArgs(where, {Value(v)...}));
  }
  // The canceler has its own place before the where text. Among the loose arguments it would be
  // converted to a Value like the others.
  template <class... A>
  static Ref<VxRidList> selectDistinctListFromDatabaseWithCancelerWhere(const Class* cls, const std::string& column,
                                                                        VxDatabase* database, VxKCanceler* c,
                                                                        const std::string& where, const A&... v) {
    return selectDistinctListFromDatabaseWithCancelerWhereArgs(cls, column, database, c, where,
                                                               vxGatherArgs(where, {Value(v)...}));
  }

  // The Value counterpart of selectDistinctList: the same arguments, but a nil Value in place of a
  // null list when no entity is found.
  static Value selectDistinctFromDatabaseWithCancelerWhereArgs(const Class* cls, const std::string& column,
                                                               VxDatabase* database, VxKCanceler* canceler,
                                                               const std::string& where, const Value& args);
  // Fills in a null canceler for gathered arguments.
  static Value selectDistinctFromDatabaseWhereArgs(const Class* cls, const std::string& column, VxDatabase* database,
                                                   const std::string& where, const Value& args) {
    return selectDistinctFromDatabaseWithCancelerWhereArgs(cls, column, database, nullptr, where, args);
  }
  // Asks the database. selectDistinctFromModelsWhere further down answers the same kind of
  // question from models already in memory.
  template <class... A>
  static Value selectDistinctWhere(const Class* cls, const std::string& column, const std::string& where,
                                   const A&... v) {
    return selectDistinctFromDatabaseWhereArgs(cls, column, nullptr, where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  static Value selectDistinctFromDatabaseWhere(const Class* cls, const std::string& column, VxDatabase* database,
                                               const std::string& where, const A&... v) {
    return selectDistinctFromDatabaseWhereArgs(cls, column, database, where, vxGatherArgs(where, {Value(v)...}));
  }
  // Passes the canceler on untouched, so null here is the same as the form without one.
  template <class... A>
  static Value selectDistinctFromDatabaseWithCancelerWhere(const Class* cls, const std::string& column,
                                                           VxDatabase* database, VxKCanceler* c,
                                                           const std::string& where, const A&... v) {
    return selectDistinctFromDatabaseWithCancelerWhereArgs(cls, column, database, c, where,
                                                           vxGatherArgs(where, {Value(v)...}));
  }

  // Gives only YES or NO and loads no model into the caller's hands. Prefer it to fetching a model
  // when just its existence matters.
  static bool modelExistsFromDatabaseWhereArgs(const Class* cls, VxDatabase* database, const std::string& where,
                                               const Value& args);
  template <class... A>
  static bool modelExistsWhere(const Class* cls, const std::string& where, const A&... v) {
    return modelExistsFromDatabaseWhereArgs(cls, nullptr, where, vxGatherArgs(where, {Value(v)...}));
  }
  // A NO for a database that is closing may simply mean that its entity is no longer given out.
  template <class... A>
  static bool modelExistsFromDatabaseWhere(const Class* cls, VxDatabase* database, const std::string& where,
                                           const A&... v) {
    return modelExistsFromDatabaseWhereArgs(cls, database, where, vxGatherArgs(where, {Value(v)...}));
  }

  // Unsigned 64-bit, so take care when subtracting: 0 minus 1 wraps to the largest value.
  static uint64_t countOfModelsFromDatabaseWhereArgs(const Class* cls, VxDatabase* database, const std::string& where,
                                                     const Value& args);
  template <class... A>
  static uint64_t countOfModelsWhere(const Class* cls, const std::string& where, const A&... v) {
    return countOfModelsFromDatabaseWhereArgs(cls, nullptr, where, vxGatherArgs(where, {Value(v)...}));
  }
  // The count belongs to one moment; rows may come or go before the next query in the same
  // database.
  template <class... A>
  static uint64_t countOfModelsFromDatabaseWhere(const Class* cls, VxDatabase* database, const std::string& where,
                                                 const A&... v) {
    return countOfModelsFromDatabaseWhereArgs(cls, database, where, vxGatherArgs(where, {Value(v)...}));
  }

  // Which of several matching models comes back is left to the entity, so do not rely on a certain
  // one.
  static Ref<VxModel> anyModelFromDatabaseWhereArgs(const Class* cls, VxDatabase* database, const std::string& where,
                                                    const Value& args);
  // Runs a query. anyOfModelsWhere filters a given collection, and anyModel just takes the first
  // of one.
  template <class... A>
  static Ref<VxModel> anyModelWhere(const Class* cls, const std::string& where, const A&... v) {
    return anyModelFromDatabaseWhereArgs(cls, nullptr, where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  static Ref<VxModel> anyModelFromDatabaseWhere(const Class* cls, VxDatabase* database, const std::string& where,
                                                const A&... v) {
    return anyModelFromDatabaseWhereArgs(cls, database, where, vxGatherArgs(where, {Value(v)...}));
  }

  // Hands back an object that steps through the result, where arrayOfModels gives all models at
  // once. Null when no entity is found.
  static Ref<VxIterator> iteratorFromDatabaseWithCancelerWhereArgs(const Class* cls, VxDatabase* database,
                                                                   VxKCanceler* canceler, const std::string& where,
                                                                   const Value& args);
  // Forwards with a null canceler.
  static Ref<VxIterator> iteratorFromDatabaseWhereArgs(const Class* cls, VxDatabase* database, const std::string& where,
                                                       const Value& args);
  template <class... A>
  static Ref<VxIterator> iteratorWhere(const Class* cls, const std::string& where, const A&... v) {
    return iteratorFromDatabaseWhereArgs(cls, nullptr, where, vxGatherArgs(where, {Value(v)...}));
  }
  // The iterator belongs to the database given here; with null it is the default at the time of
  // this call.
  template <class... A>
  static Ref<VxIterator> iteratorFromDatabaseWhere(const Class* cls, VxDatabase* database, const std::string& where,
                                                   const A&... v) {
    return iteratorFromDatabaseWhereArgs(cls, database, where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  static Ref<VxIterator> iteratorFromDatabaseWithCancelerWhere(const Class* cls, VxDatabase* database, VxKCanceler* c,
                                                               const std::string& where, const A&... v) {
    return iteratorFromDatabaseWithCancelerWhereArgs(cls, database, c, where, vxGatherArgs(where, {Value(v)...}));
  }

  // The optional is empty when no entity is found. Test it before reading, since a dereference of
  // an empty optional is undefined.
  static std::optional<VxModelArray> arrayOfModelsFromDatabaseWithCancelerWhereArgs(
      const Class* cls, VxDatabase* database, VxKCanceler* canceler, const std::string& where, const Value& args);
  // Arguments already gathered, no canceler.
  static std::optional<VxModelArray> arrayOfModelsFromDatabaseWhereArgs(const Class* cls, VxDatabase* database,
                                                                        const std::string& where, const Value& args) {
    return arrayOfModelsFromDatabaseWithCancelerWhereArgs(cls, database, nullptr, where, args);
  }
  // Shares its name with an overload further down that takes a model collection first. The first
  // argument decides: a class runs SQL, a collection is filtered in memory.
  template <class... A>
  static std::optional<VxModelArray> arrayOfModelsWhere(const Class* cls, const std::string& where, const A&... v) {
    return arrayOfModelsFromDatabaseWhereArgs(cls, nullptr, where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  static std::optional<VxModelArray> arrayOfModelsFromDatabaseWhere(const Class* cls, VxDatabase* database,
                                                                    const std::string& where, const A&... v) {
    return arrayOfModelsFromDatabaseWhereArgs(cls, database, where, vxGatherArgs(where, {Value(v)...}));
  }
  // The database and the canceler may each be null on their own; a null database still selects the
  // class's default.
  template <class... A>
  static std::optional<VxModelArray> arrayOfModelsFromDatabaseWithCancelerWhere(const Class* cls, VxDatabase* database,
                                                                                VxKCanceler* c,
                                                                                const std::string& where,
                                                                                const A&... v) {
    return arrayOfModelsFromDatabaseWithCancelerWhereArgs(cls, database, c, where, vxGatherArgs(where, {Value(v)...}));
  }

  // Returns a set where the arrayOfModels form returns an array, so use the array form if position
  // or order matters to the caller.
  static std::optional<VxModelSet> modelsFromDatabaseWithCancelerWhereArgs(const Class* cls, VxDatabase* database,
                                                                           VxKCanceler* canceler,
                                                                           const std::string& where, const Value& args);
  // Fills in the null canceler, as its array counterpart does.
  static std::optional<VxModelSet> modelsFromDatabaseWhereArgs(const Class* cls, VxDatabase* database,
                                                               const std::string& where, const Value& args) {
    return modelsFromDatabaseWithCancelerWhereArgs(cls, database, nullptr, where, args);
  }
  // For models already at hand, setOfModelsWhere gives the same kind of result without a query.
  template <class... A>
  static std::optional<VxModelSet> modelsWhere(const Class* cls, const std::string& where, const A&... v) {
    return modelsFromDatabaseWhereArgs(cls, nullptr, where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  static std::optional<VxModelSet> modelsFromDatabaseWhere(const Class* cls, VxDatabase* database,
                                                           const std::string& where, const A&... v) {
    return modelsFromDatabaseWhereArgs(cls, database, where, vxGatherArgs(where, {Value(v)...}));
  }
  // `c` is handed down unchanged and takes no part in the argument list.
  template <class... A>
  static std::optional<VxModelSet> modelsFromDatabaseWithCancelerWhere(const Class* cls, VxDatabase* database,
                                                                       VxKCanceler* c, const std::string& where,
                                                                       const A&... v) {
    return modelsFromDatabaseWithCancelerWhereArgs(cls, database, c, where, vxGatherArgs(where, {Value(v)...}));
  }

  // Picks the rows by condition. deleteModels(cls, models) is the form for objects at hand, and it
  // tells each of them first.
  static bool deleteModelsFromDatabaseWhereArgs(const Class* cls, VxDatabase* database, const std::string& where,
                                                const Value& args);
  // The class's default database is the target. Name the database with the form below if the
  // condition was worked out from another one.
  template <class... A>
  static bool deleteModelsWhere(const Class* cls, const std::string& where, const A&... v) {
    return deleteModelsFromDatabaseWhereArgs(cls, nullptr, where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  static bool deleteModelsFromDatabaseWhere(const Class* cls, VxDatabase* database, const std::string& where,
                                            const A&... v) {
    return deleteModelsFromDatabaseWhereArgs(cls, database, where, vxGatherArgs(where, {Value(v)...}));
  }

  // addressesFromDatabase:where: (variadic only).
  static std::vector<Ref<VxAddress>> addressesFromDatabaseWhereArgs(const Class* cls, VxDatabase* database,
                                                                    const std::string& where, const Value& args);
  // Runs in two steps, ids first and addresses after, with the database fixed before the first.
  // Null still selects the class's default.
  template <class... A>
  static std::vector<Ref<VxAddress>> addressesFromDatabaseWhere(const Class* cls, VxDatabase* database,
                                                                const std::string& where, const A&... v) {
    return addressesFromDatabaseWhereArgs(cls, database, where, vxGatherArgs(where, {Value(v)...}));
  }

  // Model and id lookups.
  static Ref<VxModel> modelForIdFromDatabase(const Class* cls, const Value& modelId, VxDatabase* database);
  // A nil or null id gives null without a query.
  static Ref<VxModel> modelForId(const Class* cls, const Value& modelId) {
    return modelForIdFromDatabase(cls, modelId, nullptr);
  }
  // An empty optional is the answer for a null or empty list, so "no ids" need not be tested
  // before the call.
  static std::optional<VxModelSet> modelsForIdListFromDatabase(const Class* cls, VxRidList* ids, VxDatabase* database);
  static std::optional<VxModelSet> modelsForIdList(const Class* cls, VxRidList* ids) {
    return modelsForIdListFromDatabase(cls, ids, nullptr);
  }
  // An array or set of id numbers, or a VxRidList held in the Value.
  static std::optional<VxModelSet> modelsForIdsFromDatabase(const Class* cls, const Value& ids, VxDatabase* database);
  // A single number is not accepted as a collection and gives an empty optional; use modelForId
  // for one id.
  static std::optional<VxModelSet> modelsForIds(const Class* cls, const Value& ids) {
    return modelsForIdsFromDatabase(cls, ids, nullptr);
  }
  // The address brings its own database, so there is no database argument. Null comes back when
  // that database is not open; the default is not tried.
  static Ref<VxModel> modelForAddress(const Class* cls, VxAddress* address);
  // Addresses of the first address's database only (see the class source).
  static std::optional<VxModelSet> modelsForAddresses(const Class* cls, const std::vector<Ref<VxAddress>>& addresses);
  // Leaves the list to the entity untested, while modelsForIdListFromDatabase stops early on a
  // null or empty one.
  static std::vector<Ref<VxAddress>> addressesForModelIdsFromDatabase(const Class* cls, VxRidList* ids,
                                                                      VxDatabase* database);
  static Ref<VxRidList> modelIdListForModels(const VxModelCollection& models);  // nil when empty
  static Value modelIdsForModels(const VxModelCollection& models);              // a set
  // Models without an id are not filtered out here, as they are in the two id methods above. Null
  // entries are.
  static std::vector<Ref<VxAddress>> addressesForModels(const VxModelCollection& models);
  // May be null or the no-database object, so test for both. It says nothing about whether the
  // other models share the database.
  static Ref<VxDatabase> databaseForModels(const VxModelCollection& models);
  static Ref<VxModel> anyModel(const VxModelCollection& models);
  // Does nothing when the collection is empty, has no real database or `cls` has no entity there.
  // The models' indexes are left untouched in these cases.
  static void deleteModels(const Class* cls, const VxModelCollection& models);

  // In-memory family: filters a collection of models of one entity without SQL.
  static std::optional<VxModelSet> setOfModelsWhereArgs(const VxModelCollection& models, const std::string& where,
                                                        const Value& args);
  // Takes no class, because the models bring their own. The where text and its arguments are
  // gathered just as for the SQL forms.
  template <class... A>
  static std::optional<VxModelSet> setOfModelsWhere(const VxModelCollection& models, const std::string& where,
                                                    const A&... v) {
    return setOfModelsWhereArgs(models, where, vxGatherArgs(where, {Value(v)...}));
  }
  // The array counterpart of setOfModelsWhereArgs, for callers that need positions.
  static std::optional<VxModelArray> arrayOfModelsWhereArgs(const VxModelCollection& models, const std::string& where,
                                                            const Value& args);
  // Overloads the SQL query of the same name. Passing models filters only those, so rows that are
  // not in the collection are not found.
  template <class... A>
  static std::optional<VxModelArray> arrayOfModelsWhere(const VxModelCollection& models, const std::string& where,
                                                        const A&... v) {
    return arrayOfModelsWhereArgs(models, where, vxGatherArgs(where, {Value(v)...}));
  }
  // Null when there is nothing to answer, so test before use.
  static Ref<VxModel> anyOfModelsWhereArgs(const VxModelCollection& models, const std::string& where,
                                           const Value& args);
  template <class... A>
  static Ref<VxModel> anyOfModelsWhere(const VxModelCollection& models, const std::string& where, const A&... v) {
    return anyOfModelsWhereArgs(models, where, vxGatherArgs(where, {Value(v)...}));
  }
  // Named apart from modelExistsWhere to make clear that only the given models are asked. NO does
  // not mean that the table lacks such a row.
  static bool modelExistsInModelsWhereArgs(const VxModelCollection& models, const std::string& where,
                                           const Value& args);
  template <class... A>
  static bool modelExistsInModelsWhere(const VxModelCollection& models, const std::string& where, const A&... v) {
    return modelExistsInModelsWhereArgs(models, where, vxGatherArgs(where, {Value(v)...}));
  }
  // The class is an argument here although the models are given, unlike in the filters above.
  static Value selectDistinctFromModelsWhereArgs(const Class* cls, const std::string& field,
                                                 const VxModelCollection& models, const std::string& where,
                                                 const Value& args);
  template <class... A>
  static Value selectDistinctFromModelsWhere(const Class* cls, const std::string& field,
                                             const VxModelCollection& models, const std::string& where, const A&... v) {
    return selectDistinctFromModelsWhereArgs(cls, field, models, where, vxGatherArgs(where, {Value(v)...}));
  }
  // No class argument: keys and values are named by field and taken from the models given.
  static Value dictionaryOfSetsForKeyValueDefaultValueFromModelsWhereArgs(const std::string& keyField,
                                                                          const std::string& valueField,
                                                                          const Value& defaultValue,
                                                                          const VxModelCollection& models,
                                                                          const std::string& where, const Value& args);
  // The default value stands before the collection and is not counted among the arguments of the
  // where text.
  template <class... A>
  static Value dictionaryOfSetsForKeyValueDefaultValueFromModelsWhere(const std::string& keyField,
                                                                      const std::string& valueField,
                                                                      const Value& defaultValue,
                                                                      const VxModelCollection& models,
                                                                      const std::string& where, const A&... v) {
    return dictionaryOfSetsForKeyValueDefaultValueFromModelsWhereArgs(keyField, valueField, defaultValue, models, where,
                                                                      vxGatherArgs(where, {Value(v)...}));
  }
  // Has no default value, like its SQL counterpart.
  static Value dictionaryForKeyValueFromModelsWhereArgs(const std::string& keyField, const std::string& valueField,
                                                        const VxModelCollection& models, const std::string& where,
                                                        const Value& args);
  // Two field names, the collection, then the where text: the collection in the middle keeps a
  // field name from being taken for the condition.
  template <class... A>
  static Value dictionaryForKeyValueFromModelsWhere(const std::string& keyField, const std::string& valueField,
                                                    const VxModelCollection& models, const std::string& where,
                                                    const A&... v) {
    return dictionaryForKeyValueFromModelsWhereArgs(keyField, valueField, models, where,
                                                    vxGatherArgs(where, {Value(v)...}));
  }
  // dictionaryOfModelsForKey:fromModels:where: (variadic only): key value -> set of models.
  template <class... A>
  static Value dictionaryOfModelsForKeyFromModelsWhere(const std::string& keyField, const VxModelCollection& models,
                                                       const std::string& where, const A&... v) {
    // kSelf as the value field makes each model its own value in the set. Two models whose key
    // field is "a" and one with "b" give "a" with a set of two and "b" with a set of one. No
    // default value is used.
    return dictionaryOfSetsForKeyValueDefaultValueFromModelsWhereArgs(keyField, kSelf, Value(), models, where,
                                                                      vxGatherArgs(where, {Value(v)...}));
  }

 protected:
  // The initializers' work on a made object; NO gives the object up (nil is answered).
  // initWithModelId:inDatabase: (the version record extends it through the base).
  virtual bool initWithModelIdInDatabase(const Value& modelId, VxDatabase* database);
  // Not virtual and without a fallback: it needs an entity that has a database. It is protected so
  // that objects are made through the create templates, which drop a failed one.
  bool initWithModelIdForEntity(const Value& modelId, VxEntity* entity);
  // initWithUuid:inDatabase: gives up on VxModel.
  virtual bool initWithUuidInDatabase(const Value& uuid, VxDatabase* database);

  // Reads with acquire, matching the release in setModelFlagLocked, so a thread that sees a flag
  // also sees what was written before it was set.
  bool flagSet(uint32_t bit) const { return (_flags.load(std::memory_order_acquire) & bit) != 0; }
  // Sets (YES) or clears (NO) the mask's bits.
  void setModelFlagLocked(bool value, uint32_t mask) REQUIRES(_spinlock) {
    // Atomic operations are used although the lock is held, because readers take no lock. Setting
    // 32 on 17 gives 49, and clearing 16 from that gives 33; the other bits stay.
    if (value)
      _flags.fetch_or(mask, std::memory_order_acq_rel);
    else
      _flags.fetch_and(~mask, std::memory_order_acq_rel);
  }

  // Guards writes of the flag word; record classes hold it around their cached values.
  mutable platform::SpinLock _spinlock;

 private:
  // The constructor starts it with the notify bit alone, so a new model is neither persisted nor
  // deleted.
  std::atomic<uint32_t> _flags;  // written under _spinlock, read without a lock
  // Has no lock of its own, so set it before other threads can reach the model. Nil means that no
  // id was given yet.
  Value _modelId;                // an unsigned integer, set once before sharing
  // Kept apart from `_spinlock` so that a subclass holding that lock around its cached values can
  // still ask for the entity. Mutable because const methods such as databaseEntity() take it.
  mutable platform::SpinLock _entityLock;
  // Read it through databaseEntity() and not directly. Null before an initializer has run and
  // again after the model was detached.
  Ref<VxEntity> _entity GUARDED_BY(_entityLock);
};

}  // namespace JVMB_QUILLA
