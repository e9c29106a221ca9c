#pragma once
// WZPlaceName: one row of the place-name table of the properties file: the name of one
// place in one language. A model without uuid (VxModel itself).
//
// Fields follow the records' rule (WZModel.h).
//
// Threading: fields as every record's; the search may run on any thread.
//
//   std::string text = name->description();   // the name itself

#include <optional>
#include <string>

#include "library/model/WZModel.h"
#include "store/VxModel.h"

namespace QZN {

class WZPlace;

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

  // The named place in the record's database; nil without a place id.
  platform::Ref<WZPlace> place() const;

  // The ids (a set of numbers) of places with a name in `language` (nil: the preferred
  // language), or a name without language, matching the finished LIKE pattern (escape "\").
  // The database (nil: the default one) remembers the last pattern and language with their
  // result, and answers a repeated search from it, as a copy.
  static platform::Value placeIdsForLikePatternForLanguageFromDatabase(const std::string& pattern,
                                                                       const std::optional<std::string>& language,
                                                                       WZDatabase* database);

 private:
  Value m_placeId;
  Value m_language;
  Value m_description;
};

}  // namespace QZN
