// JVQuillanPlugin: the context menus of groups and media objects, the scripts that open an
// item in the photo application, revealing a file, and the root group's title.

#include <cmath>
#include <cstdio>

#include "host/JVLogger.h"
#include "host/JVMediaBrowserConstants.h"
#include "host/JVMediaBrowserUtilities.h"
#include "host/JVMediaObject.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
#include "plugin/JVQuillanPlugin.h"

using platform::Menu;
using platform::MenuItem;
using platform::Ref;
using platform::Value;

namespace {

// Brings back every minimised window of the application.
constexpr const char* kWindowPrelude =
    "repeat with thisWindow in windows\n if (miniaturized of thisWindow) then\n set miniaturized of thisWindow to "
    "false\n end if\n end repeat\n";
// contextMenuOpen puts its script together as start, window prelude, activate, the select lines
// and end; the end begins with a line break, so the last select needs none.
constexpr const char* kScriptStart = "tell application \"Quilla\"\n";
constexpr const char* kScriptEnd = "\nend tell";
// Ids beyond this are no longer exact in a double.
constexpr double kLargestExactId = 9007199254740992.0;  // 2^53

// The group must not be null; callers check that first. A group without a type matches nothing.
bool typeIs(const Ref<JVMediaGroup>& group, const char* type) {
  return group->typeIdentifier() && *group->typeIdentifier() == type;
}

// Searches for the stem anywhere in the identifier, so one test covers each place type that
// contains it.
bool isPlaceType(const std::optional<std::string>& type) {
  return type && type->find(JVQuillaPlacesTypeIdentifierStem) != std::string::npos;
}

std::string scriptIDText(double scriptID) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", scriptID);
  return text;
}

// Adds nothing and returns null when the title is missing, so a menu can come out empty. The
// represented value is what the action later reads back from the item.
Ref<MenuItem> addItem(Menu& menu, const std::optional<std::string>& title, const char* action, Value represented,
                      Ref<platform::Object> target) {
  if (!title) return nullptr;
  Ref<MenuItem> item = menu.addItemWithTitleActionKeyEquivalent(*title, action, "");
  item->setTarget(std::move(target));
  item->setRepresentedObject(std::move(represented));
  return item;
}

}  // namespace

Ref<Menu> JVQuillanPlugin::contextMenuForMediaGroup(const Ref<JVMediaGroup>& group) {
  // Null means no menu at all, while the web gallery, Facebook and Flickr groups below get a menu
  // without items.
  if (!group || typeIs(group, JVQuillaLastViewedEventAlbumTypeIdentifier)) return nullptr;
  auto menu = platform::makeRef<Menu>("Group Context Menu");
  menu->setAutoenablesItems(false);
  std::optional<std::string> title;
  if (group == rootMediaGroup()) {
    title = localizedString(kOpenRootTitleKey);
  } else if (typeIs(group, JVQuillaCirrioWebGalleryProjectTypeIdentifier) ||
             typeIs(group, JVQuillaFacebookProjectTypeIdentifier) ||
             typeIs(group, JVQuillaFlickrProjectTypeIdentifier)) {
    return menu;
  } else {
    title = localizedString(kOpenTitleKey);
  }
  // The group is stored bare, not in an array; contextMenuOpen tells a group's item from a photo's
  // by that.
  addItem(*menu, title, "contextMenuOpen", Value(group), Ref<platform::Object>(this));
  return menu;
}

