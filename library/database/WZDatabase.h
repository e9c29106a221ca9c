#pragma once
// WZDatabase: the photo library opened as one database: the files of the library's
// "Database" folder, one entity per library table, and the library-wide caches the record
// classes use.
//
// Threading: as VxDatabase: opened and closed on one thread, looked up from any.
//
//   auto db = platform::makeRef<WZDatabase>(libraryPath);

#include <string>

#include "store/VxDatabase.h"

namespace QZN {

class WZDatabase : public JVMB_QUILLA::VxDatabase {
  QUILLAN_CLASS
 public:
  // initWithLibraryPath: a closed library database over the library folder, whose
  // database directory is the folder's "Database".
  // TODO(library database): the folder layout, version file, files, tables and caches.
  explicit WZDatabase(const std::string& libraryPath);
  ~WZDatabase() override;
};

}  // namespace QZN
