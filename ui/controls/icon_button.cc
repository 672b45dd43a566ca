/*
 * Draws a button with an optional image above one line of text and handles its focus and keys. For
 * each paint, CurrentLook chooses the look, Face supplies the matching background from a cache
 * with one pixmap per look, and paintEvent puts the image and the shortened text on top. State
 * changes merely request a repaint, while a resize also empties the cache. Focus changes are
 * reported by signal if notify_ is set.
 */
#include "ui/controls/icon_button.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include "ui/controls/control_image.h"
#include "ui/framework/screen_metrics.h"

namespace talvo::ui {
namespace {

// COLORREF values (0x00BBGGRR) as the look defines them.
QColor Ref(uint32_t colorref) {
  // Red is in the lowest byte: 0xB39C3F becomes red 0x3F, green 0x9C, blue 0xB3.
  return QColor(static_cast<int>(colorref & 0xFF), static_cast<int>((colorref >> 8) & 0xFF),
                static_cast<int>((colorref >> 16) & 0xFF));
}

// Two outlines, one inside the other, and the fill of the upper and lower half. Face indexes the
// table below by the value of Look, so the rows must stay in the order of that enum.
struct Palette {
  uint32_t outer, inner, top, bottom;
};

// Normal: grey face; focused: light blue face with the blue frame; pressed: the yellow
// face with its darker frame.
constexpr Palette kLooks[3] = {
    {0x999999, 0xFFFFFF, 0xF0F0F0, 0xEBEBEB},
    {0xB39C3F, 0xFFFFFF, 0xFAF6E6, 0xF2EAC8},
    {0xCDBA4D, 0xD0D0D0, 0xFFE25D, 0xF1D75B},
};

constexpr int kMaxText = 127;

}  // namespace

TIconBtnCtrl::TIconBtnCtrl(int id, const QString& text, QWidget* parent)
    : QAbstractButton(parent), id_(id) {
  setText(text.left(kMaxText));
  setFocusPolicy(Qt::StrongFocus);
  // The face has transparent rounded corners, so Qt must still paint the background behind the
  // button.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TIconBtnCtrl::SetImage(const QPixmap& image) {
  image_ = WithMagentaTransparent(image);
  update();
}

void TIconBtnCtrl::SetPressed(bool pressed) {
  pressed_ = pressed;
  update();
}

QSize TIconBtnCtrl::sizeHint() const {
  const QFontMetrics m(font());
  int h = m.height() + Px(10);
  if (!image_.isNull()) h += image_.height() + Px(4);
  return QSize(std::max(Px(60), m.horizontalAdvance(text()) + Px(12)), h);
}

// Drops whole words from the end until the rest fits with the dots: "Back up all files" is tried
// as "Back up all...", "Back up..." and "Back...". If none of these fits, or the text is a single
// word, the original text is cut by characters.
QString TIconBtnCtrl::FitText(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  const QString ellipsis = QStringLiteral("...");
  QStringList words = text.split(' ', Qt::SkipEmptyParts);
  while (words.size() > 1) {
    words.removeLast();
    const QString candidate = words.join(' ') + ellipsis;
    if (metrics.horizontalAdvance(candidate) <= width) return candidate;
  }
  return metrics.elidedText(text, Qt::ElideRight, width);
}

TIconBtnCtrl::Look TIconBtnCtrl::CurrentLook() const {
  // Pressed is tested first because a button being clicked usually has the focus too. pressed_
  // keeps this look until SetPressed(false), whereas isDown follows the actual press.
  if (pressed_ || isDown()) return Look::kPressed;
  if (hasFocus()) return Look::kFocused;
  return Look::kNormal;
}

const QPixmap& TIconBtnCtrl::Face(Look look) {
  QPixmap& face = faces_[static_cast<int>(look)];
  // Renders only at the first use of a look or after a change of size. The returned reference
  // points into the cache.
  if (!face.isNull() && face.size() == size()) return face;
  face = QPixmap(size());
  face.fill(Qt::transparent);
  const Palette& pal = kLooks[static_cast<int>(look)];
  QPainter p(&face);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal radius = Px(4);
  // The half-pixel inset puts the one-pixel pen on pixel centres; otherwise antialiasing would
  // smear the line over two pixels.
  const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QLinearGradient fill(0, 0, 0, height());
  fill.setColorAt(0.0, Ref(pal.top));
  fill.setColorAt(0.5, Ref(pal.top));
  // The stops at 0.5 and 0.51 make a nearly hard edge between the halves: at a height of 100 the
  // change takes one pixel.
  fill.setColorAt(0.51, Ref(pal.bottom));
  fill.setColorAt(1.0, Ref(pal.bottom));
  p.setPen(QPen(Ref(pal.outer), 1));
  p.setBrush(fill);
  p.drawRoundedRect(outer, radius, radius);
  p.setPen(QPen(Ref(pal.inner), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(outer.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
  return face;
}

void TIconBtnCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Look look = CurrentLook();
  p.drawPixmap(0, 0, Face(look));
  const bool enabled = isEnabled();
  const QFontMetrics metrics(font());
  const int margin = Px(3);
  const QRect face = rect().adjusted(margin, margin, -margin, -margin);
  QRect text_area = face;
  if (!image_.isNull()) {
    // The image is centred in the upper two thirds. With Px(n) equal to n, a height of 90, an
    // image 32 high and a font height of 15, upper is 60, y is 14 and the text starts at max(48,
    // 55) = 55.
    const int upper = height() * 2 / 3;
    const int y = std::max(Px(4), (upper - image_.height()) / 2);
    const int x = (width() - image_.width()) / 2;
    if (!enabled) p.setOpacity(0.4);
    p.drawPixmap(x, y, image_);
    // Only the image is dimmed; disabled text has its own grey and must not be faded as well.
    p.setOpacity(1.0);
    const int text_top = std::max(y + image_.height() + Px(2), upper - metrics.height() / 3);
    // At least one line of height is kept, even if a tall image leaves less room.
    text_area = QRect(face.left(), text_top, face.width(), std::max(metrics.height(), face.bottom() - text_top));
  }
  p.setFont(font());
  p.setPen(enabled ? QColor(0, 0, 0) : QColor(0x99, 0x99, 0x99));
  const int flags = Qt::AlignHCenter | (image_.isNull() ? Qt::AlignVCenter : Qt::AlignTop) | Qt::TextSingleLine;
  p.drawText(text_area, flags, FitText(text(), metrics, face.width()));
}

void TIconBtnCtrl::focusInEvent(QFocusEvent* event) {
  QAbstractButton::focusInEvent(event);
  update();
  if (notify_) emit focusNotification(id_, kButtonNotifySetFocus);
}

void TIconBtnCtrl::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  update();
  if (notify_) emit focusNotification(id_, kButtonNotifyKillFocus);
}

void TIconBtnCtrl::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Holding the key down clicks once; the repeats are still accepted, so the parent does not
      // get them.
      if (!event->isAutoRepeat()) click();
      event->accept();
      return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      // Handled by the parent, which moves the focus.
      event->ignore();
      return;
    default:
      QAbstractButton::keyPressEvent(event);
      if (!event->isAccepted()) event->ignore();
  }
}

void TIconBtnCtrl::resizeEvent(QResizeEvent* event) {
  // Frees the old pixmaps of all looks at once, including those that may not be painted again
  // soon.
  for (QPixmap& face : faces_) face = QPixmap();
  QAbstractButton::resizeEvent(event);
}

void TIconBtnCtrl::changeEvent(QEvent* event) {
  // The cached faces depend on neither the font nor the enabled state, so a repaint is enough and
  // the cache stays.
  if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) update();
  QAbstractButton::changeEvent(event);
}

}  // namespace talvo::ui
