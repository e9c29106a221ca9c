#pragma once
// JVQuillanPlugin: the source plug-in for the photo library. The host makes it, registers
// it, passes its options and asks for data; the plug-in finds the library through the
// suite's shared preferences, watches the preferences file and the album XML file, and
// loads the library on a load thread of its own (JVMediaManager+Internal.h): it opens the
// library database read-only, builds the whole tree of groups and media objects, closes the
// database again and hands the tree to the host. Later host calls are answered from the
// tree and from the published results of the last load (JVLoadResults).
//
//   auto plugin = makeRef<JVQuillanPlugin>(bundle, "org.quillan.photos");
//   JVPluginManager::sharedPluginManager().registerPlugin(plugin);
//   plugin->setExtendedAttributes(options);
//   JVMediaBrowser::requestData(*plugin, 120);
//   ...
//   JVMediaBrowser::shutDown(*plugin, 30);   // watches removed, threads ended
//
// Thread safety: the host calls may come from any thread. canLoadData, performLoadData and
// the tree's builders run on the load thread, which alone touches the load's working state
// and its own results; a load's results are published whole, in one step. The
// library path, the event groups kept after a load, the application version and the
// database are under one mutex; path-watcher events are handled one at a time.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/JVBundle.h"
#include "host/JVImage.h"
#include "host/JVMediaGroup.h"
#include "host/JVMediaObject.h"
#include "host/JVQuillaMediaManager.h"
#include "library/database/WZDatabase.h"
#include "platform/ApplicationLookup.h"
#include "platform/Menu.h"
#include "platform/SortDescriptor.h"
#include "platform/Value.h"
#include "plugin/JVLoadResults.h"
#include "plugin/JVPluginServices.h"
#include "plugin/VersionFaceIndex.h"

namespace QZN {
class WZAlbum;
class WZFolder;
class WZPlace;
}  // namespace QZN
namespace JVMB_QUILLA {
class VxModel;
}

// The identifier of the load lock that the host's plug-in manager hands out; every plug-in
// that uses it loads one at a time.
inline constexpr const char* JVQuillanTessarelLoadingLockIdentifier = "QuillanTessarelLoadingLock";

// The plug-in's pasteboard types.
inline constexpr const char* ImageDataListPboardType = "ImageDataListPboardType";
inline constexpr const char* AlbumDataListPboardType = "AlbumDataListPboardType";

class JVQuillanPlugin : public JVQuillaMediaManager {
  QUILLAN_CLASS
 public:
  // What uniqueID answers.
  static constexpr const char* kUniqueID = "Quilla Media Manager";
  // The user default of the load thread's priority (a number in [0, 1]).
  static constexpr const char* kThreadPriorityDefaultKey = "MediaBrowserThreadPriorityPhotosGrabber";
  // The creator code of the photo application (appInstalled looks for it).
  static constexpr uint32_t kQuillaCreatorCode = platform::fourCharCode("QLLA");
  // An album XML file of this name is read from the shared folder beside it instead.
  static constexpr const char* kAlbumDataFileName = "AlbumData.xml";
  static constexpr const char* kSharedAlbumDataPath = "VeloraShared/AlbumData2.xml";
  // The options the library is opened with (read-only).
  static constexpr JVMB_QUILLA::VxDatabaseOptions kLibraryOpenOptions = 0x30;
  // Warming reads in blocks of this many bytes.
  static constexpr size_t kWarmBlockSize = size_t{1} << 20;
  // The definition masks of the plug-in's diagnostics.
  static constexpr uint64_t kWarmingLogMask = 256;
  static constexpr uint64_t kWatchingLogMask = 16;
  // The patient wait for a new library's album XML: one pause, then short polls.
  static constexpr uint64_t kPatientWaitMicroseconds = 3'000'000;
  static constexpr uint64_t kPatientPollMicroseconds = 1'000;
  static constexpr int kPatientPolls = 100;

  // init: the album XML path from the shared preferences, the load thread's priority (0.5,
  // or the user default when it lies in [0, 1]), a modification date in the distant future,
  // the fixed tables; the query classes registered. Calls left empty in `services` are the
  // standard ones.
  JVQuillanPlugin(platform::Ref<JVBundle> bundle, std::string identifier, JVPluginServices services = {});
  ~JVQuillanPlugin() override;

