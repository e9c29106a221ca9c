#pragma once
// VxFieldDef: one column (or one derived select expression) of an entity: its name, its
// field type code, its option bits, its change mask and the row-id index the entity keeps
// for it.
//
// Definitions are made while a table class declares its fields (VxEntity::addField...),
// before the entity is shared, and are only read afterwards; they take no lock.
//
//   Ref<VxFieldDef> f = makeRef<VxFieldDef>("name", kVarchar, kCreateIndex, 0);
//   f->isIndexed();   // true

#include <cstdint>
#include <string>

#include "platform/Object.h"

namespace JVMB_QUILLA {

class VxEntity;
class VxRidIndex;

// Field type codes (what fieldType() holds).
inline constexpr int32_t kVarchar = 0;
inline constexpr int32_t kVarcharPrimaryKey = 1;
inline constexpr int32_t kIntegerPrimaryKey = 3;
inline constexpr int32_t kIntegerAsNumber = 4;
inline constexpr int32_t kInteger = 5;
inline constexpr int32_t kBool = 7;
inline constexpr int32_t kDecimal = 10;
inline constexpr int32_t kDecimalAsNumber = 11;
inline constexpr int32_t kTimestamp = 15;
inline constexpr int32_t kTimestampAsTimeInterval = 16;
inline constexpr int32_t kDataBlob = 20;

// Field option bits (what fieldOptions() holds); they combine by OR.
inline constexpr int32_t kCreateIndex = 1;   // table creation adds a single-column index
inline constexpr int32_t kLazyLoad = 2;      // not in the auto-load list nor the default insert
inline constexpr int32_t kDerivedField = 4;  // a select expression, not a table column
inline constexpr int32_t kRidIndex = 16;     // the entity keeps a row-id index of the field

class VxFieldDef : public platform::Object {
  QUILLAN_CLASS
 public:
  // initWithFieldName:type:options:changeMask:. The selectors and the row-id index start nil.
  VxFieldDef(std::string fieldName, int32_t fieldType, int32_t fieldOptions, uint64_t changeMask);
  ~VxFieldDef() override;

  // Accessors.
  const std::string& fieldName() const { return _fieldName; }
  void setFieldName(std::string name) { _fieldName = std::move(name); }
  int32_t fieldType() const { return _fieldType; }
  void setFieldType(int32_t type) { _fieldType = type; }
  int32_t fieldOptions() const { return _fieldOptions; }
  void setFieldOptions(int32_t options) { _fieldOptions = options; }
  uint64_t changeMask() const { return _changeMask; }  // 0: none
  void setChangeMask(uint64_t mask) { _changeMask = mask; }
  // The row-id index the entity keeps for this field; nil when it has none.
  const platform::Ref<VxRidIndex>& ridIndex() const { return _ridIndex; }
  void setRidIndex(platform::Ref<VxRidIndex> index);
  // Model selectors (getter names); empty (nil) unless setupIntrospectionInEntity ran.
  const std::string& loadMethod() const { return _loadMethod; }
  void setLoadMethod(std::string s) { _loadMethod = std::move(s); }
  const std::string& cacheMethod() const { return _cacheMethod; }
  void setCacheMethod(std::string s) { _cacheMethod = std::move(s); }
  const std::string& setMethod() const { return _setMethod; }
  void setSetMethod(std::string s) { _setMethod = std::move(s); }

  // Tests of the option bits kCreateIndex, kLazyLoad and kRidIndex.
  bool isIndexed() const { return (_fieldOptions & kCreateIndex) != 0; }
  bool isLazyLoaded() const { return (_fieldOptions & kLazyLoad) != 0; }
  bool hasRidIndex() const { return (_fieldOptions & kRidIndex) != 0; }

  // Derives the model selectors from the field name: nothing for "modelId"; otherwise the
  // getter named like the field, "cache<Name>:" and, unless the field is "uuid",
  // "set<Name>:" (<Name> = the name with its first character upper-cased).
  void setupIntrospectionInEntity(VxEntity* entity);
  // Creates one object of the entity's model class, looks at which of the three selectors
  // it declares, and drops the object. Changes and reports nothing.
  void checkIntrospectionInEntity(VxEntity* entity);

  std::string description() const override;

 private:
  std::string _fieldName;
  int32_t _fieldType;
  int32_t _fieldOptions;
  uint64_t _changeMask;
  platform::Ref<VxRidIndex> _ridIndex;
  std::string _loadMethod;
  std::string _cacheMethod;
  std::string _setMethod;
};

}  // namespace JVMB_QUILLA
