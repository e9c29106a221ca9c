/*
 * Holds the state that a source plug-in and its host share, and supplies the default answers of
 * the calls a plug-in may override. A load publishes its tree through setRootMediaGroup and ends
 * with setLoading(false); each step raises a counter under waitMu_ and wakes the waiting host. The
 * host compares those counters with marks it took earlier, so an event that came before the wait
 * began still counts. The tree, options and date are guarded by mu_ instead, and the methods here
 * never hold both mutexes at once.
 */
#include "host/JVMediaManager.h"

#include <unordered_set>

#include "host/JVMediaBrowserConstants.h"
#include "platform/StringsTable.h"

using platform::Class;
using platform::Date;
using platform::Menu;
using platform::MenuItem;
using platform::Ref;
using platform::Value;

namespace {
// The item a menu action is sent with (the one argument of contextMenuOpen and
// contextMenuReveal).
Ref<MenuItem> itemArgument(std::span<const Value> args) {
  // An action sent without arguments yields a nil item instead of reading past the end of the
  // span.
  return args.empty() ? nullptr : args[0].objectAs<MenuItem>();
}
}  // namespace

// The registered methods call the virtual ones, so an action sent by name reaches a plug-in's
// override.
QUILLAN_DEFINE_CLASS(JVMediaManager, platform::Object, nullptr, [](Class& c) {
  c.addMethod<JVMediaManager>("contextMenuOpen", 1, Class::Kind::Void, [](JVMediaManager& m, std::span<const Value> a) {
    m.contextMenuOpen(itemArgument(a));
    return Value();
  });
  c.addMethod<JVMediaManager>("contextMenuReveal", 1, Class::Kind::Void,
                              [](JVMediaManager& m, std::span<const Value> a) {
                                m.contextMenuReveal(itemArgument(a));
                                return Value();
                              });
})

Value JVBadgeInfo::dictionary() const {
  return Value::dictionary({{JVPI_BadgeIconKey, Value(icon)}, {JVPI_BadgeRectKey, rect.value()}});
}

// The options start as an empty dictionary, not nil, so extendedAttributes can promise a
// dictionary and the first merge has one to write into.
JVMediaManager::JVMediaManager(Ref<JVBundle> bundle, std::string identifier)
    : bundle_(std::move(bundle)), identifier_(std::move(identifier)), attributes_(Value::dictionary()) {}

JVMediaManager::~JVMediaManager() = default;

std::optional<std::string> JVMediaManager::localizedString(std::string_view key) const {
  return platform::StringsTable::lookup(platform::StringsTable::Bundle::Plugin, key);
}

// --- Host options

void JVMediaManager::setExtendedAttributes(const Value& attributes) {
  if (!attributes.isDictionary()) return;
  std::lock_guard lock(mu_);
  platform::ValueDictionary& merged = attributes_.mutableDictionary();
  // Merging {b: 3, c: 4} into {a: 1, b: 2} leaves {a: 1, b: 3, c: 4}.
  for (const auto& [key, value] : attributes.dictionaryValue()) merged[key] = value;
}

Value JVMediaManager::extendedAttributeForKey(std::string_view key) const {
  std::lock_guard lock(mu_);
  return attributes_[Value(key)];
}

Value JVMediaManager::extendedAttributes() const {
  std::lock_guard lock(mu_);
  return attributes_;
}

// --- Loading state

void JVMediaManager::setLoading(bool loading) {
  // exchange returns the previous value, so only a real change from loading to not loading counts
  // as an end. A second setLoading(false) in a row raises no counter and wakes nobody.
  if (loading_.exchange(loading) && !loading) {
    {
      // Counting under waitMu_ closes the gap between a waiter's test of the condition and its
      // going to sleep; a change made in that gap without the mutex could be missed.
      std::lock_guard lock(waitMu_);
      ++marks_.loadEnds;
    }
    waitCv_.notify_all();
  }
}

platform::RecursiveLock* JVMediaManager::loadDataLock(bool create) {
  // Once the lock exists this atomic read is enough and mu_ is not taken.
  if (platform::RecursiveLock* lock = loadDataLock_.load()) return lock;
  if (!create) return nullptr;
  std::lock_guard lock(mu_);
  // Tested again under mu_, since another thread may have created the lock after the read above.
  // The pointer is stored only after construction, so readers of the atomic never see a half-made
  // lock.
  if (!lockOwner_) {
    lockOwner_ = std::make_unique<platform::RecursiveLock>();
    loadDataLock_.store(lockOwner_.get());
  }
  return lockOwner_.get();
}

