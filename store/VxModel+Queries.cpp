// Model class queries: the class side of the store. Each operation resolves the database
// (given, else the receiving class's default; the no-database object answers nothing) and
// the entity registered for the receiving class there, and forwards to the entity's family
// of the same name. The lookups by id, id list and address load through the entity's cache.
#include <utility>

#include "sql/VxKCanceler.h"
#include "store/VxAddress.h"
#include "store/VxDatabase.h"
#include "store/VxIterator.h"
#include "store/VxModel.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;
using Class = platform::Class;

namespace {

// Compares by identity with the one shared object. Null answers false, because a null database
// still means the class's default, while the no-database object means that there is nothing to
// ask.
bool isNoDatabase(const VxDatabase* database) { return database && database == VxDatabase::noDatabase().get(); }

// `forward(entity)` on the entity of the class in the database, else `nothing`.
template <class R, class Forward>
R onEntity(const Class* cls, VxDatabase* database, R nothing, Forward&& forward) {
  // The local reference keeps the entity alive while `forward` works on the bare pointer. R is
  // deduced from `nothing`, so that argument also fixes the return type. A plain 0 would make R an
  // int and squeeze a 64-bit count through it, which is why the callers spell out uint64_t{0} or
  // Ref<VxRidList>().
  Ref<VxEntity> entity = VxModel::entityForClassInDatabase(cls, database);
  return entity ? forward(entity.get()) : nothing;
}

// The open database an address names; nil for nil, an unknown uuid or the no-database object.
Ref<VxDatabase> databaseOfAddress(const VxAddress* address) {
  // address() gives a nil uuid when the database's uuid is empty, so an address built that way
  // ends here without a lookup.
  if (!address || !address->databaseUuid().isText()) return nullptr;
  Ref<VxDatabase> database = VxDatabase::databaseForUuid(address->databaseUuid().text());
  // Callers have to stop on null and not pass it on: the query functions read a null database as
  // the class's default and would search a database the address does not name.
  return isNoDatabase(database.get()) ? nullptr : database;
}

}  // namespace

// ===== query forwarders =====================================================================

void VxModel::insertIntoRidListFromDatabaseIdsForColumnWhereArgs(const Class* cls, VxRidList* list,
                                                                 VxDatabase* database, const std::string& column,
                                                                 const std::string& where, const Value& args) {
  // onEntity must return a value, so the void operations test the entity themselves. Without an
  // entity the caller's list stays as it was.
  if (Ref<VxEntity> entity = entityForClassInDatabase(cls, database)) {
    entity->insertIntoRidListIdsForColumnWhereArgs(list, column, where, args);
  }
}

// Without an entity the answer is a null reference and not an empty list, so test it before use.
Ref<VxRidList> VxModel::modelIdListFromDatabaseWhereArgs(const Class* cls, VxDatabase* database,
                                                         const std::string& where, const Value& args) {
  return onEntity(cls, database, Ref<VxRidList>(), [&](VxEntity* e) { return e->modelIdListWhereArgs(where, args); });
}

// A nil Value is the answer without an entity, which differs from a Value holding an empty
// collection.
Value VxModel::modelIdsFromDatabaseWhereArgs(const Class* cls, VxDatabase* database, const std::string& where,
                                             const Value& args) {
  return onEntity(cls, database, Value(), [&](VxEntity* e) { return e->modelIdsWhereArgs(where, args); });
}

Value VxModel::modelUuidsFromDatabaseWhereArgs(const Class* cls, VxDatabase* database, const std::string& where,
                                               const Value& args) {
  return onEntity(cls, database, Value(), [&](VxEntity* e) { return e->modelUuidsWhereArgs(where, args); });
}

// A second name for selectObjectsFromDatabaseWhereArgs: a change made there shows here too.
platform::ValueArray VxModel::dataForColumnsFromDatabaseWhereArgs(const Class* cls,
                                                                  const std::vector<std::string>& columns,
                                                                  VxDatabase* database, const std::string& where,
                                                                  const Value& args) {
  return selectObjectsFromDatabaseWhereArgs(cls, columns, database, where, args);
}

