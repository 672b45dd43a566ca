/*
 * Lays out a caption over a value beside an optional image, and turns a press of the left button
 * into a signal. The setters store what they are given and ask for a repaint; those that can
 * change the preferred height also call updateGeometry, so that the layout asks sizeHint again.
 */
#include "ui/controls/push_ctrl.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/controls/control_image.h"
#include "ui/framework/screen_metrics.h"

namespace talvo::ui {

TPushCtrl::TPushCtrl(int id, const QString& caption, QWidget* parent)
    : QWidget(parent), id_(id), caption_(caption.left(128)), caption_font_(SystemFont(11, true)),
      value_font_(SystemFont(11)) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The value has no part in sizeHint, so a repaint is enough here.
void TPushCtrl::SetValue(const QString& value) {
  value_ = value.left(31);
  update();
}

void TPushCtrl::SetImage(const QPixmap& image) {
  image_ = WithMagentaTransparent(image);
  updateGeometry();
  update();
}

void TPushCtrl::SetFont(const QFont& font, bool value_font) {
  (value_font ? value_font_ : caption_font_) = font;
  updateGeometry();
  update();
}

void TPushCtrl::SetBackgroundColor(const QColor& color) {
  background_ = color;
  update();
}

QSize TPushCtrl::sizeHint() const {
  const int text = QFontMetrics(caption_font_).height() + QFontMetrics(value_font_).height() + Px(4);
  // The taller of the text block and the image decides the height. The width is a fixed hint,
  // since the horizontal policy lets the layout widen the control.
  return QSize(Px(120), std::max(text, image_.height() + Px(4)));
}

void TPushCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (background_) p.fillRect(rect(), *background_);
  int x = Px(2);
  if (!image_.isNull()) {
    p.drawPixmap(x, (height() - image_.height()) / 2, image_);
    x += image_.width() + Px(4);
  }
  const QFontMetrics caption_metrics(caption_font_), value_metrics(value_font_);
  const int text_height = caption_metrics.height() + value_metrics.height();
  // With a height of 40 and two lines of 14 the text starts at (40 - 28) / 2 = 6. Lines taller
  // than the control start at 0, so the caption stays in view.
  const int top = std::max(0, (height() - text_height) / 2);
  // A wide image can leave less than nothing for the text; the width then stays at 0.
  const int width = std::max(0, this->width() - x - Px(2));
  p.setPen(palette().color(QPalette::WindowText));
  p.setFont(caption_font_);
  p.drawText(QRect(x, top, width, caption_metrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             caption_metrics.elidedText(caption_, Qt::ElideRight, width));
  p.setFont(value_font_);
  p.drawText(QRect(x, top + caption_metrics.height(), width, value_metrics.height()),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             value_metrics.elidedText(value_, Qt::ElideRight, width));
}

void TPushCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    emit command(id_);
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

}  // namespace talvo::ui
