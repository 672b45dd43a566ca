#pragma once
// The main window's menu bars: 200 in basic mode, 207 in advanced mode.
//
// Threading: the window thread.

#include <QString>

#include "ui/framework/menu_spec.h"

namespace talvo::ui {

MenuBarSpec BasicMenuBar();
MenuBarSpec AdvancedMenuBar();


}  // namespace talvo::ui
