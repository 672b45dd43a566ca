/*
 * Swaps the application-wide font and palette for the program's own and later puts the earlier
 * ones back. g_previous is both the saved look and the mark of being registered, so repeating
 * either call does nothing.
 */
#include "ui/framework/custom_controls.h"

#include <QApplication>
#include <QPalette>

#include <memory>

#include "ui/framework/screen_metrics.h"

namespace talvo::ui {
namespace {

struct Shared {
  QFont font;
  QPalette palette;
};

std::unique_ptr<Shared> g_previous;

}  // namespace

void RegisterCustomControls() {
  if (g_previous) return;
  // Saved before the first setter, after which the application would report the new look.
  g_previous = std::make_unique<Shared>(Shared{QApplication::font(), QApplication::palette()});
  QApplication::setFont(SystemFont(11));
  // Roles not set below keep their current colours.
  QPalette pal = QApplication::palette();
  pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xFF));
  pal.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xFF));
  pal.setColor(QPalette::Button, QColor(0xF0, 0xF0, 0xF0));
  pal.setColor(QPalette::WindowText, QColor(0, 0, 0));
  pal.setColor(QPalette::Highlight, QColor(0x2E, 0x62, 0xC0));
  QApplication::setPalette(pal);
}

void UnregisterCustomControls() {
  if (!g_previous) return;
  QApplication::setFont(g_previous->font);
  QApplication::setPalette(g_previous->palette);
  g_previous.reset();
}

bool CustomControlsRegistered() { return g_previous != nullptr; }

}  // namespace talvo::ui
