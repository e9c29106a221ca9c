// The master's file: its path and its stored alias.
#include "library/model/WZMaster.h"

#include "library/database/FileAlias.h"
#include "library/database/WZDatabase.h"
#include "platform/KeyedUnarchiver.h"

namespace QZN {

platform::Value WZMaster::masterFilePath() const {
  Value imagePath = this->imagePath();
  if (!imagePath.isText() || imagePath.stringValue().empty()) return Value();
  if (imagePath.stringValue().front() == '/') return imagePath;
  if (!fileIsReference()) {
    Ref<WZDatabase> database = rkDatabase();
    if (!database) return Value();
    return Value(database->mastersDirectoryPath() + "/" + imagePath.stringValue());
  }
  // TODO(masters): a referenced master's path on its volume while the volume is online; a
  // volume read from the library carries no mount path, so none is answered until then.
  return Value();
}

platform::Ref<FileAlias> WZMaster::fileAlias() {
  Value data = wzLockedCopy(_spinlock, m_fileAliasData);
  if (data.isNil()) {
    Ref<WZDatabase> database = rkDatabase();
    Value read = database ? VxModel::selectOneObjectFromDatabaseWhere(staticClass(), "fileAliasData", database.get(),
                                                                      "modelId=?", modelIdAsNumber())
                          : Value();
    data = read.isData() && !read.bytes().empty() ? read : g_null;
    wzLockedStore(_spinlock, m_fileAliasData, data);
  }
  if (!data.isData()) return nullptr;
  FileAlias::registerArchiving();
  return platform::KeyedUnarchiver::unarchiveTopLevelObject(data.bytes()).root.objectAs<FileAlias>();
}

}  // namespace QZN
