#pragma once
// The shell's menu bar at the bottom of the screen: a left and a right soft key, each a
// command or a menu that opens upwards, and the input panel's button between them.
//
// Threading: the window thread.

#include <QAbstractButton>
#include <QMenu>
#include <QWidget>

#include <memory>

#include "ui/framework/menu_spec.h"

namespace talvo::ui {

class SoftKeyBar : public QWidget {
  Q_OBJECT

 public:
  enum Side { kLeft = 0, kRight = 1 };

  explicit SoftKeyBar(QWidget* parent = nullptr);
  ~SoftKeyBar() override;

  // Replaces the bar (and its menus).
  void SetMenuBar(const MenuBarSpec& spec);
  const MenuBarSpec& spec() const { return spec_; }

  // The menu of a key, or null when the key is a command or empty.
  QMenu* menu(Side side) const { return menus_[side].get(); }
  // The label of a key.
  QString KeyText(Side side) const;
  QAbstractButton* key(Side side) const { return keys_[side]; }
  // The action of `id` in either menu, or null.
  QAction* FindAction(uint32_t id) const;
  // Adds a command action to `menu` before `before` (at the end when null); it sends its
  // command like the others.
  QAction* InsertCommand(QMenu* menu, QAction* before, uint32_t id, const QString& text);

  // Prepares a key's menu as opening it would (menuAboutToShow), without showing it.
  void PrepareMenu(Side side);

 signals:
  void command(uint32_t id);
  void menuAboutToShow(QMenu* menu);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void PressKey(Side side);
  void ConnectActions(QMenu* menu);

  MenuBarSpec spec_;
  QAbstractButton* keys_[2] = {nullptr, nullptr};
  QAbstractButton* panel_button_ = nullptr;
  QObject* placer_ = nullptr;  // keeps the menus on the device's screen
  std::unique_ptr<QMenu> menus_[2];
};

}  // namespace talvo::ui
