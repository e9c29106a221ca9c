#pragma once
// Menu and MenuItem: a context menu as a plug-in hands it to the host, the platform's menus
// in our form (nothing is drawn).
//
// An item has a title, a key equivalent, an action, a target and a represented object. The
// action is the name of a method the target's class declares in the class registry (code
// form, e.g. "contextMenuOpen"), taking the item as its one argument; sendAction() calls it.
// The item keeps its target and represented object alive for as long as it lives.
//
//   Ref<Menu> menu = makeRef<Menu>("Group Context Menu");
//   menu->setAutoenablesItems(false);
//   Ref<MenuItem> item = menu->addItemWithTitleActionKeyEquivalent("Open", "contextMenuOpen", "");
//   item->setTarget(plugin);
//   item->setRepresentedObject(Value(group));
//   item->sendAction();   // calls plugin's "contextMenuOpen" with the item
//
// Thread safety: a menu is built on one thread and then handed over; once handed over it is
// only read (sendAction may run on any thread).

#include <optional>
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace platform {

class QPLAT_API MenuItem : public Object {
 public:
  MenuItem(std::string title, std::string action, std::string keyEquivalent)
      : title_(std::move(title)), action_(std::move(action)), keyEquivalent_(std::move(keyEquivalent)) {}

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const std::string& action() const { return action_; }
  void setAction(std::string action) { action_ = std::move(action); }
  const std::string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(std::string keyEquivalent) { keyEquivalent_ = std::move(keyEquivalent); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }

  const Ref<Object>& target() const { return target_; }
  void setTarget(Ref<Object> target) { target_ = std::move(target); }
  const Value& representedObject() const { return representedObject_; }
  void setRepresentedObject(Value object) { representedObject_ = std::move(object); }

  // Calls the action on the target with this item as the argument. NO when there is no
  // target, or its class declares no one-argument method of that name.
  bool sendAction();

 private:
  std::string title_;
  std::string action_;
  std::string keyEquivalent_;
  bool enabled_ = true;
  Ref<Object> target_;
  Value representedObject_;
};

class QPLAT_API Menu : public Object {
 public:
  explicit Menu(std::string title) : title_(std::move(title)) {}

  const std::string& title() const { return title_; }
  // Whether the host enables items by asking their targets (YES at first).
  bool autoenablesItems() const { return autoenables_; }
  void setAutoenablesItems(bool autoenables) { autoenables_ = autoenables; }

  const std::vector<Ref<MenuItem>>& items() const { return items_; }
  size_t numberOfItems() const { return items_.size(); }
  // The item at `index`, or nil when out of range.
  Ref<MenuItem> itemAtIndex(size_t index) const { return index < items_.size() ? items_[index] : nullptr; }
  // The first item with that action, or nil.
  Ref<MenuItem> itemWithAction(const std::string& action) const;

  void addItem(Ref<MenuItem> item);
  // Adds and answers a new item.
  Ref<MenuItem> addItemWithTitleActionKeyEquivalent(std::string title, std::string action, std::string keyEquivalent);

 private:
  std::string title_;
  bool autoenables_ = true;
  std::vector<Ref<MenuItem>> items_;
};

}  // namespace platform