  // ===== Host options =======================================================================

  // Merges the options (nil: nothing at all). A changed show-invisible-items, show-trash or
  // show-slideshow value asks for a reload; in the backup-browsing mode a backup library path
  // becomes the library and a reload is asked for; leaving that mode goes back to the
  // library of the shared preferences and asks for a reload.
  void setExtendedAttributes(const platform::Value& attributes) override;
  // The options the plug-in reads: their boolValue, NO when absent.
  bool _showInvisibleItems() const;
  bool _showTrashAlbum() const;
  bool _showSlideshowTypeAlbum() const;
  bool _chronexMode() const;

  // ===== Life cycle and loading (host calls) ================================================

  // Until the host created its load-data lock, arms the watches and warms the page cache;
  // then enters the load machinery.
  void loadData() override;
  // The machinery's unload, then the watches refreshed and the modification date in the
  // distant past.
  void unloadData() override;
  void cancelLoadData() override;
  // YES when there is an album XML path, the file exists, and its "Application Version" has
  // a major number above 8.
  bool canLoadData() override;
  // On the load thread: the new root, or nil. Below data-model version 84 nothing is done;
  // else under the shared load lock the library is opened read-only, its volumes matched and
  // the tree built, then the modification date set to the album XML's and the database
  // closed and dropped. Whatever fails, the database is closed and the lock released. A new
  // root publishes the load's results.
  platform::Ref<JVMediaGroup> performLoadData() override;
  // The first Events folder among the groups gives its child groups up to projectGroups().
  void _finishedLoading(const Groups& groups) override;

  // ===== Accessors ==========================================================================

  std::optional<std::string> uniqueID() override;
  // 0 gives 1, 1 gives 6, 2 gives 4, 3 gives 7, others 0.
  uint64_t displayMediaTypesForBrowserType(uint64_t browserType) override;
  // YES when the platform finds the photo application by its creator code.
  bool appInstalled() override;
  Groups projectGroups() override;
  std::optional<std::string> QuillaApplicationVersion() override;
  void setQuillaApplicationVersion(std::optional<std::string> version) override;
  // The library database of the running load; nil outside it.
  platform::Ref<QZN::WZDatabase> database() const;
  void setDatabase(platform::Ref<QZN::WZDatabase> database);
  // The fixed order of the top-level group types (type identifier to index).
  const std::map<std::string, int64_t>& topLevelContainerOrder() const { return _topLevelContainerOrder; }
  // English country name to two-letter code.
  const std::map<std::string, std::string>& countryCodesByName() const { return _countryCodesByName; }

  // ===== Load results =======================================================================

  // The results of the last load that handed a tree over; nil before the first.
  std::shared_ptr<const JVLoadResults> loadResults() const;
  // Load thread: the running load's own results, which its builders fill.
  JVLoadResults& loadingResults();
  // Load thread: drops the running load's own results (never the published ones).
  void unloadMasterImageList();

  // ===== The tree ===========================================================================