// The three field names have one type and stand side by side, so a swapped pair compiles and
// yields dictionaries nested the other way round. Keep the order outer, inner, value down to the
// entity.
Value VxModel::nestedDictionariesForOuterKeyInnerKeyValueFromDatabaseWhereArgs(
    const Class* cls, const std::string& outerField, const std::string& innerField, const std::string& valueField,
    VxDatabase* database, const std::string& where, const Value& args) {
  return onEntity(cls, database, Value(), [&](VxEntity* e) {
    return e->nestedDictionariesForOuterKeyInnerKeyValueWhereArgs(outerField, innerField, valueField, where, args);
  });
}

// The default value is handed on untouched; how it is used is decided in the entity.
Value VxModel::dictionaryOfSetsForKeyValueDefaultValueFromDatabaseWhereArgs(
    const Class* cls, const std::string& keyField, const std::string& valueField, const Value& defaultValue,
    VxDatabase* database, const std::string& where, const Value& args) {
  return onEntity(cls, database, Value(), [&](VxEntity* e) {
    return e->dictionaryOfSetsForKeyValueDefaultValueWhereArgs(keyField, valueField, defaultValue, where, args);
  });
}

// Uses the entity's default-value method with a nil default, so both kinds of dictionary query
// share one implementation there.
Value VxModel::dictionaryForKeyValueFromDatabaseWhereArgs(const Class* cls, const std::string& keyField,
                                                          const std::string& valueField, VxDatabase* database,
                                                          const std::string& where, const Value& args) {
  return onEntity(cls, database, Value(), [&](VxEntity* e) {
    return e->dictionaryForKeyValueDefaultValueWhereArgs(keyField, valueField, Value(), where, args);
  });
}

// Without an entity no row is changed and the caller gets no sign of it, since there is no result
// to test.
void VxModel::updateColumnToValueFromDatabaseWhereArgs(const Class* cls, const std::string& column, const Value& value,
                                                       VxDatabase* database, const std::string& where,
                                                       const Value& args) {
  if (Ref<VxEntity> entity = entityForClassInDatabase(cls, database)) {
    entity->updateColumnToValueWhereArgs(column, value, where, args);
  }
}

// The array belongs to the caller. It is not cleared here, and without an entity it keeps exactly
// what it had.
void VxModel::appendAddressesToArrayOrderedByFromDatabaseWhereArgs(const Class* cls, std::vector<Ref<VxAddress>>* array,
                                                                   const std::string& orderBy, VxDatabase* database,
                                                                   const std::string& where, const Value& args) {
  if (Ref<VxEntity> entity = entityForClassInDatabase(cls, database)) {
    entity->appendAddressesToArrayOrderedByWhereArgs(array, orderBy, where, args);
  }
}

Value VxModel::selectOrderedByFromDatabaseWhereArgs(const Class* cls, const std::string& column,
                                                    const std::string& orderBy, VxDatabase* database,
                                                    const std::string& where, const Value& args) {
  return onEntity(cls, database, Value(),
                  [&](VxEntity* e) { return e->selectOrderedByWhereArgs(column, orderBy, where, args); });
}

platform::ValueArray VxModel::selectObjectsFromDatabaseWhereArgs(const Class* cls,
                                                                 const std::vector<std::string>& columns,
                                                                 VxDatabase* database, const std::string& where,
                                                                 const Value& args) {
  return onEntity(cls, database, platform::ValueArray(),
                  [&](VxEntity* e) { return e->selectObjectsWhereArgs(columns, where, args); });
}

Value VxModel::selectOneObjectFromDatabaseWhereArgs(const Class* cls, const std::string& column, VxDatabase* database,
                                                    const std::string& where, const Value& args) {
  return onEntity(cls, database, Value(),
                  [&](VxEntity* e) { return e->selectOneObjectWhereArgs(column, where, args); });
}

