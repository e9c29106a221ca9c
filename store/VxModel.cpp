// The model base: id, entity, flag word, field access through the entity, persist and
// delete, equality, description and the flush rule.
#include "store/VxModel.h"

#include <cstdio>

#include "sql/VxLockedDictionary.h"
#include "store/VxAddress.h"
#include "store/VxDatabase.h"
#include "store/VxRecentChange.h"
#include "store/VxRidIndex.h"
#include "store/VxUuidModel.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;
using Kind = platform::Class::Kind;

namespace {

// Maps a missing date to a nil Value, so the date getters below need no test of their own.
Value dateValue(const std::optional<platform::Date>& d) { return d ? Value(*d) : Value(); }

}  // namespace

// Registers the class with its base, its factory and getters by property name. The factory builds
// an object without id and entity; createOfClassWithModelIdInDatabase calls it through create()
// and then runs the initializer.
QUILLAN_DEFINE_CLASS(
    VxModel, platform::Object, [] { return Ref<platform::Object>(platform::makeRef<VxModel>()); },
    [](platform::Class& c) {
      // For a model without an id this getter still gives a number, while modelIdAsNumber gives
      // nil. Use the latter to tell whether an id is set.
      c.addGetter<VxModel>("modelId", Kind::UInt64, [](const VxModel& m) { return Value(m.modelId()); });
      c.addGetter<VxModel>("modelIdAsNumber", Kind::Object, [](const VxModel& m) { return m.modelIdAsNumber(); });
      c.addGetter<VxModel>("uuid", Kind::Object, [](const VxModel& m) { return m.uuid(); });
      c.addGetter<VxModel>("isPersisted", Kind::Bool, [](const VxModel& m) { return Value(m.isPersisted()); });
      c.addGetter<VxModel>("isDeleted", Kind::Bool, [](const VxModel& m) { return Value(m.isDeleted()); });
      c.addGetter<VxModel>("isOpen", Kind::Bool, [](const VxModel& m) { return Value(m.isOpen()); });
      c.addGetter<VxModel>("wasRecentlyUsed", Kind::Bool, [](const VxModel& m) { return Value(m.wasRecentlyUsed()); });
      c.addGetter<VxModel>("notifyOfChanges", Kind::Bool, [](const VxModel& m) { return Value(m.notifyOfChanges()); });
      c.addGetter<VxModel>("createDate", Kind::Object, [](const VxModel& m) { return dateValue(m.createDate()); });
      c.addGetter<VxModel>("modDate", Kind::Object, [](const VxModel& m) { return dateValue(m.modDate()); });
      // Reads the same value as createDate, since creationDate() forwards to that virtual method.
      c.addGetter<VxModel>("creationDate", Kind::Object, [](const VxModel& m) { return dateValue(m.creationDate()); });
      c.addGetter<VxModel>("lastModifiedDate", Kind::Object,
                           [](const VxModel& m) { return dateValue(m.lastModifiedDate()); });
    })

// ----- creation -------------------------------------------------------------------------

// init: the notify flag is set, since a model without entity belongs to the no-database
// object, which is no vault (the same outcome as setNotifyOfChanges YES, without the lookup).
VxModel::VxModel() : _flags(kNotifyOfChangesFlag) {}

VxModel::~VxModel() = default;

Ref<VxModel> VxModel::createOfClassWithModelIdInDatabase(const Class* cls, const Value& modelId, VxDatabase* database) {
  if (!cls) return nullptr;
  // create() answers a general object; the cast yields null for a class that does not derive from
  // VxModel, and the next line then gives up. A failed initializer drops the half-made object with
  // its last reference.
  Ref<VxModel> model = platform::refCast<VxModel>(cls->create());
  if (!model || !model->initWithModelIdInDatabase(modelId, database)) return nullptr;
  return model;
}

bool VxModel::initWithModelIdInDatabase(const Value& modelId, VxDatabase* database) {
  Ref<VxDatabase> db(database);
  // Compared before the default is looked up, because a null argument is to become the default
  // while the no-database object is to be refused.
  if (db == VxDatabase::noDatabase()) return false;
  if (!db) db = VxDatabase::defaultDatabaseForModelClass(getClass());
  if (!db) return false;
  // The entity may be null. With a given id of 7 the model is still made, and database() then
  // answers the no-database object; with a nil id the initializer fails, as there is no counter to
  // ask.
  Ref<VxEntity> entity = db->entityForClass(getClass());
  // Has to come before setNotifyOfChanges, which asks the model's database whether it is a vault
  // and finds that database through the entity.
  setDatabaseEntity(entity);
  if (!modelId.isNil()) {
    // Any number given is stored in its unsigned 64-bit form, so that ids from different sources
    // compare and hash in one form.
    _modelId = Value(modelId.unsignedLongLongValue());
  } else {
    if (!entity) return false;  // no entity to take a fresh id from
    _modelId = Value(entity->nextModelId());
  }
  setNotifyOfChanges(true);
  return true;
}