  // Load thread, with the database open: the root of the whole tree: the album XML's key
  // lists and application version read, the media objects built, the library folder
  // walked, then the top-level groups in their fixed order (the Events folder with its
  // events, Photos, Faces, Places, the last viewed event, the last import, the last months,
  // flagged), the other groups in walk order and the publishing accounts in configuration
  // order; the deferred sorts applied. Throws when a Photos group exists but no all-photos
  // album was met. Virtual, so a stand-in can take its place.
  virtual platform::Ref<JVMediaGroup> rootGroup();
  // The groups for a container's children: a folder's arranged children (books, slide
  // shows, an unset last viewed event and folders already on the walk's path left out;
  // publishing albums grouped under one account group per service and account); the face
  // groups of a Faces album; none otherwise.
  Groups childGroupsForFolder(const platform::Ref<JVMB_QUILLA::VxModel>& container);
  // One container's group (children first, then its objects and attributes), or nil for
  // the left-out built-in containers, an event without objects and, in backup-browsing
  // mode, the Faces album. Events met below the all-projects folder join the events list.
  platform::Ref<JVMediaGroup> mediaGroupForContainerParentID(const platform::Ref<JVMB_QUILLA::VxModel>& container,
                                                             const std::optional<std::string>& parentID);
  // The host type identifier of a folder or album; the unknown type for anything else.
  static std::string groupTypeIdentifierForObject(const platform::Ref<platform::Object>& object);
  // Replaces the group's attributes: id, name and parent id (up to the first nil), the type
  // code less 200 as text (earlier attributes win), the object count, the container's model
  // id (a folder's implicit album's), the key list and key photo, and an event's keys.
  void addPasteboardAttributesAndKeyPhotoForContainerToGroupKeyPhotoUuid(
      const platform::Ref<JVMB_QUILLA::VxModel>& container, JVMediaGroup& group, const platform::Value& keyPhotoUuid);
  // "<service>_<account>".
  static std::string groupIdForPublishedServiceNameAccountName(const std::string& serviceName,
                                                               const std::string& accountName);
  // Sorts the group's objects and child groups by the descriptors (none: nothing), then
  // each child the same way.
  static void recursiveSortChildGroupsAndMediaObjectsOfGroupUsingDescriptors(
      JVMediaGroup& group, const std::vector<platform::Ref<platform::SortDescriptor>>& descriptors);
  // The published tree's groups, the root included, depth first, each once (events are
  // listed, not descended into).
  Groups mediaGroups() override;
  Groups albums() override;
  Objects allPhotos() override;
  // Nil while linked to framework version 200 or later; else the children of the group
  // whose id is the event type identifier.
  std::optional<Groups> rollGroups() override;
  // The walk behind mediaGroups; with `objects`, also the objects of every group it enters.
  static void _recursiveForMediaGroupObjsSetGroupsSetGroupsArray(const platform::Ref<JVMediaGroup>& group,
                                                                 std::unordered_set<JVMediaObject*>* objects,
                                                                 std::unordered_set<JVMediaGroup*>& seen,
                                                                 Groups& groups);

  // ===== Faces and Places ===================================================================

  // Face key to the named faces of that person, read with one query under the library
  // connection's lock.
  using FaceData =
      std::unordered_map<platform::Value, std::vector<platform::Ref<VersionFaceIndex>>, platform::ValueHash>;
  // Load thread: the named faces of the open library; empty when there are none.
  FaceData _loadFaceData();
  // Load thread: one group per named person (by "manualOrder", then name), each showing the
  // versions of its faces (by version id, then the sort of "peopleFilterBarAlbum"), each
  // shown object's faces attribute naming the person.
  Groups faceGroupsForAlbum(QZN::WZAlbum& album);
  // Load thread: the Places group: countries, provinces, cities and points of interest,
  // each linked below the next larger place of the first version that names both, ordered
  // by name; each shown object's places attribute names its places, most precise first.
  platform::Ref<JVMediaGroup> placesGroup();
  // Load thread: place id to the English name of every country place, made on first use.
  const std::unordered_map<int64_t, std::string>& englishCountryNames();

  // ===== Media objects ======================================================================

  using Objects = JVMediaGroup::Objects;
  // What a media object's source properties call the event date, the shown flag and its
  // keyword names joined.
  static constexpr const char* kProjectDateKey = "projectDate";
  static constexpr const char* kShowInLibraryKey = "showInLibrary";
  static constexpr const char* kKeywordNamesAsStringKey = "keywordNamesAsString";
  // What media objects' source-plug-in type is.
  static constexpr int64_t kMediaSourceType = 257;

  // Load thread, with the database open: the running load's media objects by version uuid,
  // built on the first call of the load (with the ids shown and the id-to-uuid map) with a
  // fixed number of statements, whatever the library's size. The versions shown: rated 0 or
  // more, not in the trash, not of a blank master and, unless invisible items are shown,
  // not hidden. Nothing without a database or a rating index.
  const std::unordered_map<std::string, platform::Ref<JVMediaObject>>& masterImageList();
  // Load thread: version id to the file its media object shows: the up-to-date full-size
  // preview (not tested on disk), else the master's file when it exists, else the file its
  // alias resolves to, else the master's path even without a file there; no entry without
  // a master.
  std::unordered_map<int64_t, std::string> fullSizePreviewPathLookup(const JVMB_QUILLA::VxRidList& versionIds);
  // Load thread: the uuids of the running load's id map for the ids (a row-id list, or an
  // array or set of numbers), in their order (a list's ascending); unknown ids are skipped.
  std::vector<std::string> versionUuidsForVersionIds(const platform::Value& versionIds);
  std::vector<std::string> versionUuidsForVersionIds(const JVMB_QUILLA::VxRidList& versionIds);
  // Load thread: the running load's media objects by version id, made on first use.
  const std::unordered_map<int64_t, platform::Ref<JVMediaObject>>& masterImageListByVersionIdAsInt();
  // Load thread: the media objects of the uuids in their order, those whose "showInLibrary"
  // is NO (or null) left out unless the album is of type 7; with `addProjectDate` each kept
  // object gets a copy of its source properties with the smallest picture date of them all
  // as "projectDate". Then sorted by the album's sort rule (or deferred).
  Objects mediaObjectsForVersionUuidsSortForAlbumAddProjectDate(const std::vector<std::string>& uuids,
                                                                QZN::WZAlbum* album, bool addProjectDate);
  Objects mediaObjectsForVersionUuidsSortForAlbum(const std::vector<std::string>& uuids, QZN::WZAlbum* album) {
    return mediaObjectsForVersionUuidsSortForAlbumAddProjectDate(uuids, album, false);
  }