// The canceler is optional: the shorter forms in the class declaration pass null for it.
Ref<VxRidList> VxModel::selectDistinctListFromDatabaseWithCancelerWhereArgs(const Class* cls, const std::string& column,
                                                                            VxDatabase* database, VxKCanceler* canceler,
                                                                            const std::string& where,
                                                                            const Value& args) {
  return onEntity(cls, database, Ref<VxRidList>(), [&](VxEntity* e) {
    return e->selectDistinctListWithCancelerWhereArgs(column, canceler, where, args);
  });
}

Value VxModel::selectDistinctFromDatabaseWithCancelerWhereArgs(const Class* cls, const std::string& column,
                                                               VxDatabase* database, VxKCanceler* canceler,
                                                               const std::string& where, const Value& args) {
  return onEntity(cls, database, Value(),
                  [&](VxEntity* e) { return e->selectDistinctWithCancelerWhereArgs(column, canceler, where, args); });
}

// False covers two cases, no matching row and no entity to ask, so it does not prove that the
// table was searched.
bool VxModel::modelExistsFromDatabaseWhereArgs(const Class* cls, VxDatabase* database, const std::string& where,
                                               const Value& args) {
  return onEntity(cls, database, false, [&](VxEntity* e) { return e->modelExistsWhereArgs(where, args); });
}

// The typed zero keeps the full 64-bit range of the count. It also stands for a missing entity,
// not only for an empty match.
uint64_t VxModel::countOfModelsFromDatabaseWhereArgs(const Class* cls, VxDatabase* database, const std::string& where,
                                                     const Value& args) {
  return onEntity(cls, database, uint64_t{0}, [&](VxEntity* e) { return e->countOfModelsWhereArgs(where, args); });
}

Ref<VxModel> VxModel::anyModelFromDatabaseWhereArgs(const Class* cls, VxDatabase* database, const std::string& where,
                                                    const Value& args) {
  return onEntity(cls, database, Ref<VxModel>(), [&](VxEntity* e) { return e->anyModelWhereArgs(where, args); });
}

// The one query here that does not call a method of the entity: VxIterator builds the iterator
// from it. The bare canceler pointer is wrapped into a counted reference for that call, and null
// gives an empty one.
Ref<VxIterator> VxModel::iteratorFromDatabaseWithCancelerWhereArgs(const Class* cls, VxDatabase* database,
                                                                   VxKCanceler* canceler, const std::string& where,
                                                                   const Value& args) {
  return onEntity(cls, database, Ref<VxIterator>(), [&](VxEntity* e) {
    return VxIterator::createWithEntityCancelerWhereArgs(e, Ref<VxKCanceler>(canceler), where, args);
  });
}

Ref<VxIterator> VxModel::iteratorFromDatabaseWhereArgs(const Class* cls, VxDatabase* database, const std::string& where,
                                                       const Value& args) {
  return iteratorFromDatabaseWithCancelerWhereArgs(cls, database, nullptr, where, args);
}

// An empty optional is the answer without an entity, so callers must test it before they read the
// array.
std::optional<VxModelArray> VxModel::arrayOfModelsFromDatabaseWithCancelerWhereArgs(
    const Class* cls, VxDatabase* database, VxKCanceler* canceler, const std::string& where, const Value& args) {
  return onEntity(cls, database, std::optional<VxModelArray>(),
                  [&](VxEntity* e) { return e->arrayOfModelsWithCancelerWhereArgs(canceler, where, args); });
}

std::optional<VxModelSet> VxModel::modelsFromDatabaseWithCancelerWhereArgs(const Class* cls, VxDatabase* database,
                                                                           VxKCanceler* canceler,
                                                                           const std::string& where,
                                                                           const Value& args) {
  return onEntity(cls, database, std::optional<VxModelSet>(),
                  [&](VxEntity* e) { return e->modelsWithCancelerWhereArgs(canceler, where, args); });
}

// False is also the answer when no entity was found and thus nothing was attempted.
bool VxModel::deleteModelsFromDatabaseWhereArgs(const Class* cls, VxDatabase* database, const std::string& where,
                                                const Value& args) {
  return onEntity(cls, database, false, [&](VxEntity* e) { return e->deleteModelsWhereArgs(where, args); });
}

