/*
 * Derives an entity field's model selector names from its column name and probes a model object
 * for them. Setup stores the names in the definition; the check reads them back, so it has nothing
 * to ask about until setup or the setters have filled them.
 */
#include "store/VxFieldDef.h"

#include <cctype>

#include "platform/Class.h"
#include "store/VxEntity.h"
#include "store/VxRidIndex.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(VxFieldDef, platform::Object, nullptr, nullptr)

VxFieldDef::VxFieldDef(std::string fieldName, int32_t fieldType, int32_t fieldOptions, uint64_t changeMask)
    : _fieldName(std::move(fieldName)), _fieldType(fieldType), _fieldOptions(fieldOptions), _changeMask(changeMask) {}

VxFieldDef::~VxFieldDef() = default;

// Defined here, like the destructor, because the header only forward-declares VxRidIndex.
void VxFieldDef::setRidIndex(platform::Ref<VxRidIndex> index) { _ridIndex = std::move(index); }

void VxFieldDef::setupIntrospectionInEntity(VxEntity*) {
  if (_fieldName == VxModelId) return;
  std::string capitalized = _fieldName;
  // An empty name has no first character to change. The unsigned char cast matters because toupper
  // is undefined for negative char values.
  if (!capitalized.empty())
    capitalized[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalized[0])));
  // Selectors in their code form (keywords joined, colons dropped): the getter, "cache<Name>"
  // and, unless the field is "uuid", "set<Name>".
  _loadMethod = _fieldName;
  _cacheMethod = "cache" + capitalized;
  // "title" gives "title", "cacheTitle" and "setTitle"; "uuid" leaves _setMethod as it was.
  if (_fieldName != VxUuid) _setMethod = "set" + capitalized;
}

void VxFieldDef::checkIntrospectionInEntity(VxEntity* entity) {
  if (!entity || !entity->modelClass()) return;
  platform::Ref<platform::Object> model = entity->modelClass()->create();
  if (!model) return;
  const platform::Class* cls = model->getClass();
  // Selectors still empty, such as all three for "modelId", are skipped.
  for (const std::string* name : {&_loadMethod, &_cacheMethod, &_setMethod}) {
    if (!name->empty()) (void)cls->respondsTo(*name);
  }
}

std::string VxFieldDef::description() const {
  return "VxFieldDef " + _fieldName + " type " + std::to_string(_fieldType) + " options " +
         std::to_string(_fieldOptions);
}

}  // namespace JVMB_QUILLA