  // ===== Container contents =================================================================

  // The sort of an album's objects: its descriptors, first to last, and whether it needs
  // the events' dates, which exist only once the events are built.
  struct SortRule {
    std::vector<platform::Ref<platform::SortDescriptor>> descriptors;
    bool waitsForEventDates = false;
  };
  // What the album's sort rule makes: by name for no album, nothing for a custom-sorted
  // album, else by its sort key path and direction (nothing for an unknown path). Missing
  // values come first ascending and last descending (keywords: last in both directions);
  // ties keep their order.
  static SortRule sortRuleForAlbum(QZN::WZAlbum* album);
  // mediaObjectsForFolderInGroup for a folder, else mediaObjectsForAlbumInGroup (nil for a
  // group filled later).
  std::optional<Objects> mediaObjectsForAlbumOrFolderInGroup(const platform::Ref<JVMB_QUILLA::VxModel>& container,
                                                             const platform::Ref<JVMediaGroup>& group);
  // Load thread: a folder's objects by its type: an event's versions (stamped with the
  // event's date, which also reaches the group, and names an unnamed group); a folder's
  // album XML key list, else (and for a folder inside an event) the objects of the group's
  // children in first-seen order; empty otherwise and without a group.
  Objects mediaObjectsForFolderInGroup(QZN::WZFolder& folder, const platform::Ref<JVMediaGroup>& group);
  // Load thread: an album's objects by the group's type: the face groups' objects for
  // Faces; nil for Places, the last viewed event and the all-photos album (noted), which
  // are filled later; else mediaObjectsForAlbum.
  std::optional<Objects> mediaObjectsForAlbumInGroup(QZN::WZAlbum& album, const platform::Ref<JVMediaGroup>& group);
  // Load thread: the album XML key list's objects in its order, else the album's content
  // within the load's versions, in its manual order or by its sort rule.
  Objects mediaObjectsForAlbum(QZN::WZAlbum& album);
  // The uuids in the album's manual order when it is custom sorted (and the order answers);
  // else the same uuids.
  std::vector<std::string> customSortVersionUuidsForAlbum(const std::vector<std::string>& uuids, QZN::WZAlbum* album);
  // The objects of every group below `group`, depth first; childProjectPictures only those
  // of project groups.
  static Objects childPictures(const platform::Ref<JVMediaGroup>& group);
  static Objects childProjectPictures(const platform::Ref<JVMediaGroup>& group);
  // The running load's album XML key lists (container uuid to {"KeyList", "KeyListString"})
  // and its deferred sorts (album uuid to {"sortDescriptors", "group"}).
  void setAlbumContentsForTesting(platform::Value contents) { _albumContents = std::move(contents); }
  const platform::Value& albumsNeedSortForTesting() const { return _albumsNeedSort; }
  // The load's all-photos album, once a group of its type was met.
  const platform::Ref<QZN::WZAlbum>& allPhotosAlbumForTesting() const { return _allPhotosAlbum; }

  // ===== Pasteboard =========================================================================

