#pragma once
// WZRatingIndexAccess: the calls the library database makes on its rating index, whose
// class lives in the query layer. The query layer installs a factory (its
// registerQueryClasses); each library database asks it once, at construction. With no
// factory installed the database has no rating index and its callers answer nil.
//
// Threading: install the factory before databases are made; a later install replaces it.
//
//   WZRatingIndexAccess::setFactory([](WZDatabase* db) { return makeRef<MyIndex>(db); });

#include <functional>

#include "platform/Object.h"

namespace JVMB_QUILLA {
class VxRidList;
}

namespace QZN {

class WZDatabase;

class WZRatingIndexAccess : public platform::Object {
 public:
  using Factory = std::function<platform::Ref<WZRatingIndexAccess>(WZDatabase* database)>;

  // Reads the stored rating lists of the open database.
  virtual void loadIndexes() = 0;
  // Writes the rating lists that changed.
  virtual void saveIndexes() = 0;
  // The version ids rated `rating` or more; nil when unknown.
  virtual platform::Ref<JVMB_QUILLA::VxRidList> indexForRatingOrMore(int64_t rating) = 0;
  // Every version id; nil when unknown.
  virtual platform::Ref<JVMB_QUILLA::VxRidList> allVersionIds() = 0;
  // The ids of versions whose master is blank; nil when unknown.
  virtual platform::Ref<JVMB_QUILLA::VxRidList> blankMasterVersionIds() = 0;

  // Installs the factory (an empty one removes it).
  static void setFactory(Factory factory);
  // The factory's index for the database; nil when none is installed.
  static platform::Ref<WZRatingIndexAccess> makeForDatabase(WZDatabase* database);
};

}  // namespace QZN
