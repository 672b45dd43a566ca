/*
 * Holds the screen size, 240x320 until set, and derives the scale from it. Page windows and
 * message boxes take their size from it when they are built, so it should be set before them.
 */
#include "ui/framework/screen_metrics.h"

#include <QStringList>

#include "platform/device.h"

namespace talvo::ui {
namespace {

QSize g_screen(240, 320);

}  // namespace

QSize ParseScreenSize(const QString& text) {
  const QStringList parts = text.trimmed().toLower().split('x');
  // " 480X640 " is accepted, as outer blanks and case are ignored; "240x" and "800x600" give an
  // invalid QSize, which counts as empty and makes ConfiguredScreenSize fall back to 240x320.
  if (parts.size() != 2) return {};
  bool ok_w = false, ok_h = false;
  const int w = parts[0].toInt(&ok_w), h = parts[1].toInt(&ok_h);
  const QSize size(w, h);
  if (!ok_w || !ok_h) return {};
  for (const QSize known : {QSize(240, 320), QSize(480, 640), QSize(320, 240), QSize(640, 480)}) {
    if (size == known) return size;
  }
  return {};
}

QSize ConfiguredScreenSize(const platform::Device& device) {
  const QSize size = ParseScreenSize(QString::fromStdString(device.config().GetString("device", "screen", "240x320")));
  return size.isEmpty() ? QSize(240, 320) : size;
}

void SetScreenSize(QSize size) { g_screen = size; }
QSize ScreenSize() { return g_screen; }
// One long side is enough: 640x480 gets scale 2, 320x240 stays at 1.
bool IsHighResolution() { return g_screen.width() >= 480 || g_screen.height() >= 480; }
int ScreenScale() { return IsHighResolution() ? 2 : 1; }

QFont SystemFont(int pixels, bool bold) {
  QFont font(QStringLiteral("DejaVu Sans"));
  // Pixels rather than points keep the text independent of the desktop's DPI.
  font.setPixelSize(Px(pixels));
  font.setBold(bold);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

}  // namespace talvo::ui