// --- Batching

void JVMediaManager::beginBatch() { batchDepth_.fetch_add(1); }

void JVMediaManager::commitBatch() {
  // A plain decrement could take the depth to -1 on an unmatched commit. Here a failed exchange
  // reloads depth and the loop tests it again, so the count stops at 0 even when several threads
  // commit together.
  int depth = batchDepth_.load();
  while (depth > 0 && !batchDepth_.compare_exchange_weak(depth, depth - 1)) {
  }
}

// --- The tree

Ref<JVMediaGroup> JVMediaManager::rootMediaGroup() const {
  std::lock_guard lock(mu_);
  return root_;
}

void JVMediaManager::setRootMediaGroup(Ref<JVMediaGroup> root) {
  // Noted before the swap, because afterwards root holds the previous tree. That tree is released
  // when the method returns, outside mu_.
  bool handedOver = static_cast<bool>(root);
  {
    std::lock_guard lock(mu_);
    root_.swap(root);
  }
  // Dropping the tree with nil is not a new root, so it neither counts nor wakes a waiter.
  if (handedOver) {
    {
      std::lock_guard lock(waitMu_);
      ++marks_.newRoots;
    }
    waitCv_.notify_all();
  }
}

Ref<JVMediaGroup> JVMediaManager::checkAndCreateRootMediaGroup(bool create) {
  Ref<JVMediaGroup> root = rootMediaGroup();
  if (root || !create) return root;
  // The new root gets its name and IDs before it is handed over, because the handover wakes
  // waiters that may read it at once.
  root = platform::makeRef<JVMediaGroup>(JVQuillaRootGroupTypeIdentifier);
  root->setName(identifier_);
  root->setID(identifier_);
  root->setSourcePluginIdentifier(identifier_);
  setRootMediaGroup(root);
  return root;
}

