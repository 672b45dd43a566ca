/*
 * Keeps a position within a range and paints it as a gradient bar. SetPos moves the position, also
 * for StepIt, and requests a repaint through Redraw, which counts the requests. paintEvent later
 * turns FilledFraction into a width in pixels.
 */
#include "ui/controls/gradient_progress.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

#include "ui/framework/screen_metrics.h"

namespace talvo::ui {

GradientProgressCtrl::GradientProgressCtrl(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize GradientProgressCtrl::sizeHint() const { return QSize(Px(100), Px(14)); }

int GradientProgressCtrl::SetPos(int value, bool add) {
  const int previous = position_;
  // Added in 64 bits, since a position of 100 plus a value near the int maximum would overflow
  // before the clamp.
  const long long wanted = add ? static_cast<long long>(position_) + value : value;
  // std::clamp needs low <= high, so a reversed range such as (100, 0) is put in order first.
  const int low = std::min(range_.minimum, range_.maximum), high = std::max(range_.minimum, range_.maximum);
  position_ = static_cast<int>(std::clamp<long long>(wanted, low, high));
  if (position_ != previous) Redraw();
  return previous;
}

int GradientProgressCtrl::StepIt() {
  if (position_ >= range_.maximum) return position_;
  return SetPos(1, true);
}

void GradientProgressCtrl::SetRange(int minimum, int maximum) {
  range_ = Range{minimum, maximum};
  position_ = 0;
  Redraw();
}

int GradientProgressCtrl::GetRange(bool minimum, Range* both) const {
  if (both != nullptr) *both = range_;
  return minimum ? range_.minimum : range_.maximum;
}

double GradientProgressCtrl::FilledFraction() const {
  const long long span = static_cast<long long>(range_.maximum) - range_.minimum;
  // An empty or reversed range shows an empty bar, which also avoids dividing by zero.
  if (span <= 0) return 0;
  return std::clamp(static_cast<double>(position_ - range_.minimum) / static_cast<double>(span), 0.0, 1.0);
}

void GradientProgressCtrl::Redraw() {
  ++redraw_requests_;
  update();
}

void GradientProgressCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect outer = rect();
  p.setPen(QColor(0x99, 0x99, 0x99));
  p.setBrush(QColor(0xFA, 0xFA, 0xFA));
  p.drawRect(outer.adjusted(0, 0, -1, -1));
  const QRect inner = outer.adjusted(1, 1, -1, -1);
  // Adding 0.5 rounds to the nearest pixel: a control 100 wide has 98 inside the frame, so a
  // quarter gives 24.5 + 0.5 = 25.
  const int filled = static_cast<int>(inner.width() * FilledFraction() + 0.5);
  if (filled <= 0) return;
  QLinearGradient face(0, inner.top(), 0, inner.bottom());
  face.setColorAt(0.0, QColor(0xB8, 0xF0, 0xFF));
  face.setColorAt(0.45, QColor(0x5D, 0xE2, 0xFF).darker(115));
  face.setColorAt(1.0, QColor(0x3F, 0x9C, 0xB3));
  p.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()), face);
}

}  // namespace talvo::ui
