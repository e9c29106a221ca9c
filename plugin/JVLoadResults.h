#pragma once
// JVLoadResults: what one load leaves for the host's later calls: the version ids shown,
// the id-to-uuid map, the media objects by version uuid and by version id, the event groups
// of the folder walk and the English country names of the places.
//
// A load fills its own JVLoadResults on the load thread (the media objects, groups and
// places builders write into JVQuillanPlugin::loadingResults()); when the load hands a new
// root over, the plug-in publishes it, whole and unchanged from then on, in one step (the
// pointer swapped under a lock). A host call takes the published snapshot once and reads
// only that one, so a later load never changes or frees what a host thread is reading. A
// failed load publishes nothing: the last results stay.
//
//   std::shared_ptr<const JVLoadResults> results = plugin->loadResults();
//   if (results) use(results->masterImageList);
//
// Thread safety: written by the load thread alone until published; immutable after.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "host/JVMediaGroup.h"
#include "host/JVMediaObject.h"
#include "platform/Object.h"
#include "store/VxRidList.h"

struct JVLoadResults {
  // The ids of the versions shown; nil until the media objects are built.
  platform::Ref<JVMB_QUILLA::VxRidList> versionIdList;
  // Version id to version uuid, for every version read (also those without a media object).
  std::unordered_map<int64_t, std::string> versionUuidForId;
  // Version uuid to its media object, shared by every group that shows it.
  std::unordered_map<std::string, platform::Ref<JVMediaObject>> masterImageList;
  // Version id to media object; made on first use during the load, never after publishing.
  std::optional<std::unordered_map<int64_t, platform::Ref<JVMediaObject>>> masterImageListByVersionIdAsInt;
  // The event groups met in the folder walk, in walk order.
  JVMediaGroup::Groups eventsFolderContents;
  // Place id to the English name of every country place; made on first use during the load.
  std::optional<std::unordered_map<int64_t, std::string>> englishCountryNames;
};