Ref<JVMediaGroup> JVMediaManager::mediaGroupForID(std::string_view id) const {
  std::vector<Ref<JVMediaGroup>> stack;
  if (Ref<JVMediaGroup> root = rootMediaGroup()) stack.push_back(root);
  // Groups already visited are skipped, so the walk ends even when a group is its own descendant
  // or hangs under two parents.
  std::unordered_set<const JVMediaGroup*> seen;
  while (!stack.empty()) {
    Ref<JVMediaGroup> group = std::move(stack.back());
    stack.pop_back();
    if (!seen.insert(group.get()).second) continue;
    if (std::optional<std::string> gid = group->ID(); gid && *gid == id) return group;
    Groups children = group->childGroups();
    // Pushed in reverse so that the first child is popped first. For children A and B the stack
    // gets B, then A, and A's whole subtree is searched before B.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}

JVMediaManager::Objects JVMediaManager::mediaObjects() const {
  Ref<JVMediaGroup> root = rootMediaGroup();
  return root ? root->mediaObjects() : Objects();
}

std::optional<Date> JVMediaManager::modificationDate() const {
  std::lock_guard lock(mu_);
  return modificationDate_;
}

void JVMediaManager::setModificationDate(std::optional<Date> date) {
  std::lock_guard lock(mu_);
  modificationDate_ = date;
}

// --- Threads and waits

void JVMediaManager::beginThread() {
  std::lock_guard lock(waitMu_);
  ++threads_;
}

void JVMediaManager::endThread() {
  {
    std::lock_guard lock(waitMu_);
    // An endThread without a matching beginThread leaves the count at 0; a negative count would
    // make waitForThreads run into its timeout.
    if (threads_ > 0) --threads_;
  }
  waitCv_.notify_all();
}

int JVMediaManager::runningThreads() const {
  std::lock_guard lock(waitMu_);
  return threads_;
}

bool JVMediaManager::waitForThreads(double timeoutSeconds) {
  // A negative timeout counts as 0, which turns the call into a plain check of the count. The
  // steady clock keeps the deadline independent of changes to the system time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                         std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
  std::unique_lock lock(waitMu_);
  return waitCv_.wait_until(lock, deadline, [&] { return threads_ == 0; });
}

JVMediaManager::LoadMarks JVMediaManager::loadMarks() const {
  std::lock_guard lock(waitMu_);
  return marks_;
}

JVMediaManager::LoadWait JVMediaManager::waitForNewRootOrLoadEnd(LoadMarks since,
                                                                 std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(waitMu_);
  // Take `since` before asking for the load, so that a load finishing before this call is still
  // noticed. If no load is running the condition holds at once, so a call made before loading is
  // switched on returns without waiting.
  bool done = waitCv_.wait_until(lock, deadline, [&] {
    return marks_.newRoots != since.newRoots || marks_.loadEnds != since.loadEnds || !loading_.load();
  });
  // A new root wins when both events have happened: with marks of 3 roots and 6 ends against a
  // `since` of 2 and 5, the answer is kNewRoot.
  if (marks_.newRoots != since.newRoots) return LoadWait::kNewRoot;
  return done ? LoadWait::kLoadEnded : LoadWait::kTimedOut;
}

// --- The failure answers of the host calls

void JVMediaManager::_finishedLoading(const Groups&) {}

uint64_t JVMediaManager::displayMediaTypesForBrowserType(uint64_t) { return 0; }

void JVMediaManager::setQuillaApplicationVersion(std::optional<std::string>) {}

void JVMediaManager::watchedPathChangedFileChangedEventFlags(const std::string&, uint64_t) {}

Ref<JVImage> JVMediaManager::iconForMediaGroupTypeIdentifier(const std::optional<std::string>&) { return nullptr; }

Ref<JVImage> JVMediaManager::badgeIconForMediaGroupInMode(const Ref<JVMediaGroup>&, uint64_t) { return nullptr; }

std::optional<std::vector<JVBadgeInfo>> JVMediaManager::badgeInfoForMediaObjectInMediaGroupsThumbnailRect(
    const Ref<JVMediaObject>&, const Groups&, JVRect) {
  // nullopt says the plug-in gives no answer, which stays distinct from an empty list of badges.
  return std::nullopt;
}

JVPoint JVMediaManager::originForFlagBadgeImageInPreviewImageWithSize(const Ref<JVImage>&, JVSize) { return {}; }

std::optional<std::string> JVMediaManager::displayItemCountStringForMediaGroupsWithItemCount(const Groups&, uint64_t) {
  return std::nullopt;
}

bool JVMediaManager::shouldDisplayChildGroupsForMediaGroup(const Ref<JVMediaGroup>&) { return false; }

bool JVMediaManager::mediaGroupSupportsSkimming(const Ref<JVMediaGroup>&) { return false; }

Ref<Menu> JVMediaManager::contextMenuForMediaGroup(const Ref<JVMediaGroup>&) { return nullptr; }

Ref<Menu> JVMediaManager::contextMenuForMediaObjectInMediaGroup(const Ref<JVMediaObject>&, const Ref<JVMediaGroup>&) {
  return nullptr;
}

void JVMediaManager::contextMenuOpen(const Ref<MenuItem>&) {}

void JVMediaManager::contextMenuReveal(const Ref<MenuItem>&) {}

// --- Pasteboards

bool JVMediaManager::writeMediaObjectsToPasteboard(const Objects& objects, JVPasteboard& pasteboard) {
  platform::ValueArray paths;
  for (const Ref<JVMediaObject>& object : objects) {
    if (!object) continue;
    // Objects without a path are left out, as nil ones are, so the list may be shorter than
    // `objects` and still count as written.
    if (std::optional<std::string> path = object->path()) paths.emplace_back(*path);
  }
  // Returning here leaves the pasteboard untouched when there is nothing to write.
  if (paths.empty()) return false;
  // The type is added, with this manager as owner, before the data for it is set.
  pasteboard.addTypesOwner({JVFilenamesPboardType}, this);
  return pasteboard.setPropertyListForType(Value::array(std::move(paths)), JVFilenamesPboardType);
}

bool JVMediaManager::writeMediaGroupsToPasteboard(const Groups& groups, JVPasteboard& pasteboard) {
  platform::ValueArray ids;
  for (const Ref<JVMediaGroup>& group : groups) {
    if (!group) continue;
    // Only the ID of each group is written, not its name or contents, and groups without one are
    // skipped.
    if (std::optional<std::string> id = group->ID()) ids.emplace_back(*id);
  }
  if (ids.empty()) return false;
  pasteboard.addTypesOwner({JVMediaGroupIDsPboardType}, this);
  return pasteboard.setPropertyListForType(Value::array(std::move(ids)), JVMediaGroupIDsPboardType);
}

std::optional<JVMediaManager::Objects> JVMediaManager::mediaObjectsFromPasteboard(JVPasteboard&) {
  return std::nullopt;
}

std::optional<JVMediaManager::Groups> JVMediaManager::mediaGroupsFromPasteboard(JVPasteboard&) { return std::nullopt; }