bool VxModel::initWithModelIdForEntity(const Value& modelId, VxEntity* entity) {
  // No default steps in here: the entity must already have a database. On failure the object has
  // not been touched yet.
  if (!entity || !entity->database()) return false;
  setDatabaseEntity(Ref<VxEntity>(entity));
  _modelId = modelId.isNil() ? Value(entity->nextModelId()) : Value(modelId.unsignedLongLongValue());
  setNotifyOfChanges(true);
  return true;
}

// The base knows no uuid column, so createWithUuidInDatabase gives null for a class that does not
// override this.
bool VxModel::initWithUuidInDatabase(const Value&, VxDatabase*) { return false; }

// The single place where class queries turn a class and a database into an entity. The local
// reference holds the database during the lookup. Null is the answer for a null class, the
// no-database object, a class without default database and a class without entity there.
Ref<VxEntity> VxModel::entityForClassInDatabase(const Class* cls, VxDatabase* database) {
  Ref<VxDatabase> db(database);
  if (!cls || db == VxDatabase::noDatabase()) return nullptr;
  if (!db) db = VxDatabase::defaultDatabaseForModelClass(cls);
  return db ? db->entityForClass(cls) : nullptr;
}

// ----- id, entity, database -------------------------------------------------------------

void VxModel::setModelId(uint64_t modelId) {
  // Later calls are ignored without a report. hash() is taken from the id alone, so a changed id
  // would lose the model in any hashed collection that holds it.
  if (_modelId.isNil()) _modelId = Value(modelId);
}

// Hands out a counted copy made under the lock. The caller's entity stays alive even if another
// thread detaches the model right afterwards.
Ref<VxEntity> VxModel::databaseEntity() const {
  platform::MutexLock g(_entityLock);
  return _entity;
}

void VxModel::setDatabaseEntity(Ref<VxEntity> entity) {
  {
    platform::MutexLock g(_entityLock);
    // After the swap the parameter holds the previous entity. If that was its last reference, its
    // destructor runs at the end of the method and not while the spin lock is held.
    _entity.swap(entity);
  }
  // The previous entity is let go here, outside the lock.
}

Ref<VxDatabase> VxModel::database() const {
  // Read once into a local, so that the test and the use below see the same entity. Falling back
  // to the no-database object spares callers a null test.
  Ref<VxEntity> entity = databaseEntity();
  if (entity && entity->database()) return Ref<VxDatabase>(entity->database());
  return VxDatabase::noDatabase();
}

Ref<VxAddress> VxModel::address() const {
  const std::string& uuid = database()->uuid();
  // An empty uuid becomes nil, which databaseOfAddress refuses, so such an address leads to no
  // database later.
  return platform::makeRef<VxAddress>(uuid.empty() ? Value() : Value(uuid), _modelId);
}

// Two objects are equal when id, exact class, database and deleted state agree. Row 7 of one class
// in two databases gives unequal models, and a deleted model differs from a live one of the same
// row.
bool VxModel::isEqual(const platform::Object* other) const {
  if (other == this) return true;
  const auto* model = dynamic_cast<const VxModel*>(other);
  if (!model) return false;
  return _modelId == model->_modelId && getClass() == model->getClass() &&
         database().get() == model->database().get() && isDeleted() == model->isDeleted();
}

// Uses only the part of isEqual that stays fixed. Database and deleted state change during a
// model's life and would move its hash; equal models have equal ids and so equal hashes.
size_t VxModel::hash() const { return _modelId.hash(); }

std::string VxModel::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  std::string text = "<" + getClass()->name() + ": " + address +
                     " > modelId = " + (_modelId.isNil() ? std::string("(null)") : _modelId.stringValue());
  // The order of these tests matters: setIsDeleted also has the model uncached, so a deleted model
  // may lack a database too and would otherwise be described as uncached.
  if (isDeleted()) return text + ", (DELETED)";
  if (database() == VxDatabase::noDatabase()) return text + ", (UNCACHED - or DATABASE CLOSED)";
  if (!isPersisted()) return text + ", (NOT PERSISTED)";
  return text;
}

// ----- flags ----------------------------------------------------------------------------

void VxModel::setIsPersisted() { setModelFlagToForFlag(true, kPersistedFlag); }

