// A plug-in module for the command-line host's tests that serves one fixed tree at once: names
// and paths that need escaping, attributes of every kind, objects shared by two groups and a
// group met twice, menus whose items record what they did, and pasteboard readers for the
// host's own types.
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "bundle/PluginModule.h"
#include "host/JVMediaBrowserConstants.h"
#include "host/JVMediaBrowserUtilities.h"
#include "host/JVMediaManager.h"
#include "platform/Date.h"
#include "platform/Menu.h"
#include "platform/Workspace.h"

namespace {

using platform::makeRef;
using platform::Ref;
using platform::Value;

Ref<JVMediaObject> object(int64_t type, const char* id, const char* name, const char* path, const char* thumbnail) {
  auto o = makeRef<JVMediaObject>(type, name ? std::optional<std::string>(name) : std::nullopt);
  o->setID(id);
  if (path) o->setPath(path);
  if (thumbnail) o->setThumbnailPath(thumbnail);
  return o;
}

Ref<JVMediaGroup> group(const char* type, const char* id, const char* name, const char* parent) {
  auto g = makeRef<JVMediaGroup>(type);
  g->setID(id);
  g->setName(name);
  if (parent) g->setParentID(parent);
  return g;
}

class TreePlugin : public JVMediaManager {
 public:
  using JVMediaManager::JVMediaManager;

  bool canLoadData() override { return true; }

  void loadData() override {
    if (rootMediaGroup()) return;
    auto beach = object(JVMediaTypeImage, "v1", "Beach", "/photos/beach\tday.jpg", nullptr);
    beach->setSourceProperties(Value::dictionary({{"Rating", 3},
                                                  {"Caption", "line one\nline two"},
                                                  {"Date", platform::Date(86400.5)},
                                                  {"Keywords", Value::set({"sea", "beach"})},
                                                  {"Bad", std::string("\xC3\x28ok", 4)}}));
    auto clip = object(JVMediaTypeMovie, "v2", "Clip", "/photos/clip.mov", "/thumbs/clip.jpg");
    auto song = object(JVMediaTypeAudio, "v3", nullptr, nullptr, nullptr);

    auto root = group(JVQuillaRootGroupTypeIdentifier, "root", "Library", nullptr);
    auto events = group(JVQuillaEventsFolderTypeIdentifier, "events", "Events", "root");
    auto trip = group(JVQuillaEventAlbumTypeIdentifier, "e1", "Trip \\ to\tthe sea", "events");
    trip->setMediaObjects({beach, clip});
    events->addChildGroup(trip);
    auto album = group(JVQuillaAlbumTypeIdentifier, "a1", "Album\x01", "root");
    album->setMediaObjects({clip, song});
    album->setAttributes(Value::dictionary({{"b", 1},
                                            {"a", Value::array({1.5, std::numeric_limits<double>::quiet_NaN()})},
                                            {"B", Value::data(platform::Bytes{0xFF, 0x00, 0x10, 0x20})},
                                            {"nil", Value::null()}}));
    album->addChildGroup(album);  // met again on its own path: not walked twice
    root->setChildGroups({events, album});
    album_ = album;
    setRootMediaGroup(root);
  }

  // Breaks the album's cycle, so the tree is freed with the plug-in.
  void unloadData() override {
    if (album_) album_->setChildGroups({});
  }

  platform::Ref<platform::Menu> contextMenuForMediaGroup(const Ref<JVMediaGroup>& g) override {
    if (!g || g->ID() == "events") return nullptr;
    auto menu = makeRef<platform::Menu>(g->name().value_or(""));
    menu->addItem(item("Open in Library", "contextMenuOpen", Value(g)));
    return menu;
  }

  platform::Ref<platform::Menu> contextMenuForMediaObjectInMediaGroup(const Ref<JVMediaObject>& o,
                                                                      const Ref<JVMediaGroup>& g) override {
    auto menu = makeRef<platform::Menu>(o->name().value_or("") + " in " + (g ? g->name().value_or("") : ""));
    menu->addItem(item("Open", "contextMenuOpen", Value(o)));
    menu->addItem(item("Reveal\tin Files", "contextMenuReveal", Value(o)));
    return menu;
  }

  void contextMenuOpen(const Ref<platform::MenuItem>& it) override {
    const Value& what = it->representedObject();
    std::string id;
    if (auto g = what.objectAs<JVMediaGroup>()) id = g->ID().value_or("");
    if (auto o = what.objectAs<JVMediaObject>()) id = o->ID().value_or("");
    JVMediaBrowserUtilities::executeOrvaneScript("tell the library\n  show \"" + id + "\"\nend tell");
  }

  void contextMenuReveal(const Ref<platform::MenuItem>& it) override {
    if (auto o = it->representedObject().objectAs<JVMediaObject>())
      platform::Workspace::selectFileInFileViewerRootedAtPath(o->path().value_or(""), "");
  }

  std::optional<Groups> mediaGroupsFromPasteboard(JVPasteboard& pasteboard) override {
    Value ids = pasteboard.propertyListForType(JVMediaGroupIDsPboardType);
    if (!ids.isArray()) return std::nullopt;
    Groups groups;
    for (const Value& id : ids.arrayValue())
      if (Ref<JVMediaGroup> g = mediaGroupForID(id.stringValue())) groups.push_back(g);
    return groups;
  }

  std::optional<Objects> mediaObjectsFromPasteboard(JVPasteboard& pasteboard) override {
    Value paths = pasteboard.propertyListForType(JVFilenamesPboardType);
    if (!paths.isArray()) return std::nullopt;
    Objects objects;
    for (const Value& path : paths.arrayValue()) {
      auto o = makeRef<JVMediaObject>(JVMediaTypeImage, std::nullopt);
      o->setPath(path.stringValue());
      objects.push_back(o);
    }
    return objects;
  }

 private:
  Ref<platform::MenuItem> item(const char* title, const char* action, Value represented) {
    auto it = makeRef<platform::MenuItem>(title, action, "");
    it->setTarget(Ref<platform::Object>(this));
    it->setRepresentedObject(std::move(represented));
    return it;
  }

  Ref<JVMediaGroup> album_;  // set once, by the first loadData
};

}  // namespace

extern "C" __attribute__((visibility("default"))) JVMediaManager* QuillanCreatePlugin(JVBundle* bundle,
                                                                                      const char* identifier) {
  return makeRef<TreePlugin>(Ref<JVBundle>(bundle), std::string(identifier ? identifier : "")).leak();
}

static_assert(std::is_same_v<decltype(&QuillanCreatePlugin), QuillanPluginFactory>);
