// The note record: its owner's class, creation date and info dictionary.
#include "library/model/WZNote.h"

#include "library/model/WZAlbum.h"
#include "library/model/WZFolder.h"
#include "library/model/WZMaster.h"
#include "library/model/WZVersion.h"
#include "store/VxEntity.h"

namespace QZN {

using platform::Value;

// A stored 0 stands for no date, so a date at exactly the reference instant, 2001-01-01 GMT, also
// reads back as none.
std::optional<platform::Date> WZNote::createDate() const {
  double seconds = createDateAsInterval();
  return seconds == 0 ? std::nullopt : std::optional<platform::Date>(platform::Date(seconds));
}

// A note whose type was never set holds 0 and takes the default branch, so callers must be ready
// for a null class.
const platform::Class* WZNote::attachedToClass() const {
  switch (attachedToClassType()) {
    case kAttachedToMaster:
      return WZMaster::staticClass();
    case kAttachedToVersion:
      return WZVersion::staticClass();
    case kAttachedToAlbum:
      return WZAlbum::staticClass();
    case kAttachedToFolder:
      return WZFolder::staticClass();
    default:
      return nullptr;
  }
}

// Each getter takes the lock for itself, so a setter running meanwhile can leave old and new
// values side by side in one dictionary. The class type is not put in; a reader of the dictionary
// sees only the owner's uuid.
Value WZNote::infoDictionary() const {
  platform::ValueDictionary info;
  auto addUnlessNil = [&info](const char* key, Value value) {
    if (!value.isNil()) info[Value(key)] = std::move(value);
  };
  addUnlessNil(JVMB_QUILLA::VxUuid, uuid());  // a record without uuid gets no entry
  addUnlessNil("attachedToUuid", attachedToUuid());
  addUnlessNil("propertyKey", propertyKey());
  addUnlessNil("note", note());
  addUnlessNil("data", data());
  std::optional<platform::Date> created = createDate();
  if (created) info[Value(JVMB_QUILLA::VxCreateDate)] = Value(*created);
  return Value::dictionary(std::move(info));
}

}  // namespace QZN
