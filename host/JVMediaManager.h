#pragma once
// JVMediaManager: the base class of a source plug-in. It holds what the host knows of the
// plug-in (its bundle and identifier, the host's options, the loading state, the tree it
// handed over) and declares, as virtuals answering the failure value (nil, NO, 0, nothing),
// every method a host calls on a plug-in, so a host that links only the host layer calls
// them on a plug-in made by a loaded module.
//
// The loading state is a set of flags (atomic) that the plug-in's load machinery drives;
// the machinery holds loadMachineryMutex() around each of its multi-step changes. The host
// creates the load-data lock right after its first loadData (JVMediaBrowser::requestData);
// until then didCreateLoadDataLock() answers NO. A new root and the end of a load (loading
// turned off) wake the host's waits. The manager counts the detached threads its plug-in
// runs (beginThread/endThread); a host calls waitForThreads before it frees the plug-in.
//
//   auto plugin = makeRef<MyPlugin>(bundle, "org.example.source");
//   JVPluginManager::sharedPluginManager().registerPlugin(plugin);
//   plugin->setExtendedAttributes(Value::dictionary({{JVQuillaShowInvisibleItemsAttributeKey, true}}));
//   JVMediaBrowser::requestData(*plugin, 60);
//   Ref<JVMediaGroup> root = plugin->rootMediaGroup();
//
// Thread safety: every member may be called from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/Export.h"
#include "host/JVBundle.h"
#include "host/JVGeometry.h"
#include "host/JVImage.h"
#include "host/JVMediaGroup.h"
#include "host/JVMediaObject.h"
#include "host/JVPasteboard.h"
#include "platform/Class.h"
#include "platform/Date.h"
#include "platform/Locks.h"
#include "platform/Menu.h"
#include "platform/Value.h"

// One badge to draw over a thumbnail: the image and its rectangle.
struct QHOST_API JVBadgeInfo {
  platform::Ref<JVImage> icon;
  JVRect rect;
  // The keyed form {JVPI_BadgeIconKey: the image, JVPI_BadgeRectKey: the rectangle's value}.
  platform::Value dictionary() const;
};

class QHOST_API JVMediaManager : public platform::Object {
  QUILLAN_CLASS
 public:
  using Groups = JVMediaGroup::Groups;
  using Objects = JVMediaGroup::Objects;

  // What a host's wait for a load saw first.
  enum class LoadWait { kNewRoot, kLoadEnded, kTimedOut };
  // Counters of the events a host waits for.
  struct LoadMarks {
    uint64_t newRoots = 0;
    uint64_t loadEnds = 0;
  };

  // The bundle (may be nil) and identifier are known before the plug-in's own
  // initialisation runs. Never send watchPath or register the manager from a constructor.
  JVMediaManager(platform::Ref<JVBundle> bundle, std::string identifier);
  ~JVMediaManager() override;

  // --- Identity and resources
  const std::string& pluginIdentifier() const { return identifier_; }
  const platform::Ref<JVBundle>& pluginBundle() const { return bundle_; }
  // The text of `key` in the plug-in's string table (platform::StringsTable, whose plug-in
  // root the host sets to the bundle's resources: JVMediaBrowser::setStringTableRoots); nil
  // when it has none.
  std::optional<std::string> localizedString(std::string_view key) const;

  // --- Host options
  // Merges the dictionary into the options: its keys take its values, absent keys keep
  // theirs. nil and non-dictionaries change nothing.
  virtual void setExtendedAttributes(const platform::Value& attributes);
  platform::Value extendedAttributeForKey(std::string_view key) const;
  // The whole options dictionary (never nil).
  platform::Value extendedAttributes() const;