  // One array holding the array of the two types.
  static platform::Value supportedPasteboardTypes();
  // The base's types, then, for objects, "ImageDataListPboardType"; YES once written, the
  // base's answer for no objects.
  bool writeMediaObjectsToPasteboard(const Objects& objects, JVPasteboard& pasteboard) override;
  // The base's types, then "AlbumDataListPboardType" of the groups given (the Events folder
  // replaced by the last load's events); the base's answer for no groups.
  bool writeMediaGroupsToPasteboard(const Groups& groups, JVPasteboard& pasteboard) override;
  // New media objects / groups from the plug-in's type; nil when the pasteboard has none.
  std::optional<Objects> mediaObjectsFromPasteboard(JVPasteboard& pasteboard) override;
  std::optional<Groups> mediaGroupsFromPasteboard(JVPasteboard& pasteboard) override;
  // Object id to a copy of its source properties (without the resolution and null entries).
  platform::Value dictionaryWithPhotos(const Objects& objects);
  // The groups' attributes as album and event records and their objects' source
  // properties by id (null entries left out); child groups are not written.
  platform::Value dictionaryWithAlbums(const Groups& groups);
  // New media objects of the records, in the dictionary's key order; a record that cannot
  // be read is logged and skipped.
  Objects photosInDictionary(const platform::Value& dictionary);
  // New groups of the album and event records (books left out, hidden objects not
  // members), linked to their parents; with `createEventsGroup`, the events under a new
  // Events group put first.
  Groups albumsInDictionaryCreateEventsGroup(const platform::Value& dictionary, bool createEventsGroup);
  Groups albumsInDictionary(const platform::Value& dictionary) {
    return albumsInDictionaryCreateEventsGroup(dictionary, false);
  }
  // The group type of an album type string; the album type for unknown strings.
  static std::string groupTypeIdentifierFromString(const std::string& albumType);

  // ===== Library location ===================================================================

  // The album XML path (the one entry of the folder-path list); nil when none.
  std::optional<std::string> dBasePath() const;
  // Empties the folder-path list (`path` is the entry being replaced).
  void removeFolderPath(const std::string& path);
  // The album XML path of the shared preferences' domain: the first text of its array under
  // JVKivappsPrefsQuillaKey, a file URL made a path (with acceptPlainPaths, another text is
  // taken as a path unchanged); an "AlbumData.xml" becomes the shared one in its folder. Nil
  // when the array is missing or empty or its first text is missing, empty or no usable URL.
  static std::optional<std::string> albumXmlPathFromPreferences(const platform::Value& domain, bool acceptPlainPaths);
  // The library folder of an album XML path: the path less its last two components.
  static std::string libraryPathForAlbumXmlPath(const std::string& albumXmlPath);
  // The preferences file, "~" expanded.
  static std::string preferencesFilePath();

  // ===== Watching ===========================================================================

  // A watched path changed; one event at a time. Reloads (and, when the library can no
  // longer be loaded, refreshes the watches and sets the distant past) as the event asks.
  void watchedPathChangedFileChangedEventFlags(const std::string& path, uint64_t flags) override;
  // Pauses, then polls for the path; once it exists, watches the album XML path.
  void patientlyWaitForVeloraSupportAndXML(const std::string& path);

  // ===== Warming ============================================================================

  // Reads the file at `path` once, in blocks, into the page cache, with this plug-in's reads.
  void _warmLibrary(const std::string& path);
  // Reads a regular file at `path` (nil: nothing) in blocks of kWarmBlockSize until its end
  // or the first error; anything else (missing, a folder, a pipe) ends at once. `read` is
  // read(2) when empty. Answers the bytes read (the bytes themselves are not used).
  static uint64_t warmDatabaseFile(const std::optional<std::string>& path,
                                   const std::function<ssize_t(int, void*, size_t)>& read = {});

  // ===== Icons and badges ===================================================================

