/*
 * Runs a menu item's action by name on its target, and adds and finds items in insertion order.
 */
#include "platform/Menu.h"

#include "platform/Class.h"

namespace platform {

bool MenuItem::sendAction() {
  if (!target_) return false;
  Ref<Object> target = target_;   // kept while the action runs, whatever it changes
  Value self{Ref<Object>(this)};  // the caller holds a Ref to this item
  bool found = false;
  // The method's own result is dropped; only whether it was found is reported.
  performMethod(*target, action_, std::span<const Value>(&self, 1), &found);
  return found;
}

Ref<MenuItem> Menu::itemWithAction(const std::string& action) const {
  // No null check is needed, since addItem drops null items.
  for (const Ref<MenuItem>& item : items_)
    if (item->action() == action) return item;
  return nullptr;
}

void Menu::addItem(Ref<MenuItem> item) {
  if (item) items_.push_back(std::move(item));
}

Ref<MenuItem> Menu::addItemWithTitleActionKeyEquivalent(std::string title, std::string action,
                                                        std::string keyEquivalent) {
  auto item = makeRef<MenuItem>(std::move(title), std::move(action), std::move(keyEquivalent));
  // Copies the Ref, so menu and caller share one item.
  items_.push_back(item);
  return item;
}

}  // namespace platform
