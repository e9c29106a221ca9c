// The master record's fields and its class, with the getters filters and indexes read.
#include "library/model/WZMaster.h"

namespace QZN {

using platform::Ref;

// The factory lets the store make empty masters by class, and the second function ties each text
// name to a getter. Filters and indexes use the text, so renaming a method is harmless while
// changing the text is not.
QUILLAN_DEFINE_CLASS(
    WZMaster, WZModel, [] { return Ref<platform::Object>(platform::makeRef<WZMaster>()); },
    [](platform::Class& c) {
      wzAddGetter(c, "name", &WZMaster::name);
      // This getter reads no field of the master: it looks up the import group by uuid and answers
      // that record's name.
      wzAddGetter(c, "importGroupName", &WZMaster::importGroupName);
      wzAddGetter(c, "projectUuid", &WZMaster::projectUuid);
      wzAddGetter(c, "importGroupUuid", &WZMaster::importGroupUuid);
      wzAddGetter(c, "fileVolumeUuid", &WZMaster::fileVolumeUuid);
      wzAddGetter(c, "fileName", &WZMaster::fileName);
      wzAddGetter(c, "type", &WZMaster::type);
      wzAddGetter(c, "subtype", &WZMaster::subtype);
      wzAddGetter(c, "fileIsReference", &WZMaster::fileIsReference);
      wzAddGetter(c, "isExternallyEditable", &WZMaster::isExternallyEditable);
      wzAddGetter(c, "isTrulyRaw", &WZMaster::isTrulyRaw);
      wzAddGetter(c, "isMissing", &WZMaster::isMissing);
      wzAddGetter(c, "hasAttachments", &WZMaster::hasAttachments);
      wzAddGetter(c, "hasNotes", &WZMaster::hasNotes);
      wzAddGetter(c, "imagePath", &WZMaster::imagePath);
      wzAddGetter(c, "fileSize", &WZMaster::fileSize);
      // "duration" is bound to the getter that answers a Value, so an unknown duration stays nil;
      // duration() would turn it into 0.0.
      wzAddGetter(c, "duration", &WZMaster::durationAsNumber);
      wzAddGetter(c, "isInTrash", &WZMaster::isInTrash);
      wzAddGetter(c, "faceDetectionState", &WZMaster::faceDetectionState);
    })

WZMaster::WZMaster() = default;

WZMaster::~WZMaster() {
  // For a master that is not persisted, the cached version ids go with the object. For a persisted
  // one they stay, so they can serve the record when it is loaded again.
  if (!isPersisted()) clearVersionCache();
}

}  // namespace QZN
