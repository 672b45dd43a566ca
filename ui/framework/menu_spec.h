#pragma once
// Menu bars of the device's shell: two soft keys at the bottom of the screen, each either
// a command or a menu that opens upwards. A menu bar is described as data (labels from
// the resources) and built into Qt menus by the soft-key bar; every action carries its
// command identifier as data.
//
// Threading: the window thread.

#include <QString>

#include <cstdint>
#include <vector>

class QAction;
class QMenu;

namespace talvo::ui {

struct MenuEntry {
  enum class Kind { kNone, kCommand, kSeparator, kPopup };
  Kind kind = Kind::kNone;
  uint32_t id = 0;
  QString text;
  std::vector<MenuEntry> items;  // of a popup

  static MenuEntry Command(uint32_t id, const QString& text);
  static MenuEntry Separator();
  static MenuEntry Popup(const QString& text, std::vector<MenuEntry> items);
  bool empty() const { return kind == Kind::kNone; }
};

struct MenuBarSpec {
  int id = 0;  // the menu-bar resource it stands for, 0 for none
  MenuEntry left;
  MenuEntry right;
};

// A command labelled from the resources ("menu.<menu>.<id>").
MenuEntry MenuCommand(int menu, uint32_t id);
// The shell's usual bars: one command key, or "Ok" / "Cancel" and the like.
MenuBarSpec OneKeyBar(uint32_t id, const QString& text);
MenuBarSpec TwoKeyBar(uint32_t left_id, const QString& left, uint32_t right_id, const QString& right);

// The look of the device's menus (font, margins, colours).
void StyleMenu(QMenu* menu);
// Fills `menu` with the entries.
void BuildMenu(QMenu* menu, const std::vector<MenuEntry>& items);
// The action of `id` in `menu` or its submenus, or null.
QAction* FindMenuAction(QMenu* menu, uint32_t id);
// The submenu of `menu` labelled `text`, or null.
QMenu* FindSubmenu(QMenu* menu, const QString& text);

}  // namespace talvo::ui