std::vector<Ref<VxAddress>> VxModel::addressesFromDatabaseWhereArgs(const Class* cls, VxDatabase* database,
                                                                    const std::string& where, const Value& args) {
  // The class is tested here already, because the default database is looked up with it below,
  // before entityForClassInDatabase could turn a null class away.
  if (!cls || isNoDatabase(database)) return {};
  Ref<VxDatabase> resolved(database);
  // Fixes the database once for both steps. If null were passed on, each step would look up the
  // default for itself, and a default changed in between would pair the ids of one database with
  // the addresses of another.
  if (!resolved) resolved = VxDatabase::defaultDatabaseForModelClass(cls);
  if (!resolved) return {};
  Ref<VxRidList> ids = modelIdListFromDatabaseWhereArgs(cls, resolved.get(), where, args);
  return addressesForModelIdsFromDatabase(cls, ids.get(), resolved.get());
}

// ===== model and id lookups =================================================================

Ref<VxModel> VxModel::modelForIdFromDatabase(const Class* cls, const Value& modelId, VxDatabase* database) {
  // Both nil and a stored null are turned away before the entity is looked up, so an unset foreign
  // key costs no query.
  if (modelId.isNilOrNull()) return nullptr;
  return onEntity(cls, database, Ref<VxModel>(), [&](VxEntity* e) { return e->modelForId(modelId); });
}

std::optional<VxModelSet> VxModel::modelsForIdListFromDatabase(const Class* cls, VxRidList* ids, VxDatabase* database) {
  // A null or empty list is answered without touching the database. An empty optional therefore
  // means "nothing asked" as well as "no entity".
  if (!ids || ids->isEmpty()) return std::nullopt;
  return onEntity(cls, database, std::optional<VxModelSet>(), [&](VxEntity* e) { return e->modelsForIdList(ids); });
}

std::optional<VxModelSet> VxModel::modelsForIdsFromDatabase(const Class* cls, const Value& ids, VxDatabase* database) {
  // The list test comes first so that a wrapped VxRidList takes the list path. A Value holding a
  // VxRidList of 3 and 7 goes to modelsForIdList, while a plain set of the numbers 3 and 7 goes to
  // modelsForIds.
  if (Ref<VxRidList> list = ids.objectAs<VxRidList>()) return modelsForIdListFromDatabase(cls, list.get(), database);
  // A single number such as 7 is no collection and gives an empty optional; it is not taken for a
  // set of one.
  if (!ids.isCollection() || ids.count() == 0) return std::nullopt;
  return onEntity(cls, database, std::optional<VxModelSet>(), [&](VxEntity* e) { return e->modelsForIds(ids); });
}

// The class has to come from the caller, because address() builds an address from the database
// uuid and the row id alone and so does not say which table is meant.
Ref<VxModel> VxModel::modelForAddress(const Class* cls, VxAddress* address) {
  Ref<VxDatabase> database = databaseOfAddress(address);
  if (!database) return nullptr;
  return modelForIdFromDatabase(cls, address->modelIdAsNumber(), database.get());
}

// All addresses are looked up in the first address's database, so only the addresses of
// that database take part: an id of another database would name an unrelated row here.
std::optional<VxModelSet> VxModel::modelsForAddresses(const Class* cls, const std::vector<Ref<VxAddress>>& addresses) {
  if (addresses.empty()) return std::nullopt;
  // The first address decides for all. If it is null or names no open database, the answer is
  // empty even when later addresses would resolve.
  const Ref<VxAddress>& first = addresses.front();
  Ref<VxDatabase> database = databaseOfAddress(first.get());
  if (!database) return std::nullopt;
  std::vector<Ref<VxAddress>> sameDatabase;
  for (const auto& address : addresses) {
    // With database uuids A, B, A and ids 1, 2, 3 the addresses of 1 and 3 pass and 2 is left out.
    // Null entries are dropped here as well.
    if (address && address->databaseUuid() == first->databaseUuid()) sameDatabase.push_back(address);
  }
  Ref<VxRidList> ids = VxAddress::modelIdListForAddresses(sameDatabase);
  return modelsForIdListFromDatabase(cls, ids.get(), database.get());
}

