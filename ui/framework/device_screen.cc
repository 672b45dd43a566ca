#include "ui/framework/device_screen.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "platform/device.h"
#include "ui/framework/input_panel.h"
#include "ui/framework/screen_metrics.h"
#include "engine/user_time_format.h"

namespace talvo::ui {

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent) { setFixedHeight(NavigationBarHeight()); }

void NavigationBar::SetTitle(const QString& title) {
  title_ = title;
  update();
}

void NavigationBar::SetDoneButton(bool shown) {
  done_ = shown;
  update();
}

// Painting and the tap test share this rectangle, so the button reacts exactly where it is drawn.
// If Px(n) were n, a bar 240 wide would have it from 210 to 238.
QRect NavigationBar::DoneRect() const { return QRect(width() - Px(30), Px(2), Px(28), height() - Px(4)); }

QString NavigationBar::TimeText() const {
  if (done_) return {};
  platform::Device* device = platform::CurrentDevice();
  return device != nullptr ? QString::fromStdU16String(UserShortTime(device->clock().LocalNow())) : QString();
}

QRect NavigationBar::TitleRect() const {
  int right = width() - Px(4);
  if (done_) {
    right = DoneRect().left() - Px(4);
  } else if (const QString time = TimeText(); !time.isEmpty()) {
    right -= QFontMetrics(SystemFont(10)).horizontalAdvance(time) + Px(6);
  }
  return QRect(Px(6), 0, std::max(0, right - Px(6)), height());
}

void NavigationBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient fill(0, 0, 0, height());
  fill.setColorAt(0, QColor(0x1F, 0x4B, 0x9C));
  fill.setColorAt(1, QColor(0x0A, 0x25, 0x5A));
  p.fillRect(rect(), fill);
  p.setRenderHint(QPainter::Antialiasing);
  if (done_) {
    const QRect ok = DoneRect();
    p.setPen(QColor(0xC8, 0xD6, 0xF0));
    p.setBrush(QColor(0x2E, 0x62, 0xC0));
    p.drawRoundedRect(QRectF(ok).adjusted(0.5, 0.5, -0.5, -0.5), Px(3), Px(3));
    p.setPen(Qt::white);
    p.setFont(SystemFont(10, true));
    p.drawText(ok, Qt::AlignCenter, QStringLiteral("ok"));
  } else if (const QString time = TimeText(); !time.isEmpty()) {
    p.setPen(Qt::white);
    p.setFont(SystemFont(10));
    const int w = QFontMetrics(p.font()).horizontalAdvance(time);
    const int right = width() - Px(4);
    p.drawText(QRect(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, time);
  }
  p.setPen(Qt::white);
  p.setFont(TitleFont());
  const QRect title = TitleRect();
  p.drawText(title, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
             QFontMetrics(p.font()).elidedText(title_, Qt::ElideRight, title.width()));
}

void NavigationBar::mouseReleaseEvent(QMouseEvent* event) {
  if (done_ && event->button() == Qt::LeftButton && DoneRect().contains(event->position().toPoint())) {
    emit donePressed();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

DeviceScreen::DeviceScreen(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  navigation_ = new NavigationBar(this);
  area_ = new QWidget(this);
  area_->setAutoFillBackground(true);
  auto* area_layout = new QVBoxLayout(area_);
  area_layout->setContentsMargins(0, 0, 0, 0);
  keyboard_ = new InputPanelKeyboard(this);
  soft_keys_ = new SoftKeyBar(this);
  layout->addWidget(navigation_);
  layout->addWidget(area_, 1);
  layout->addWidget(keyboard_);
  layout->addWidget(soft_keys_);
  keyboard_->setVisible(InputPanel::Instance().up());
  connect(&InputPanel::Instance(), &InputPanel::changed, this, &DeviceScreen::ShowPanel);
  setFixedSize(ScreenSize());
}

void DeviceScreen::SetContent(QWidget* content) {
  if (content_ == content) return;
  if (content_ != nullptr) {
    // The old content stays a hidden child of area_ and is deleted with the screen unless the
    // caller gives it another parent. It must still exist when it is replaced.
    area_->layout()->removeWidget(content_);
    content_->hide();
  }
  content_ = content;
  if (content_ != nullptr) {
    // Setting a parent hides a widget, so show has to come after it.
    content_->setParent(area_);
    area_->layout()->addWidget(content_);
    content_->show();
  }
}

int DeviceScreen::VisibleHeight() const { return area_->height(); }

void DeviceScreen::ShowPanel(bool up) { keyboard_->setVisible(up); }

}  // namespace talvo::ui