Ref<Menu> JVQuillanPlugin::contextMenuForMediaObjectInMediaGroup(const Ref<JVMediaObject>& object,
                                                                 const Ref<JVMediaGroup>& group) {
  if (!object) return nullptr;
  auto menu = platform::makeRef<Menu>("Object Context Menu");
  menu->setAutoenablesItems(false);
  // The photo comes first and the group, if known, second; contextMenuOpen reads them back by
  // these positions.
  Value represented = group ? Value::array({Value(object), Value(group)}) : Value::array({Value(object)});
  addItem(*menu, localizedString(kOpenTitleKey), "contextMenuOpen", represented, Ref<platform::Object>(this));
  std::optional<std::string> albumXmlPath = dBasePath();
  if (!albumXmlPath) return menu;
  std::optional<std::string> path = object->aliasResolvedPath();
  // Revealing is offered only for a photo whose resolved file lies outside the library folder.
  // Without a library path or a file path that can't be told, and the menu keeps just the open
  // item.
  if (!path || pathIsInsideFolder(*path, libraryPathForAlbumXmlPath(*albumXmlPath))) return menu;
  addItem(*menu, localizedString(kRevealTitleKey), "contextMenuReveal", Value(object), Ref<platform::Object>(this));
  return menu;
}

void JVQuillanPlugin::contextMenuOpen(const Ref<MenuItem>& item) {
  if (!item) return;
  const Value& represented = item->representedObject();
  Ref<JVMediaGroup> group;
  Ref<JVMediaObject> object;
  // An array is a photo with an optional group, anything else must be a group. If the photo or the
  // lone group can't be read back, nothing happens.
  if (const platform::ValueArray* pair = represented.arrayIf()) {
    object = pair->empty() ? nullptr : (*pair)[0].objectAs<JVMediaObject>();
    if (!object) return;
    if (pair->size() > 1) group = (*pair)[1].objectAs<JVMediaGroup>();
  } else {
    group = represented.objectAs<JVMediaGroup>();
    if (!group) return;
  }
  Ref<JVMediaGroup> root = rootMediaGroup();
  // The root is replaced by its second child, since it stands for the whole library. With fewer
  // than two children it stays, and its own identifier is tried below.
  if (group && group == root) {
    Groups children = root->childGroups();
    if (children.size() > 1) group = children[1];
  }

  std::string script = std::string(kScriptStart) + kWindowPrelude + " activate \n";
  if (object) {
    // Each id is checked before the notification and the script run, so a photo or group without a
    // usable id leaves the application untouched.
    std::optional<double> photoID = scriptIDForModelIdValue(object->attributeForKey("modelId"));
    if (!photoID) {
      JVLog("contextMenuOpen: the photo has no usable model id; nothing is opened", 2, this);
      return;
    }
    // Without a group, or with a virtual one, the photo is selected in the photo library album.
    // Otherwise, for album 12 and photo 34, the lines are "select album id 12" and "select photo
    // id 34".
    if (!group || isVirtualMediaGroupType(group->typeIdentifier())) {
      script += " select photo library album\n";
    } else {
      std::optional<std::string> album = orvaneScriptIdentifierForMediaGroup(group);
      if (!album) {
        JVLog("contextMenuOpen: the group has no usable model id; nothing is opened", 2, this);
        return;
      }
      script += " select album id " + *album + "\n";
    }
    script += "select photo id " + scriptIDText(*photoID);
  } else {
    std::optional<std::string> album = orvaneScriptIdentifierForMediaGroup(group);
    if (!album) {
      JVLog("contextMenuOpen: the group has no usable model id; nothing is opened", 2, this);
      return;
    }
    script += " select album id " + *album;
  }
  script += kScriptEnd;
  // Posted once the script is complete but before it runs, so observers hear of it before the
  // application comes to the front.
  platform::NotificationCenter::defaultCenter().postNotificationName(kWillOpenOrRevealNotification,
                                                                     Ref<platform::Object>(this));
  JVMediaBrowserUtilities::executeOrvaneScript(script);
}

void JVQuillanPlugin::contextMenuReveal(const Ref<MenuItem>& item) {
  if (!item) return;
  // The reveal item holds the photo itself, not the array used by the open item.
  Ref<JVMediaObject> object = item->representedObject().objectAs<JVMediaObject>();
  if (!object) return;
  std::optional<std::string> path = object->aliasResolvedPath();
  if (!path || path->empty()) return;
  platform::NotificationCenter::defaultCenter().postNotificationName(kWillOpenOrRevealNotification,
                                                                     Ref<platform::Object>(this));
  platform::Workspace::selectFileInFileViewerRootedAtPath(*path, "");
}

