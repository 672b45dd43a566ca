/*
 * Describes soft-key menus as plain data and turns them into Qt menus. MenuCommand and the bar
 * helpers put entries together; BuildMenu walks a list of entries, adds an action for a command
 * and calls itself for a popup. The command identifier travels as the action's data, which is how
 * FindMenuAction gets from an identifier back to its action. FindSubmenu goes by the label
 * instead, since a popup is given no identifier.
 */
#include "ui/framework/menu_spec.h"

#include <QAction>
#include <QMenu>

#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"

namespace talvo::ui {

MenuEntry MenuEntry::Command(uint32_t id, const QString& text) {
  MenuEntry e;
  e.kind = Kind::kCommand;
  e.id = id;
  e.text = text;
  return e;
}

MenuEntry MenuEntry::Separator() {
  MenuEntry e;
  e.kind = Kind::kSeparator;
  return e;
}

MenuEntry MenuEntry::Popup(const QString& text, std::vector<MenuEntry> items) {
  MenuEntry e;
  e.kind = Kind::kPopup;
  e.text = text;
  e.items = std::move(items);
  return e;
}

// Menu 200 with id 32814 is looked up as "menu.200.32814"; if no resource has that key, the key
// itself becomes the label.
MenuEntry MenuCommand(int menu, uint32_t id) { return MenuEntry::Command(id, Res().Menu(menu, static_cast<int>(id))); }

MenuBarSpec OneKeyBar(uint32_t id, const QString& text) {
  MenuBarSpec bar;
  // The right entry stays kNone, which empty() reports as an unused key.
  bar.left = MenuEntry::Command(id, text);
  return bar;
}

MenuBarSpec TwoKeyBar(uint32_t left_id, const QString& left, uint32_t right_id, const QString& right) {
  MenuBarSpec bar;
  bar.left = MenuEntry::Command(left_id, left);
  bar.right = MenuEntry::Command(right_id, right);
  return bar;
}

// An arg call replaces the lowest-numbered marker left, wherever it stands in the sheet, so the
// calls must keep the order of %1 to %7.
void StyleMenu(QMenu* menu) {
  menu->setFont(SystemFont(11));
  // Narrow items, as the device's menus have: the screen has room for a menu and its
  // submenu side by side only when they keep their margins small.
  menu->setStyleSheet(QStringLiteral("QMenu { background: white; border: 1px solid #606060; padding: %1px 0px; }"
                                     "QMenu::item { padding: %2px %3px %2px %4px; color: black; }"
                                     "QMenu::item:selected { background: #2E62C0; color: white; }"
                                     "QMenu::item:disabled { color: #A0A0A0; }"
                                     "QMenu::separator { height: 1px; background: #C0C0C0; margin: %1px %5px; }"
                                     "QMenu::indicator { width: %6px; height: %6px; left: %7px; }")
                          .arg(Px(2))
                          .arg(Px(3))
                          .arg(Px(12))
                          .arg(Px(18))
                          .arg(Px(4))
                          .arg(Px(9))
                          .arg(Px(4)));
}

void BuildMenu(QMenu* menu, const std::vector<MenuEntry>& items) {
  // Submenus get the same style through the recursion below. Entries are appended, so a menu that
  // already has some keeps them.
  StyleMenu(menu);
  for (const MenuEntry& item : items) {
    switch (item.kind) {
      case MenuEntry::Kind::kCommand: {
        QAction* action = menu->addAction(item.text);
        action->setData(item.id);
        break;
      }
      case MenuEntry::Kind::kSeparator:
        menu->addSeparator();
        break;
      case MenuEntry::Kind::kPopup: {
        QMenu* sub = menu->addMenu(item.text);
        BuildMenu(sub, item.items);
        break;
      }
      case MenuEntry::Kind::kNone:
        break;
    }
  }
}

QAction* FindMenuAction(QMenu* menu, uint32_t id) {
  if (menu == nullptr) return nullptr;
  for (QAction* action : menu->actions()) {
    // A popup's own action is never the match, only what lies inside it; the search goes depth
    // first and the first match wins. The isValid test matters for id 0, because absent data also
    // converts to 0.
    if (action->menu() != nullptr) {
      if (QAction* inner = FindMenuAction(action->menu(), id)) return inner;
    } else if (!action->isSeparator() && action->data().isValid() && action->data().toUInt() == id) {
      return action;
    }
  }
  return nullptr;
}

QMenu* FindSubmenu(QMenu* menu, const QString& text) {
  if (menu == nullptr) return nullptr;
  // Looks at the menu's own entries without going deeper, and the label must match exactly.
  for (QAction* action : menu->actions()) {
    if (action->menu() != nullptr && action->text() == text) return action->menu();
  }
  return nullptr;
}

}  // namespace talvo::ui
