#pragma once
// WZPlaceName: one row of the place-name table of the properties file: the name of one
// place in one language. A model without uuid (VxModel itself).
//
// Fields follow the records' rule (WZModel.h).
//
//   std::string text = name->description();   // the name itself

#include <string>

#include "library/model/WZModel.h"
#include "store/VxModel.h"

namespace QZN {

class WZPlaceName : public JVMB_QUILLA::VxModel {
  QUILLAN_CLASS
 public:
  WZPlaceName();
  ~WZPlaceName() override;

  // Column setters (the row loader's).
  void cachePlaceId(Value v) { wzLockedStore(_spinlock, m_placeId, std::move(v)); }
  void cacheLanguage(Value v) { wzLockedStore(_spinlock, m_language, std::move(v)); }
  void cacheDescription(Value v) { wzLockedStore(_spinlock, m_description, std::move(v)); }

  // Readers.
  Value placeId() const { return wzLockedCopy(_spinlock, m_placeId); }  // the place's model id
  // A language code such as "en" or "zh-tw"; nil: valid in every language.
  Value language() const { return wzLockedCopy(_spinlock, m_language); }
  Value descriptionText() const { return wzLockedCopy(_spinlock, m_description); }
  // The name text stands for the record (empty without one).
  std::string description() const override;

 private:
  Value m_placeId;
  Value m_language;
  Value m_description;
};

}  // namespace QZN
