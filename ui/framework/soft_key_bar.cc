/*
 * Draws the bottom bar and turns presses on its keys into command ids or opened menus. SetMenuBar
 * stores the spec and builds a QMenu for each popup side; PressKey later reads the same spec to
 * choose between sending a command and opening the menu. The owner hears menuAboutToShow before a
 * menu is measured, so it can fill or grey the items, and an event filter then moves the shown
 * menu inside the area of the bar's parent. Actions carry their command id as data.
 */
#include "ui/framework/soft_key_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "ui/framework/input_panel.h"
#include "ui/framework/screen_metrics.h"

namespace talvo::ui {
namespace {

QColor BarTop() { return QColor(0x4A, 0x5E, 0x80); }
QColor BarBottom() { return QColor(0x1E, 0x2A, 0x3F); }

// A soft key: white text on the bar, lighter while pressed.
class SoftKey : public QAbstractButton {
 public:
  SoftKey(Qt::Alignment align, QWidget* parent) : QAbstractButton(parent), align_(align) {
    // A press leaves the keyboard focus in the page's field, so typing can go on after the key is
    // used.
    setFocusPolicy(Qt::NoFocus);
    setFont(SystemFont(11, true));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (isDown() && !text().isEmpty()) p.fillRect(rect(), QColor(255, 255, 255, 50));
    p.setPen(isEnabled() ? Qt::white : QColor(0xA0, 0xA8, 0xB8));
    p.setFont(font());
    const QRect area = rect().adjusted(Px(6), 0, -Px(6), 0);
    p.drawText(area, static_cast<int>(align_ | Qt::AlignVCenter) | Qt::TextSingleLine,
               QFontMetrics(font()).elidedText(text(), Qt::ElideRight, area.width()));
  }

 private:
  Qt::Alignment align_;
};

// The input panel's button: a small keyboard.
class PanelButton : public QAbstractButton {
 public:
  explicit PanelButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(Px(30));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect key(width() / 2 - Px(9), height() / 2 - Px(6), Px(18), Px(12));
    p.setPen(QColor(0xE0, 0xE6, 0xF0));
    // The fill shows whether the panel is up, so the button must be repainted when that changes;
    // the bar's constructor connects InputPanel::changed for this.
    p.setBrush(InputPanel::Instance().up() ? QColor(0x7A, 0x90, 0xB8) : Qt::transparent);
    p.drawRect(key);
    for (int row = 0; row < 2; ++row) {
      for (int col = 0; col < 4; ++col) {
        // The last dot column lies at 3 + 3 * 4 = 15 low-resolution pixels, inside the key's width
        // of 18.
        p.drawPoint(key.left() + Px(3) + col * Px(4), key.top() + Px(3) + row * Px(3));
      }
    }
    p.drawLine(key.left() + Px(5), key.bottom() - Px(3), key.right() - Px(5), key.bottom() - Px(3));
  }
};

// Keeps the menus inside the device's screen: a submenu that does not fit to the right of
// its menu opens to its left, as the device's cascading menus do.
class MenuPlacer : public QObject {
 public:
  explicit MenuPlacer(QWidget* bar) : QObject(bar), bar_(bar) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter returns false on every path, so the menu still handles its own Show event.
    if (event->type() != QEvent::Show) return false;
    auto* menu = qobject_cast<QMenu*>(watched);
    if (menu == nullptr || bar_->window() == nullptr) return false;
    // The bar's parent stands for the device's screen; a bar without a parent uses its own area.
    const QWidget* screen = bar_->parentWidget() != nullptr ? bar_->parentWidget() : bar_;
    const QRect area(screen->mapToGlobal(QPoint(0, 0)), screen->size());
    QRect g = menu->geometry();
    const auto* parent_menu = qobject_cast<QMenu*>(menu->parentWidget());
    if (parent_menu != nullptr && parent_menu->isVisible() && g.right() > area.right()) {
      // The submenu overlaps its parent's left edge by 4 low-resolution pixels.
      g.moveLeft(parent_menu->geometry().left() - g.width() + Px(4));
    }
    // The right edge is corrected before the left, so a menu wider than the screen keeps its left
    // side visible. In the same way the top is corrected after the bottom.
    if (g.right() > area.right()) g.moveRight(area.right());
    if (g.left() < area.left()) g.moveLeft(area.left());
    const int bottom = area.bottom() - MenuBarHeight();
    if (g.bottom() > bottom) g.moveBottom(bottom);
    if (g.top() < area.top()) g.moveTop(area.top());
    // A narrow screen leaves no room beside the menu: the submenu then keeps clear of the
    // item that opened it, above it or else below it.
    if (parent_menu != nullptr && parent_menu->activeAction() != nullptr) {
      const QRect item(parent_menu->mapToGlobal(parent_menu->actionGeometry(parent_menu->activeAction()).topLeft()),
                       parent_menu->actionGeometry(parent_menu->activeAction()).size());
      if (g.intersects(item)) {
        // With the item's top at 100, a menu 80 high gets its bottom at 99 and its top at 20. If
        // neither side has room, the menu stays over the item.
        if (item.top() - g.height() >= area.top()) {
          g.moveBottom(item.top() - 1);
        } else if (item.bottom() + g.height() <= bottom) {
          g.moveTop(item.bottom() + 1);
        }
      }
    }
    // Qt places the menu once more after showing it; the move comes after that.
    const QPoint place = g.topLeft();
    // The menu is the context object, so the queued move is dropped if the menu is destroyed
    // before the event loop reaches it. The position is captured by value.
    QMetaObject::invokeMethod(menu, [menu, place] { if (menu->pos() != place) menu->move(place); },
                              Qt::QueuedConnection);
    return false;
  }