// The entity's method takes its ids as a Value, so the list is wrapped into one and not copied out
// number by number.
std::vector<Ref<VxAddress>> VxModel::addressesForModelIdsFromDatabase(const Class* cls, VxRidList* ids,
                                                                      VxDatabase* database) {
  return onEntity(cls, database, std::vector<Ref<VxAddress>>(),
                  [&](VxEntity* e) { return e->addressesForModelIds(Value(Ref<VxRidList>(ids))); });
}

Ref<VxRidList> VxModel::modelIdListForModels(const VxModelCollection& models) {
  if (models.empty()) return nullptr;
  // From here on the answer is a list, possibly an empty one: models that all lack an id give an
  // empty list, while an empty collection gave null above.
  Ref<VxRidList> ids = platform::makeRef<VxRidList>();
  models.forEach([&](VxModel* m) {
    // A model without an id names no row, so it is skipped and does not put the number form of nil
    // into the list.
    if (m && !m->modelIdAsNumber().isNil()) ids->setRid(m->modelId());
    return true;
  });
  return ids;
}

// Unlike modelIdListForModels, an empty collection gives an empty set here and not nil. Two models
// of one row add their number once.
Value VxModel::modelIdsForModels(const VxModelCollection& models) {
  platform::ValueSet ids;
  models.forEach([&](VxModel* m) {
    if (m && !m->modelIdAsNumber().isNil()) ids.insert(m->modelIdAsNumber());
    return true;
  });
  return Value::set(std::move(ids));
}

// One address per model (models of one row give one address), in the collection's order.
std::vector<Ref<VxAddress>> VxModel::addressesForModels(const VxModelCollection& models) {
  std::vector<Ref<VxAddress>> addresses;
  VxAddressSet seen;
  models.forEach([&](VxModel* m) {
    Ref<VxAddress> address = m ? m->address() : nullptr;
    // insert gets the reference as an lvalue and copies it, so moving `address` into the result
    // afterwards leaves the set's entry intact. Models with ids 5, 8, 5 of one database give the
    // addresses of 5 and 8.
    if (address && seen.insert(address).second) addresses.push_back(std::move(address));
    return true;
  });
  return addresses;
}

// Stops at the first model with a real database: for models in none, D and E the answer is D, and
// E is not looked at. When no model has one, the last model visited decides, so the answer is null
// or the no-database object. Callers have to test for both.
Ref<VxDatabase> VxModel::databaseForModels(const VxModelCollection& models) {
  Ref<VxDatabase> database;
  models.forEach([&](VxModel* m) {
    database = m ? m->database() : nullptr;
    return !database || isNoDatabase(database.get());  // go on until a real database
  });
  return database;
}

// "Any" is the collection's first model, so no search takes place.
Ref<VxModel> VxModel::anyModel(const VxModelCollection& models) { return Ref<VxModel>(models.first()); }

// The entity is resolved before any model hears of its deletion: without one nothing is
// deleted, and the models must keep their place in the row-id indexes.
void VxModel::deleteModels(const Class* cls, const VxModelCollection& models) {
  // One database and one entity serve the whole collection, namely the database found by
  // databaseForModels and the entity of `cls` there. The models must therefore all belong to that
  // class and database.
  if (models.empty()) return;
  Ref<VxDatabase> database = databaseForModels(models);
  if (!database || isNoDatabase(database.get())) return;
  Ref<VxEntity> entity = entityForClassInDatabase(cls, database.get());
  if (!entity) return;
  // Runs over all models before the entity deletes one, because willBeDeleted reaches the indexes
  // through the model's own entity reference, which uncaching clears. Unlike deleteModel, this
  // loop does not test whether a model is persisted.
  models.forEach([](VxModel* m) {
    if (m) m->willBeDeleted();
    return true;
  });
  entity->deleteModels(models);
}

}  // namespace JVMB_QUILLA
