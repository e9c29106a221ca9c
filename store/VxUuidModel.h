#pragma once
// VxUuidModel: a model that carries a uuid besides its model id (the 22-character text of
// the uuid helpers, or whatever the row holds). It adds the initializers that take a uuid,
// a description with the uuid, and the class-side lookups by uuid, which ask the entity's
// model cache first and go to SQL only for what the cache lacks.
//
// Threading: the uuid is written by the row reader before the model is shared and read
// without a lock afterwards. The class operations hold no lock of their own.
//
//   auto m = VxUuidModel::modelForUuidFromDatabase(Note::staticClass(), "AbC...", db);

#include <optional>
#include <string>

#include "store/VxModel.h"

namespace JVMB_QUILLA {

class VxUuidModel : public VxModel {
  QUILLAN_CLASS
 public:
  VxUuidModel();
  ~VxUuidModel() override;

  // initWithAddress:uuid:inDatabase: binds a known id (the address's) and a uuid.
  template <class M>
  [[nodiscard]] static Ref<M> createWithAddressUuidInDatabase(VxAddress* address, const Value& uuid,
                                                              VxDatabase* database) {
    Ref<M> m = platform::makeRef<M>();
    return static_cast<VxUuidModel*>(m.get())->initWithAddressUuidInDatabase(address, uuid, database) ? m : nullptr;
  }

  // The stored uuid (a text), nil when none.
  Value uuid() const override { return _uuid; }
  // Replaces the stored uuid (the row readers call it with the row's uuid column).
  void cacheUuid(const Value& uuid) { _uuid = uuid; }
  virtual Value infoDictionary() const;      // hook: nil
  virtual Value infoDictionaryPath() const;  // hook: nil
  std::string description() const override;

  // Class side (the receiving class first; a nil database: the class's default).
  static Ref<VxModel> modelForUuidFromDatabase(const Class* cls, const Value& uuid, VxDatabase* database);
  static Ref<VxModel> modelForUuid(const Class* cls, const Value& uuid) {
    return modelForUuidFromDatabase(cls, uuid, nullptr);
  }
  // uuids: an array or set of texts.
  static std::optional<VxModelSet> modelsForUuidsFromDatabase(const Class* cls, const Value& uuids,
                                                              VxDatabase* database);
  static std::optional<VxModelSet> modelsForUuids(const Class* cls, const Value& uuids) {
    return modelsForUuidsFromDatabase(cls, uuids, nullptr);
  }
  static std::optional<VxModelArray> orderedModelsForUuidsFromDatabase(const Class* cls, const Value& uuids,
                                                                       VxDatabase* database);
  static std::optional<VxModelArray> orderedModelsForUuids(const Class* cls, const Value& uuids) {
    return orderedModelsForUuidsFromDatabase(cls, uuids, nullptr);
  }
  static Value modelIdForUuidFromDatabase(const Class* cls, const Value& uuid, VxDatabase* database);
  static Value modelIdForUuid(const Class* cls, const Value& uuid) {
    return modelIdForUuidFromDatabase(cls, uuid, nullptr);
  }
  static Value modelIdsForUuidsFromDatabase(const Class* cls, const Value& uuids, VxDatabase* database);
  static Value modelIdsForUuids(const Class* cls, const Value& uuids) {
    return modelIdsForUuidsFromDatabase(cls, uuids, nullptr);
  }
  static Ref<VxRidList> modelIdListForUuidsFromDatabase(const Class* cls, const Value& uuids, VxDatabase* database);
  static Ref<VxRidList> modelIdListForUuids(const Class* cls, const Value& uuids) {
    return modelIdListForUuidsFromDatabase(cls, uuids, nullptr);
  }
  // ids: a collection of id numbers or a VxRidList held in the Value. Never nil.
  static Value uuidsForModelIdsFromDatabase(const Class* cls, const Value& ids, VxDatabase* database);
  static Value uuidsForModelIds(const Class* cls, const Value& ids) {
    return uuidsForModelIdsFromDatabase(cls, ids, nullptr);
  }
  // The uuids of the models, as a set; models without a uuid are skipped.
  static Value uuidsForModels(const VxModelCollection& models);

 protected:
  bool initWithUuidInDatabase(const Value& uuid, VxDatabase* database) override;
  bool initWithAddressUuidInDatabase(VxAddress* address, const Value& uuid, VxDatabase* database);

 private:
  Value _uuid;
};

}  // namespace JVMB_QUILLA
