// The Faces and Places groups of a load.
#include "library/model/WZAlbum.h"
#include "plugin/JVQuillanPlugin.h"

JVMediaGroup::Groups JVQuillanPlugin::faceGroupsForAlbum(QZN::WZAlbum&) {
  // TODO(faces and places): one group per named face of the faces file; none until then.
  return {};
}

platform::Ref<JVMediaGroup> JVQuillanPlugin::placesGroup() {
  // TODO(faces and places): the Places group and its place groups; none until then.
  return nullptr;
}
