#pragma once
// The shell's soft input panel: a small on-screen keyboard for a device without a
// hardware keyboard. It is one panel for the whole device: when it is up, every screen
// shows it above its menu bar and the visible desktop is that much less tall.
//
// The page rule (DialogPage) raises it when a text input gets the focus and lowers it
// when another control takes over.
//
// Threading: the window thread.

#include <QObject>
#include <QWidget>

namespace talvo::ui {

class InputPanel : public QObject {
  Q_OBJECT

 public:
  static InputPanel& Instance();

  bool up() const { return up_; }
  void Raise() { Set(true); }
  void Lower() { Set(false); }
  void Toggle() { Set(!up_); }

 signals:
  void changed(bool up);

 private:
  InputPanel() = default;
  void Set(bool up);

  bool up_ = false;
};

// Whether the device has a hardware keyboard: "HasKeyboard" under
// HKEY_CURRENT_USER\Software\Microsoft\Shell, absent or 0 meaning none.
bool DeviceHasKeyboard();

// The panel's keys; each tap types into the widget that has the focus.
class InputPanelKeyboard : public QWidget {
  Q_OBJECT

 public:
  explicit InputPanelKeyboard(QWidget* parent = nullptr);
  static int PanelHeight();

 private:
  void Type(const QString& key);
  bool shifted_ = false;
};

}  // namespace talvo::ui