void VxModel::setIsDeleted() {
  // The flag goes first, so a thread that meets the model during uncaching already sees it as
  // deleted and readField answers nil.
  setModelFlagToForFlag(true, kDeletedFlag);
  // The lock is released before the entity is asked.
  if (Ref<VxEntity> entity = databaseEntity()) entity->uncacheModel(this);
}

bool VxModel::setNotifyOfChanges(bool notify) {
  bool previous = notifyOfChanges();
  // database() takes the entity lock, so asking it first keeps the two locks from nesting. On a
  // vault a request for YES clears the bit: with bit 16 set before, the call answers YES and
  // leaves it cleared.
  bool vault = database()->isVault();  // read before the lock
  platform::MutexLock g(_spinlock);
  setModelFlagLocked(notify && !vault, kNotifyOfChangesFlag);
  return previous;
}

void VxModel::setWasRecentlyUsed(bool used) {
  // Every lookup marks its model: a mark already as asked changes nothing, so no lock.
  if (wasRecentlyUsed() == used) return;
  setModelFlagToForFlag(used, kRecentlyUsedFlag);
}

// Takes the lock itself. Code that already holds `_spinlock` has to call setModelFlagLocked
// instead.
void VxModel::setModelFlagToForFlag(bool value, uint32_t mask) {
  platform::MutexLock g(_spinlock);
  setModelFlagLocked(value, mask);
}

// ----- field access through the entity --------------------------------------------------

namespace {

using FieldReader = Value (VxEntity::*)(const std::string&, const Value&);

// A fresh read of one column through the entity: nil unless persisted and not deleted.
Value readField(const VxModel& m, FieldReader reader, const std::string& field) {
  // A model that is not persisted has no row to read and a deleted one has lost it, so both are
  // answered without a query. Each call that passes goes to the entity; no value is kept here.
  if (!m.isPersisted() || m.isDeleted()) return Value();
  Ref<VxEntity> e = m.databaseEntity();
  return e ? ((*e).*reader)(field, m.modelIdAsNumber()) : Value();
}

}  // namespace

// This and the next three methods differ only in the entity method they hand to readField, which
// does the state tests for all of them.
Value VxModel::dataValueForField(const std::string& field) const {
  return readField(*this, &VxEntity::dataValueForFieldForModelId, field);
}
Value VxModel::dateValueForField(const std::string& field) const {
  return readField(*this, &VxEntity::dateValueForFieldForModelId, field);
}
Value VxModel::numberValueForField(const std::string& field) const {
  return readField(*this, &VxEntity::numberValueForFieldForModelId, field);
}
Value VxModel::stringValueForField(const std::string& field) const {
  return readField(*this, &VxEntity::stringValueForFieldForModelId, field);
}

void VxModel::writeValueToField(const Value& value, const std::string& field) {
  simpleWriteValueToFieldWithModDate(value, field, std::nullopt);
}

void VxModel::simpleWriteValueToField(const Value& value, const std::string& field) {
  simpleWriteValueToFieldWithModDate(value, field, std::nullopt);
}

void VxModel::simpleWriteValueToFieldWithModDate(const Value& value, const std::string& field,
                                                 std::optional<platform::Date> modDate) {
  Ref<VxEntity> entity = databaseEntity();
  Ref<VxDatabase> db = database();
  // A write that fails this test is dropped and not reported. Callers that must know have to check
  // the state of the model and of the database themselves.
  if (entity && isPersisted() && !isDeleted() && db != VxDatabase::noDatabase() && !db->readOnly()) {
    // A zero mask marks a field that an open model does not collect. An open model with mask 8
    // only notes 8 and writes nothing here; with mask 0 it writes at once, as a closed model does.
    uint64_t mask = entity->changeMaskForField(field);
    if (isOpen() && mask != 0) {
      includeInOpenChanges(mask);
    } else {
      // The model's own date is set before the write and only when a date was given. The entity
      // gets the optional either way.
      if (modDate) cacheModDate(modDate);
      entity->writeValueToFieldForModelIdWithModDate(value, field, _modelId, modDate);
    }
    // The index is updated in both branches, so an index lookup follows the new value even while
    // an open model still holds back its write.
    Ref<VxFieldDef> def = entity->fieldDefForField(field);
    if (def && def->hasRidIndex()) {
      if (Ref<VxRidIndex> index = entity->ridIndexForFieldName(field)) index->updateIndexForValue(this, value);
    }
  }
  // Stands outside the test, so a dropped write also counts as use.
  setWasRecentlyUsed(true);
}

namespace {

// Every row-id index of the model's entity (none without entity or indexes).
std::vector<Ref<VxRidIndex>> indexesOf(const Ref<VxEntity>& entity) {
  // The result is a list of counted references, so the loops over it keep each index alive while
  // they work.
  if (!entity) return {};
  Ref<VxRidIndexDictionary> indexes = entity->ridIndexes();
  return indexes ? indexes->allValues() : std::vector<Ref<VxRidIndex>>();
}

}  // namespace