  // --- Loading state, driven by the plug-in's load machinery
  bool isLoading() const { return loading_.load(); }
  // Turning loading off ends a load: it wakes the host's waits.
  void setLoading(bool loading);
  // YES at first.
  bool needsReload() const { return needsReload_.load(); }
  void setNeedsReload(bool needsReload) { needsReload_.store(needsReload); }
  bool isCancelLoadData() const { return cancelLoadData_.load(); }
  void setCancelLoadData(bool cancel) { cancelLoadData_.store(cancel); }
  bool _isLoadDataQueued() const { return loadDataQueued_.load(); }
  void _setLoadDataQueued(bool queued) { loadDataQueued_.store(queued); }
  // YES at first.
  bool isAutoReloadEnabled() const { return autoReload_.load(); }
  void setAutoReloadEnabled(bool enabled) { autoReload_.store(enabled); }
  // Set once a load handed over a tree.
  bool isLoaded() const { return loaded_.load(); }
  void setLoaded() { loaded_.store(true); }
  // Held by the load machinery around each multi-step change of the flags.
  std::recursive_mutex& loadMachineryMutex() { return machineryMutex_; }
  // The load-data lock, created when missing if `create` is YES; nil when not created.
  // Once created it lives as long as the manager.
  platform::RecursiveLock* loadDataLock(bool create);
  bool didCreateLoadDataLock() const { return loadDataLock_.load() != nullptr; }
  // In [0, 1]; 0.5 at first. The machinery gives it to its load threads.
  double loadThreadPriority() const { return threadPriority_.load(); }
  void setLoadThreadPriority(double priority) { threadPriority_.store(priority); }

  // --- Batching of tree changes
  // A batch nests: beginBatch counts up, commitBatch down (never below 0).
  void beginBatch();
  void commitBatch();
  int batchDepth() const { return batchDepth_.load(); }
  // YES at first.
  bool canBatch() const { return canBatch_.load(); }
  void setCanBatch(bool canBatch) { canBatch_.store(canBatch); }

  // --- The tree handed over
  platform::Ref<JVMediaGroup> rootMediaGroup() const;
  // Hands a tree over (nil drops it); a new root wakes the host's waits.
  void setRootMediaGroup(platform::Ref<JVMediaGroup> root);
  // The root; with `create`, an empty root (type JVQuillaRootGroupTypeIdentifier, named and
  // identified by the plug-in identifier) is handed over first when there is none.
  platform::Ref<JVMediaGroup> checkAndCreateRootMediaGroup(bool create);
  // The first group, depth first from the root (the root first), whose ID is `id`; nil
  // when none. A group met twice is not walked again.
  platform::Ref<JVMediaGroup> mediaGroupForID(std::string_view id) const;
  // The root's media objects (empty without a root).
  Objects mediaObjects() const;
  std::optional<platform::Date> modificationDate() const;
  void setModificationDate(std::optional<platform::Date> date);

  // --- The plug-in's detached threads
  // The starter calls beginThread before it starts a thread; the thread calls endThread as
  // its last step (its own reference to the manager may still be released after it).
  void beginThread();
  void endThread();
  int runningThreads() const;
  // YES once no counted thread runs; NO when the timeout (seconds) passes first.
  bool waitForThreads(double timeoutSeconds);

  // --- The host's waits
  LoadMarks loadMarks() const;
  // Waits until a root newer than `since` is handed over, or a load newer than `since`
  // ends, or no load runs; or the deadline passes.
  LoadWait waitForNewRootOrLoadEnd(LoadMarks since, std::chrono::steady_clock::time_point deadline);

  // --- Called by the host: life cycle, loading and options
  virtual void loadData() {}
  virtual void unloadData() {}
  virtual bool canLoadData() { return false; }
  // The load's work, on the load thread: the new root, or nil.
  virtual platform::Ref<JVMediaGroup> performLoadData() { return nullptr; }
  virtual void cancelLoadData() {}
  virtual void _finishedLoading(const Groups& groups);
  virtual std::optional<std::string> uniqueID() { return std::nullopt; }
  virtual uint64_t displayMediaTypesForBrowserType(uint64_t browserType);
  virtual bool appInstalled() { return false; }
  virtual Groups projectGroups() { return {}; }
  virtual std::optional<std::string> QuillaApplicationVersion() { return std::nullopt; }
  virtual void setQuillaApplicationVersion(std::optional<std::string> version);
  // A watched path changed (see JVPathWatcher); only zero or non-zero flags count.
  virtual void watchedPathChangedFileChangedEventFlags(const std::string& path, uint64_t flags);

  // --- Called by the host: queries of the tree
  virtual Groups mediaGroups() { return {}; }
  virtual Groups albums() { return {}; }
  virtual Objects allPhotos() { return {}; }
  virtual std::optional<Groups> rollGroups() { return std::nullopt; }

