// The in-memory family of the model classes: filtering a collection of models of one
// entity with the entity's in-memory filter of a where text, without SQL.
#include "sql/VxValueSelector.h"
#include "store/VxDatabase.h"
#include "store/VxEntity.h"
#include "store/VxFieldDef.h"
#include "store/VxModel.h"
#include "store/VxModelFilter.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;
using Class = platform::Class;

namespace {

// The in-memory filter of `where` for the entity of the collection's first model; nil
// when there is none (no entity, or a text the filter language refuses): then every given
// model passes.
Ref<VxModelFilter> filterForModels(const VxModelCollection& models, const std::string& where) {
  Ref<VxModel> first = VxModel::anyModel(models);
  Ref<VxEntity> entity = first ? first->databaseEntity() : nullptr;
  return entity ? entity->inMemoryFilterForWhere(where) : nullptr;
}

// The getter that reads `field` of the entity's models: named like the field's
// definition, "modelIdAsNumber" for "modelId", "self" for the model itself; nil for a
// name that is no field of the entity.
Ref<VxValueSelector> getterForField(VxEntity* entity, const std::string& field, bool allowSelf) {
  if (allowSelf && field == VxSelf) return platform::makeRef<VxValueSelector>(VxSelf);
  Ref<VxFieldDef> fieldDef = entity ? entity->fieldDefForField(field) : nullptr;
  if (!fieldDef) return nullptr;
  const std::string& name = fieldDef->fieldName();
  return platform::makeRef<VxValueSelector>(name == VxModelId ? "modelIdAsNumber" : name);
}

}  // namespace

namespace {

// The set and array forms: the models that pass a where text the language accepts (nil when
// none does), or every given model when it refuses the text. `pass` answers the filter's
// passing models; `add` puts one given model into the answer.
template <class Out, class Pass, class Add>
std::optional<Out> collectModelsWhere(const VxModelCollection& models, const std::string& where, Pass pass, Add add) {
  if (models.empty()) return std::nullopt;
  if (Ref<VxModelFilter> filter = filterForModels(models, where)) {
    Out passing = pass(*filter);
    if (passing.empty()) return std::nullopt;
    return passing;
  }
  Out all;
  models.forEach([&](VxModel* m) {
    add(all, m);
    return true;
  });
  return all;
}

}  // namespace

std::optional<VxModelSet> VxModel::setOfModelsWhereArgs(const VxModelCollection& models, const std::string& where,
                                                        const Value& args) {
  return collectModelsWhere<VxModelSet>(
      models, where, [&](VxModelFilter& f) { return f.setOfModelsPassingFilterWithArgs(models, args); },
      [](VxModelSet& out, VxModel* m) {
        if (m) out.emplace(m);
      });
}

std::optional<VxModelArray> VxModel::arrayOfModelsWhereArgs(const VxModelCollection& models, const std::string& where,
                                                            const Value& args) {
  return collectModelsWhere<VxModelArray>(
      models, where, [&](VxModelFilter& f) { return f.arrayOfModelsPassingFilterWithArgs(models, args); },
      [](VxModelArray& out, VxModel* m) { out.emplace_back(m); });
}

Ref<VxModel> VxModel::anyOfModelsWhereArgs(const VxModelCollection& models, const std::string& where,
                                           const Value& args) {
  if (Ref<VxModelFilter> filter = filterForModels(models, where))
    return filter->anyOfModelsPassingFilterWithArgs(models, args);
  return anyModel(models);
}

bool VxModel::modelExistsInModelsWhereArgs(const VxModelCollection& models, const std::string& where,
                                           const Value& args) {
  if (models.empty()) return false;
  if (Ref<VxModelFilter> filter = filterForModels(models, where))
    return filter->anyOfModelsPassingFilterWithArgs(models, args) != nullptr;
  return true;
}

Value VxModel::selectDistinctFromModelsWhereArgs(const Class* cls, const std::string& field,
                                                 const VxModelCollection& models, const std::string& where,
                                                 const Value& args) {
  std::optional<VxModelSet> passing = setOfModelsWhereArgs(models, where, args);
  if (!passing) return Value();
  Ref<VxDatabase> database = databaseForModels(*passing);
  Ref<VxEntity> entity = database ? database->entityForClass(cls) : nullptr;
  Ref<VxValueSelector> getter = getterForField(entity.get(), field, false);
  return getter ? getter->valuesFromObjects(*passing) : Value();
}

Value VxModel::dictionaryOfSetsForKeyValueDefaultValueFromModelsWhereArgs(const std::string& keyField,
                                                                          const std::string& valueField,
                                                                          const Value& defaultValue,
                                                                          const VxModelCollection& models,
                                                                          const std::string& where, const Value& args) {
  std::optional<VxModelSet> passing = setOfModelsWhereArgs(models, where, args);
  if (!passing) return Value();
  Ref<VxModel> first = anyModel(*passing);
  Ref<VxEntity> entity = first ? first->databaseEntity() : nullptr;
  Ref<VxValueSelector> keyGetter = getterForField(entity.get(), keyField, false);
  Ref<VxValueSelector> valueGetter = getterForField(entity.get(), valueField, true);
  if (!keyGetter || !valueGetter) return Value();
  Value answer = Value::dictionary();
  platform::ValueDictionary& dictionary = answer.mutableDictionary();
  dictionary.reserve(passing->size());
  for (const Ref<VxModel>& model : *passing) {
    Value key = keyGetter->valueFromTarget(model);
    if (key.isNil()) continue;
    platform::ValueSet& set = dictionary[key].mutableSet();  // made on first use
    Value value = valueGetter->valueFromTarget(model);
    if (!value.isNil())
      set.insert(std::move(value));
    else if (!defaultValue.isNil())
      set.insert(defaultValue);
  }
  return answer;
}

Value VxModel::dictionaryForKeyValueFromModelsWhereArgs(const std::string& keyField, const std::string& valueField,
                                                        const VxModelCollection& models, const std::string& where,
                                                        const Value& args) {
  std::optional<VxModelSet> passing = setOfModelsWhereArgs(models, where, args);
  if (!passing) return Value();
  Ref<VxModel> first = anyModel(*passing);
  Ref<VxEntity> entity = first ? first->databaseEntity() : nullptr;
  Ref<VxValueSelector> keyGetter = getterForField(entity.get(), keyField, false);
  Ref<VxValueSelector> valueGetter = getterForField(entity.get(), valueField, true);
  if (!keyGetter || !valueGetter) return Value();
  Value answer = Value::dictionary();
  platform::ValueDictionary& dictionary = answer.mutableDictionary();
  for (const Ref<VxModel>& model : *passing) {
    Value key = keyGetter->valueFromTarget(model);
    Value value = valueGetter->valueFromTarget(model);
    if (!key.isNil() && !value.isNil()) dictionary.insert_or_assign(std::move(key), std::move(value));
  }
  return answer;
}

}  // namespace JVMB_QUILLA