void VxModel::persist() {
  Ref<VxEntity> entity = databaseEntity();
  // A second call does nothing, so a row is not inserted twice. A closing entity takes no new
  // rows.
  if (isPersisted() || !entity || entity->entityIsClosing()) return;
  entity->persistModel(this);
  wasPersisted();
}

void VxModel::wasPersisted() {
  // Comes after the insert in persist(). This is the counterpart of willBeDeleted: what is added
  // to the indexes here is removed there.
  for (const auto& index : indexesOf(databaseEntity())) index->addToIndex(this);
}

void VxModel::deleteModel() {
  if (!isPersisted()) return;
  // The indexes are found through the model's entity, so they are cleared while the model still
  // has it.
  willBeDeleted();
  if (Ref<VxEntity> entity = databaseEntity()) entity->deleteModel(this);
}

void VxModel::willBeDeleted() {
  for (const auto& index : indexesOf(databaseEntity())) index->removeFromIndex(this);
}

// Unlike setIsDeleted this leaves the flags alone; the model is only dropped from the entity's
// cache.
void VxModel::uncache() {
  if (Ref<VxEntity> entity = databaseEntity()) entity->uncacheModel(this);
}

// ----- hooks ----------------------------------------------------------------------------

bool VxModel::flushModel() {
  // An unpersisted model has no row to be loaded from again, so it must not be dropped here.
  Ref<VxEntity> entity = databaseEntity();
  if (!entity || isDeleted() || !isPersisted()) return false;
  // Holders allowed: the entries the cache really has of this object, and the flush pass.
  if (retainCount() > VxEntity::cacheHoldsOf(*this) + 1) return false;
  // Reached when no outside holder is left. If the cache holds the model 2 times, up to 3
  // references are allowed; a fourth means that someone still uses the object, and uncaching would
  // let a second object for the same row be loaded beside it.
  entity->uncacheModel(this);
  return true;
}

// The base stores nothing, so recentChange() stays null after a call.
void VxModel::setRecentChange(Ref<VxRecentChange>) {}
Ref<VxRecentChange> VxModel::recentChange() const { return nullptr; }
void VxModel::close() {}
void VxModel::open() {}
// Goes together with isOpen(): as long as that answers NO, the write path does not call this.
void VxModel::includeInOpenChanges(uint64_t) {}
// Zero is an empty change mask: the base has collected nothing.
uint64_t VxModel::setToClosed() { return 0; }
void VxModel::setIsOpen(bool) {}
bool VxModel::isOpen() const { return false; }
Value VxModel::uuid() const { return Value(); }
// Goes through the virtual modDate(), so a subclass that overrides only that one gets the right
// answer here too.
std::optional<platform::Date> VxModel::lastModifiedDate() const { return modDate(); }
std::optional<platform::Date> VxModel::modDate() const { return std::nullopt; }
void VxModel::cacheModDate(std::optional<platform::Date>) {}
std::optional<platform::Date> VxModel::createDate() const { return std::nullopt; }

void VxModel::sendModelsPropertyChangeForProperty(const VxModelCollection&, const std::string&) {}
void VxModel::sendModelContentsChanged(const VxModelCollection&) {}
void VxModel::sendModelsDeleted(const VxModelCollection&) {}
void VxModel::sendModelsCreated(const VxModelCollection&) {}

std::optional<VxModelSet> VxModel::modelsForUuidsFromDatabase(const Class* cls, const Value& uuids,
                                                              VxDatabase* database) {
  // The class test comes before any database work. A class that passes is sent to the method of
  // the same name in VxUuidModel, named in full so that the call does not come back here.
  if (!cls || !cls->isSubclassOf(VxUuidModel::staticClass())) return std::nullopt;
  return VxUuidModel::modelsForUuidsFromDatabase(cls, uuids, database);
}

Ref<VxModel> VxModel::modelForUuidFromDatabase(const Class* cls, const Value& uuid, VxDatabase* database) {
  // The same rule as for the set of uuids: a null class or one without uuid support gives null at
  // once.
  if (!cls || !cls->isSubclassOf(VxUuidModel::staticClass())) return nullptr;
  return VxUuidModel::modelForUuidFromDatabase(cls, uuid, database);
}

void VxModel::prefetchAllObjectRelationships(const VxModelCollection&) {}
void VxModel::prefetchRelationshipsForObjects(const Value&, const VxModelCollection&) {}

}  // namespace JVMB_QUILLA
