#include "ui/framework/menu_placement.h"

#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace talvo::ui {

namespace {

// Along one axis: after the tap, else before it, else as far in as the screen allows,
// keeping the start on the screen when the menu is longer than the screen.
int Place(int at, int length, int first, int end) {
  if (at + length <= end) return std::max(at, first);
  if (at - length >= first) return at - length;
  return std::max(first, end - length);
}

}  // namespace

QPoint MenuPosition(const QRect& screen, const QPoint& at, const QSize& size) {
  return {Place(at.x(), size.width(), screen.left(), screen.right() + 1),
          Place(at.y(), size.height(), screen.top(), screen.bottom() + 1)};
}

QAction* ExecMenuOnScreen(QMenu* menu, const QWidget* surface, const QPoint& at) {
  const QWidget* top = surface->window();
  const QRect screen(top->mapToGlobal(QPoint(0, 0)), top->size());
  menu->ensurePolished();
  return menu->exec(MenuPosition(screen, surface->mapToGlobal(at), menu->sizeHint()));
}

}  // namespace talvo::ui
