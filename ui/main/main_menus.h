#pragma once
// The main window's menu bars: 200 in basic mode, 207 in advanced mode.
//
// Threading: the window thread.

#include <QString>

#include "ui/framework/menu_spec.h"

namespace talvo::ui {

MenuBarSpec BasicMenuBar();
MenuBarSpec AdvancedMenuBar();

// The name of the window a command opens, as its menu item reads in the menu bar of the
// current mode (for the commands whose window the program does not have yet).
QString PendingWindowName(uint32_t command);

}  // namespace talvo::ui
