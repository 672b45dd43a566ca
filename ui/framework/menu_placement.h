#pragma once
// Where a tap-and-hold menu opens so that all of it lies on the device screen: at the
// tapped point, to the left of it where the menu would reach past the right edge, above
// it where it would reach past the bottom, and pushed in from the screen's far edge where
// neither way fits.
//
// Threading: the window thread.

#include <QPoint>
#include <QRect>
#include <QSize>

class QAction;
class QMenu;
class QWidget;

namespace talvo::ui {

// The top left corner for a menu of `size` tapped at `at`, all in the same coordinates.
QPoint MenuPosition(const QRect& screen, const QPoint& at, const QSize& size);

// Runs `menu` modally as tapped at `at` on `surface` (in its coordinates), inside the
// device screen that `surface` is on. Returns the chosen action or null.
QAction* ExecMenuOnScreen(QMenu* menu, const QWidget* surface, const QPoint& at);

}  // namespace talvo::ui