  // The bundle image of the group type (the root: rootMediaGroupIcon); the host's default
  // folder image for nil and unknown types.
  platform::Ref<JVImage> iconForMediaGroupTypeIdentifier(const std::optional<std::string>& typeIdentifier) override;
  // The photo application's icon, else the bundle's "MBQuillanLibrary", at 16 by 16 and kept;
  // nil (and tried again next time) while neither exists. Under _appIconLock.
  platform::Ref<JVImage> rootMediaGroupIcon() override;
  // Load thread: the flag of the place's country (through the running load's English country
  // names), else the country group icon.
  platform::Ref<JVImage> iconForCountryPlace(const QZN::WZPlace& place);
  // The published-album badge of a published, subscribed or shared album without child
  // groups, by mode (1 "H", 3 "D", else plain); nil for any other group.
  platform::Ref<JVImage> badgeIconForMediaGroupInMode(const platform::Ref<JVMediaGroup>& group, uint64_t mode) override;
  // One badge: flagged (none when shown in Flagged alone), else hidden; nil otherwise or when
  // the image is missing. A flag that is no number counts as NO.
  std::optional<std::vector<JVBadgeInfo>> badgeInfoForMediaObjectInMediaGroupsThumbnailRect(
      const platform::Ref<JVMediaObject>& object, const Groups& groups, JVRect thumbnailRect) override;
  // (5, H - (b + 5)) for a badge b high on a preview H high.
  JVPoint originForFlagBadgeImageInPreviewImageWithSize(const platform::Ref<JVImage>& badge,
                                                        JVSize previewSize) override;
  // The events or faces count text of one Events folder or Faces group (with children); nil
  // otherwise.
  std::optional<std::string> displayItemCountStringForMediaGroupsWithItemCount(const Groups& groups,
                                                                               uint64_t count) override;
  // NO for events, the Events folder and Faces.
  bool shouldDisplayChildGroupsForMediaGroup(const platform::Ref<JVMediaGroup>& group) override;
  // YES for the Events folder and Faces.
  bool mediaGroupSupportsSkimming(const platform::Ref<JVMediaGroup>& group) override;
  // Images, movies and sounds.
  uint64_t mediaTypesSupported() override { return 7; }
  // The kind text of the file at `path` ("~" expanded); nil when it cannot be told.
  static std::optional<std::string> humanReadableFileType(const std::string& path);

  // ===== Context menus and scripts ==========================================================

  // The keys of the menu texts in the plug-in's string table.
  static constexpr const char* kOpenRootTitleKey = "OpenQuilla";
  static constexpr const char* kOpenTitleKey = "OpenInQuilla";
  static constexpr const char* kRevealTitleKey = "ShowInFileViewer";
  static constexpr const char* kApplicationNameKey = "QuillaApplicationName";
  // Posted, object the plug-in, before a menu command opens or reveals an item.
  static constexpr const char* kWillOpenOrRevealNotification = "willOpenOrRevealInSourceNotification";
  // What the photo application's script ids add to a model id.
  static constexpr double kScriptIDOffset = 4294967296.0;

  // "Group Context Menu" with one item opening the group (the root: "OpenQuilla", others
  // "OpenInQuilla"); empty for a publishing account group, and without the item when its text
  // is missing. Nil for no group and for the last viewed event.
  platform::Ref<platform::Menu> contextMenuForMediaGroup(const platform::Ref<JVMediaGroup>& group) override;
  // "Object Context Menu": an item opening the object (represented by [object, group], or
  // [object] without a group), and, when the object's resolved file lies outside the library
  // folder, an item revealing it. Nil for no object.
  platform::Ref<platform::Menu> contextMenuForMediaObjectInMediaGroup(
      const platform::Ref<JVMediaObject>& object, const platform::Ref<JVMediaGroup>& group) override;
  // Sends the photo application the script selecting the item's group (the root: its second
  // child, when it has one) or its photo in that group; a photo without a group, or in a
  // group without an album of its own, is selected in the photo library. Only numbers and
  // fixed texts enter a script: an id that is no finite number within +-2^53 is logged and no
  // script is sent. Posts kWillOpenOrRevealNotification first.
  void contextMenuOpen(const platform::Ref<platform::MenuItem>& item) override;
  // Posts kWillOpenOrRevealNotification and asks the workspace to select the represented
  // object's resolved file; nothing when it has none.
  void contextMenuReveal(const platform::Ref<platform::MenuItem>& item) override;
  // How a script names the group's album: a fixed expression for the Faces, Places, month and
  // Events groups, else the script id of its "modelId". Nil when that id is unusable.
  std::optional<std::string> orvaneScriptIdentifierForMediaGroup(const platform::Ref<JVMediaGroup>& group) const;
  // YES for the types that have no album of their own in the photo application: Faces, the
  // publishing accounts and the place groups. NO for nil.
  static bool isVirtualMediaGroupType(const std::optional<std::string>& typeIdentifier);
  // The model id plus 2^32.
  static double orvaneScriptIDForXMLID(int64_t modelId) { return static_cast<double>(modelId) + kScriptIDOffset; }
  // The script id of a "modelId" value: nil unless a number (no flag) that is finite and
  // within +-2^53.
  static std::optional<double> scriptIDForModelIdValue(const platform::Value& modelId);
  // The localized application name.
  std::optional<std::string> rootMediaGroupTitle() override;
  // Deprecated: log, then answer rootMediaGroupIcon / rootMediaGroupTitle.
  platform::Ref<JVImage> displayImage() override;
  std::optional<std::string> displayName() override;
  // YES when `path` is the library folder or lies below it (on a component boundary).
  static bool pathIsInsideFolder(const std::string& path, const std::string& folder);

