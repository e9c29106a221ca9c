#pragma once
// Collections of models as the store hands them around.
//
// VxModelArray keeps an order; VxModelSet holds each model object once (by identity:
// one row is one cached object, and models compare by id, see VxModel). VxModelCollection
// is a non-owning view that lets an operation take either.
//
//   VxModelSet s = ...;
//   VxModel::modelIdListForModels(s);   // a set or an array converts to the view

#include <cstddef>
#include <unordered_set>
#include <vector>

#include "platform/Object.h"

namespace JVMB_QUILLA {

class VxModel;

using VxModelArray = std::vector<platform::Ref<VxModel>>;
using VxModelSet = std::unordered_set<platform::Ref<VxModel>, platform::RefHash>;

// A view of an array (walked in its order) or a set (walked in its enumeration order).
// The viewed collection must outlive the view.
class VxModelCollection {
 public:
  VxModelCollection() = default;
  VxModelCollection(const VxModelArray& a) : array_(&a) {}
  VxModelCollection(const VxModelSet& s) : set_(&s) {}

  bool isSet() const { return set_ != nullptr; }
  size_t size() const { return array_ ? array_->size() : set_ ? set_->size() : 0; }
  bool empty() const { return size() == 0; }
  // Element 0 of an array, any member of a set; null when empty.
  VxModel* first() const {
    if (array_) return array_->empty() ? nullptr : array_->front().get();
    if (set_) return set_->empty() ? nullptr : set_->begin()->get();
    return nullptr;
  }
  // Calls `visit` (a callable taking VxModel* and answering bool) with every model in
  // order; stops when it answers false.
  template <class Visit>
  void forEach(Visit&& visit) const {
    if (array_) {
      for (const auto& m : *array_)
        if (!visit(m.get())) return;
    } else if (set_) {
      for (const auto& m : *set_)
        if (!visit(m.get())) return;
    }
  }

 private:
  const VxModelArray* array_ = nullptr;
  const VxModelSet* set_ = nullptr;
};

}  // namespace JVMB_QUILLA