 private:
  QWidget* bar_;
};

void Paint(QWidget* w) {
  QPainter p(w);
  QLinearGradient fill(0, 0, 0, w->height());
  fill.setColorAt(0, BarTop());
  fill.setColorAt(1, BarBottom());
  p.fillRect(w->rect(), fill);
}

}  // namespace

SoftKeyBar::SoftKeyBar(QWidget* parent) : QWidget(parent) {
  // The scale is read once here, so SetScreenSize must have run before a bar is created.
  setFixedHeight(MenuBarHeight());
  setAttribute(Qt::WA_StyledBackground, false);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  keys_[kLeft] = new SoftKey(Qt::AlignLeft, this);
  keys_[kRight] = new SoftKey(Qt::AlignRight, this);
  panel_button_ = new PanelButton(this);
  placer_ = new MenuPlacer(this);
  // Equal stretch shares what the fixed panel button leaves: on a bar 240 wide, (240 - 30) / 2 =
  // 105 pixels for each key.
  layout->addWidget(keys_[kLeft], 1);
  layout->addWidget(panel_button_);
  layout->addWidget(keys_[kRight], 1);
  connect(keys_[kLeft], &QAbstractButton::clicked, this, [this] { PressKey(kLeft); });
  connect(keys_[kRight], &QAbstractButton::clicked, this, [this] { PressKey(kRight); });
  connect(panel_button_, &QAbstractButton::clicked, this, [] { InputPanel::Instance().Toggle(); });
  connect(&InputPanel::Instance(), &InputPanel::changed, panel_button_, [this] { panel_button_->update(); });
}

SoftKeyBar::~SoftKeyBar() = default;

void SoftKeyBar::SetMenuBar(const MenuBarSpec& spec) {
  spec_ = spec;
  for (Side side : {kLeft, kRight}) {
    const MenuEntry& entry = side == kLeft ? spec_.left : spec_.right;
    keys_[side]->setText(entry.text);
    keys_[side]->setEnabled(!entry.empty());
    // The old menu and its actions are destroyed here, so pointers taken earlier from menu() or
    // FindAction() must not be used after a new spec is set.
    menus_[side].reset();
    if (entry.kind == MenuEntry::Kind::kPopup) {
      menus_[side] = std::make_unique<QMenu>(this);
      BuildMenu(menus_[side].get(), entry.items);
      // This walks the actions that exist now, so it has to follow BuildMenu. Items added later
      // need InsertCommand or a connection of their own.
      ConnectActions(menus_[side].get());
      menus_[side]->installEventFilter(placer_);
      QMenu* menu = menus_[side].get();
      // PressKey sends menuAboutToShow itself and popup() then raises aboutToShow, so the owner
      // hears it twice for one opening; its handler must give the same result when repeated.
      connect(menu, &QMenu::aboutToShow, this, [this, menu] { emit menuAboutToShow(menu); });
    }
  }
  update();
}

void SoftKeyBar::ConnectActions(QMenu* menu) {
  for (QAction* action : menu->actions()) {
    // An action that opens a submenu gets no command connection; its submenu is walked instead, to
    // any depth.
    if (action->menu() != nullptr) {
      ConnectActions(action->menu());
      QMenu* sub = action->menu();
      sub->installEventFilter(placer_);
      connect(sub, &QMenu::aboutToShow, this, [this, sub] { emit menuAboutToShow(sub); });
    } else if (!action->isSeparator()) {
      connect(action, &QAction::triggered, this, [this, action] { emit command(action->data().toUInt()); });
    }
  }
}

QAction* SoftKeyBar::InsertCommand(QMenu* menu, QAction* before, uint32_t id, const QString& text) {
  // The menu is the action's parent, as insertAction does not take ownership; the action goes when
  // the menu does.
  auto* action = new QAction(text, menu);
  action->setData(id);
  menu->insertAction(before, action);
  connect(action, &QAction::triggered, this, [this, id] { emit command(id); });
  return action;
}

QString SoftKeyBar::KeyText(Side side) const { return keys_[side]->text(); }

QAction* SoftKeyBar::FindAction(uint32_t id) const {
  for (const auto& menu : menus_) {
    // The left menu is searched first, so its action is returned when both menus hold the id.
    if (QAction* action = FindMenuAction(menu.get(), id)) return action;
  }
  return nullptr;
}

void SoftKeyBar::PrepareMenu(Side side) {
  // Raising the menu's own signal runs the forwarding connection made in SetMenuBar; a side
  // without a menu does nothing.
  if (QMenu* m = menus_[side].get()) emit m->aboutToShow();
}

void SoftKeyBar::PressKey(Side side) {
  const MenuEntry& entry = side == kLeft ? spec_.left : spec_.right;
  if (entry.kind == MenuEntry::Kind::kCommand) {
    emit command(entry.id);
    return;
  }
  QMenu* m = menus_[side].get();
  if (m == nullptr) return;
  // The owner fills the menu first, so that its size is known before it is placed.
  emit menuAboutToShow(m);
  // The style has to be applied before sizeHint, or the menu could be placed by the wrong size.
  m->ensurePolished();
  const QSize size = m->sizeHint();
  const QPoint top_left = mapToGlobal(QPoint(0, 0));
  // The right menu ends at the bar's right edge: bar at x 0, width 240, menu 150 wide, gives x 90.
  // The menu's bottom meets the bar's top, unless it is too tall and is held at y 0.
  const int x = side == kLeft ? top_left.x() : top_left.x() + width() - size.width();
  m->popup(QPoint(x, std::max(0, top_left.y() - size.height())));
}

void SoftKeyBar::paintEvent(QPaintEvent*) { Paint(this); }

}  // namespace talvo::ui