 private:
  // The album XML path of the shared preferences, as at init (or, re-read after an event,
  // after synchronising and accepting plain paths).
  static std::optional<std::string> readAlbumXmlPath(bool afterChange);
  void replaceFolderPath(std::optional<std::string> path);
  // Arms the watches of the preferences file and the album XML (and its folder while the
  // file is missing).
  void watchLibraryPaths(bool watchFolderWhenMissing);
  // The watches, and when the album XML exists, the image-proxy file warmed on this thread
  // and the library file on a thread of its own.
  void watchAndWarmLibrary();
  // A reload, and when the library can no longer be loaded, the watches refreshed and the
  // modification date in the distant past.
  void reloadAfterPathChange();
  bool optionIsSet(const char* key) const;
  // Publishes the running load's results.
  void publishLoadResults();
  // The media objects of the versions shown, built into the running load's results.
  void buildMasterImageList(QZN::WZDatabase& database, JVLoadResults& results);
  // A new media object of a pasteboard record; nil (logged) when it cannot be read. Without
  // `dateWhenMissing` a record without a date gets the distant past, else 2001-01-01.
  platform::Ref<JVMediaObject> mediaObjectForRecord(const std::string& id, const platform::Value& record,
                                                    bool dateWhenMissing);
  // Sorts the album's objects by its sort rule, at once or deferred to the load's end.
  void sortMediaObjectsForAlbum(Objects& objects, QZN::WZAlbum* album);
  // The objects of the key list's ids that exist and are shown (for an album of type 7,
  // shown or not), in its order.
  Objects keyListContents(const platform::Value& keyList, QZN::WZAlbum* album);
  // The album XML key list of a container uuid; nil when the album XML has none.
  platform::Value keyListForUuid(const platform::Value& uuid) const;
  // The ids of the objects of the group's children, first seen first, ordered by the
  // folder's implicit album.
  Objects unionOfChildObjects(QZN::WZFolder& folder, const platform::Ref<JVMediaGroup>& group);

  const JVPluginServices services_;

  // Path-watcher events, one at a time.
  std::mutex _watchedPathChangedLock;

  // The application icon, cached.
  std::recursive_mutex _appIconLock;
  platform::Ref<JVImage> _appIcon;  // guarded by _appIconLock

  // What host calls read while a load runs.
  mutable std::mutex _fieldsLock;
  std::optional<std::string> m_QuillaAppVersionString;  // guarded by _fieldsLock
  std::vector<std::string> _folderPaths;                // guarded by _fieldsLock; at most one
  Groups _projectGroups;                                // guarded by _fieldsLock
  platform::Ref<QZN::WZDatabase> _database;             // guarded by _fieldsLock

  // A load's results: its own (load thread) and the last published, replaced in one step.
  std::shared_ptr<JVLoadResults> _loadResults;
  mutable std::mutex _publishedResultsLock;
  std::shared_ptr<const JVLoadResults> _publishedResults;  // guarded by _publishedResultsLock

  // Fixed at init.
  const std::map<std::string, int64_t> _topLevelContainerOrder;
  const std::map<std::string, std::string> _countryCodesByName;

  // The load's working state: load thread only, from the start of rootGroup to its end.
  platform::Ref<QZN::WZAlbum> _allPhotosAlbum;  // held for the load
  platform::Value _albumsNeedSort;              // album uuid to its deferred sort
  platform::Value _albumContents;               // album uuid to its album XML key list
  platform::Value _webAccountConfigInfos;       // the web-account configurations
  bool _webAccountConfigInfosRead = false;
  std::vector<std::string> _walkPath;  // the uuids of the folders being walked
};
