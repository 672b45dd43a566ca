/*
 * Keeps the up or down state of the one soft input panel and makes the keyboard whose taps become
 * key events. InputPanel holds just the state and announces a change by signal; InputPanelKeyboard
 * does not consult it. A tap runs from a PanelKey's clicked signal into Type, which sends a press
 * and a release to the widget that has the focus at that moment. This works because the keys
 * refuse the focus, so the text input keeps it while the user taps.
 */
#include "ui/framework/input_panel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>

#include "core/registry_key.h"
#include "ui/framework/screen_metrics.h"

namespace talvo::ui {
namespace {

// A key of the panel; it never takes the focus from the text input.
class PanelKey : public QAbstractButton {
 public:
  PanelKey(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setFocusPolicy(Qt::NoFocus);
    setFont(SystemFont(10));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.setBrush(isDown() ? QColor(0xC8, 0xD8, 0xF0) : QColor(0xFA, 0xFA, 0xFA));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(Qt::black);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

const char* const kRows[] = {"1234567890", "qwertyuiop", "asdfghjkl-", "zxcvbnm.@_"};

}  // namespace

InputPanel& InputPanel::Instance() {
  static InputPanel panel;
  return panel;
}

void InputPanel::Set(bool up) {
  // Stopping here keeps changed() from firing when nothing changes. up_ is set before the signal,
  // so a slot that asks up() reads the new state.
  if (up == up_) return;
  up_ = up;
  emit changed(up_);
}

bool DeviceHasKeyboard() {
  RegistryKey key(u"Software\\Microsoft\\Shell", platform::RegRoot::kCurrentUser);
  uint32_t value = 0;
  // A key that cannot be opened counts as no keyboard.
  if (!key.open(u"", false)) return false;
  key.getDword(u"HasKeyboard", &value);
  return value != 0;
}

int InputPanelKeyboard::PanelHeight() { return Px(80); }

InputPanelKeyboard::InputPanelKeyboard(QWidget* parent) : QWidget(parent) {
  setFixedHeight(PanelHeight());
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xD4, 0xD8, 0xE0));
  setPalette(pal);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(1, 1, 1, 1);
  grid->setSpacing(1);
  int row = 0;
  for (const char* keys : kRows) {
    for (int col = 0; keys[col] != '\0'; ++col) {
      auto* key = new PanelKey(QString(QChar(keys[col])), this);
      // A character key takes two grid columns, so a row of ten fills columns 0 to 19; the spans
      // of the last row, 4 + 10 + 3 + 3, add up to the same 20.
      grid->addWidget(key, row, col * 2, 1, 2);
      connect(key, &QAbstractButton::clicked, this, [this, key] { Type(key->text()); });
    }
    ++row;
  }
  const struct {
    const char* label;
    const char* typed;
    int column, span;
  } specials[] = {{"Shift", "\x01", 0, 4}, {"", " ", 4, 10}, {"<-", "\b", 14, 3}, {"Enter", "\r", 17, 3}};
  for (const auto& s : specials) {
    auto* key = new PanelKey(QString::fromLatin1(s.label), this);
    grid->addWidget(key, row, s.column, 1, s.span);
    const QString typed = QString::fromLatin1(s.typed);
    connect(key, &QAbstractButton::clicked, this, [this, typed] { Type(typed); });
  }
}

void InputPanelKeyboard::Type(const QString& key) {
  // Shift types nothing and flips shifted_, so a second tap takes it back.
  if (key == QStringLiteral("\x01")) {
    shifted_ = !shifted_;
    return;
  }
  QWidget* target = QApplication::focusWidget();
  if (target == nullptr) return;
  // Character keys keep code 0 and are told apart by their text. Backspace and Enter carry a real
  // key code and, being tested first, leave a pending Shift in force; a letter or a space uses it
  // up.
  int code = 0;
  QString text = key;
  if (key == QStringLiteral("\b")) {
    code = Qt::Key_Backspace;
    text.clear();
  } else if (key == QStringLiteral("\r")) {
    code = Qt::Key_Return;
  } else if (shifted_) {
    text = key.toUpper();
    shifted_ = false;
  }
  QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
  QApplication::sendEvent(target, &release);
}

}  // namespace talvo::ui