  // --- Called by the host: icons and badges
  virtual platform::Ref<JVImage> iconForMediaGroupTypeIdentifier(const std::optional<std::string>& typeIdentifier);
  virtual platform::Ref<JVImage> rootMediaGroupIcon() { return nullptr; }
  virtual platform::Ref<JVImage> badgeIconForMediaGroupInMode(const platform::Ref<JVMediaGroup>& group, uint64_t mode);
  virtual std::optional<std::vector<JVBadgeInfo>> badgeInfoForMediaObjectInMediaGroupsThumbnailRect(
      const platform::Ref<JVMediaObject>& object, const Groups& groups, JVRect thumbnailRect);
  virtual JVPoint originForFlagBadgeImageInPreviewImageWithSize(const platform::Ref<JVImage>& badge,
                                                                JVSize previewSize);
  virtual std::optional<std::string> displayItemCountStringForMediaGroupsWithItemCount(const Groups& groups,
                                                                                       uint64_t count);
  virtual bool shouldDisplayChildGroupsForMediaGroup(const platform::Ref<JVMediaGroup>& group);
  virtual bool mediaGroupSupportsSkimming(const platform::Ref<JVMediaGroup>& group);
  virtual uint64_t mediaTypesSupported() { return 0; }

  // --- Called by the host: menus and titles. A menu item's action names contextMenuOpen or
  // contextMenuReveal, which the class registry declares (MenuItem::sendAction calls them).
  virtual platform::Ref<platform::Menu> contextMenuForMediaGroup(const platform::Ref<JVMediaGroup>& group);
  virtual platform::Ref<platform::Menu> contextMenuForMediaObjectInMediaGroup(
      const platform::Ref<JVMediaObject>& object, const platform::Ref<JVMediaGroup>& group);
  virtual void contextMenuOpen(const platform::Ref<platform::MenuItem>& item);
  virtual void contextMenuReveal(const platform::Ref<platform::MenuItem>& item);
  virtual std::optional<std::string> rootMediaGroupTitle() { return std::nullopt; }
  virtual platform::Ref<JVImage> displayImage() { return nullptr; }
  virtual std::optional<std::string> displayName() { return std::nullopt; }

  // --- Called by the host: pasteboards. The base writers write the host's own types
  // (JVFilenamesPboardType: the objects' paths; JVMediaGroupIDsPboardType: the groups' ids)
  // and answer whether they wrote anything; a plug-in's writers call them first.
  virtual bool writeMediaObjectsToPasteboard(const Objects& objects, JVPasteboard& pasteboard);
  virtual bool writeMediaGroupsToPasteboard(const Groups& groups, JVPasteboard& pasteboard);
  virtual std::optional<Objects> mediaObjectsFromPasteboard(JVPasteboard& pasteboard);
  virtual std::optional<Groups> mediaGroupsFromPasteboard(JVPasteboard& pasteboard);

 private:
  void notifyWaiters();

  const platform::Ref<JVBundle> bundle_;
  const std::string identifier_;

  std::atomic<bool> loading_{false};
  std::atomic<bool> needsReload_{true};
  std::atomic<bool> cancelLoadData_{false};
  std::atomic<bool> loadDataQueued_{false};
  std::atomic<bool> autoReload_{true};
  std::atomic<bool> loaded_{false};
  std::atomic<bool> canBatch_{true};
  std::atomic<int> batchDepth_{0};
  std::atomic<double> threadPriority_{0.5};
  std::recursive_mutex machineryMutex_;

  mutable std::mutex mu_;
  platform::Value attributes_;                          // guarded by mu_
  platform::Ref<JVMediaGroup> root_;                    // guarded by mu_
  std::optional<platform::Date> modificationDate_;      // guarded by mu_
  std::unique_ptr<platform::RecursiveLock> lockOwner_;  // guarded by mu_
  std::atomic<platform::RecursiveLock*> loadDataLock_{nullptr};

  mutable std::mutex waitMu_;
  std::condition_variable waitCv_;
  int threads_ = 0;  // guarded by waitMu_
  LoadMarks marks_;  // guarded by waitMu_
};