std::optional<std::string> JVQuillanPlugin::orvaneScriptIdentifierForMediaGroup(const Ref<JVMediaGroup>& group) const {
  if (!group) return std::nullopt;
  // The built-in albums are named by an expression that the application works out when the script
  // runs. They are tested first, so their modelId attribute is not consulted; other groups need a
  // usable one.
  if (typeIs(group, JVQuillaFacesAlbumTypeIdentifier)) return "(id of faces album)";
  if (isPlaceType(group->typeIdentifier())) return "(id of places album)";
  if (typeIs(group, JVQuillaMonthAlbumTypeIdentifier)) return "(id of last months album)";
  if (typeIs(group, JVQuillaEventsFolderTypeIdentifier)) return "(id of events album)";
  std::optional<double> scriptID = scriptIDForModelIdValue(group->attributeForKey("modelId"));
  if (!scriptID) return std::nullopt;
  return scriptIDText(*scriptID);
}

bool JVQuillanPlugin::isVirtualMediaGroupType(const std::optional<std::string>& typeIdentifier) {
  // A missing type is not virtual, so contextMenuOpen goes on to look for the group's own album
  // id.
  if (!typeIdentifier) return false;
  for (const char* type : {JVQuillaFacesAlbumTypeIdentifier, JVQuillaCirrioWebGalleryProjectTypeIdentifier,
                           JVQuillaFacebookProjectTypeIdentifier, JVQuillaFlickrProjectTypeIdentifier}) {
    if (*typeIdentifier == type) return true;
  }
  return isPlaceType(typeIdentifier);
}

std::optional<double> JVQuillanPlugin::scriptIDForModelIdValue(const Value& modelId) {
  // A bool is refused, so that true is not taken for id 1.
  if (!modelId.isNumber() || modelId.isBool()) return std::nullopt;
  double id = modelId.doubleValue();
  // Must come before the cast, which is undefined for values outside int64_t. At the limit
  // 9007199254740992 an id still passes; one more would already have been rounded to it in a
  // double. The cast drops a fraction: 12.7 becomes 12.
  if (!std::isfinite(id) || std::fabs(id) > kLargestExactId) return std::nullopt;
  return orvaneScriptIDForXMLID(static_cast<int64_t>(id));
}

std::optional<std::string> JVQuillanPlugin::rootMediaGroupTitle() { return localizedString(kApplicationNameKey); }

Ref<JVImage> JVQuillanPlugin::displayImage() {
  platform::consoleLog(
      "Call to deprecated method JVQuillaPlugin::displayImage. Please update your code to use "
      "JVQuillaPlugin:rootMediaGroupIcon:");
  return rootMediaGroupIcon();
}

std::optional<std::string> JVQuillanPlugin::displayName() {
  platform::consoleLog(
      "Call to deprecated method JVQuillaPlugin::displayName. Please update your code to use "
      "JVQuillaPlugin:rootMediaGroupTitle:");
  return rootMediaGroupTitle();
}

bool JVQuillanPlugin::pathIsInsideFolder(const std::string& path, const std::string& folder) {
  // The view points into `folder`, so trimming the slashes copies nothing.
  std::string_view base = folder;
  while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
  if (base.empty()) return false;
  if (path.compare(0, base.size(), base) != 0) return false;
  // The prefix must end at a path boundary. With folder "/a/lib/" the base is "/a/lib": "/a/lib/x"
  // is inside, "/a/lib2/x" is not, as "2" follows the base. The folder itself counts as inside.
  // "/" is a case of its own because the base already ends in the slash.
  return path.size() == base.size() || base == "/" || path[base.size()] == '/';
}
