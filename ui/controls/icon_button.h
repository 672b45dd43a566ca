#pragma once
// TIconBtnCtrl: the program's buttons (the main page, the project chooser, the filter
// buttons of the differences view, help icons). A rounded frame and face in fixed colours
// for the normal, focused and pressed states; the image centred in the upper two thirds of
// the face, the text on one line below it (or over the whole face without an image), cut
// at a word with an ellipsis when it is too long.
//
// Keys are handled and also passed on to the parent, so that the arrow keys move between
// the buttons of a page. Attached with notification, the button tells its parent when it
// gains (6) or loses (7) the focus.
//
// Threading: the window thread.

#include <QAbstractButton>
#include <QPixmap>

namespace talvo::ui {

inline constexpr int kButtonNotifySetFocus = 6;
inline constexpr int kButtonNotifyKillFocus = 7;

class TIconBtnCtrl : public QAbstractButton {
  Q_OBJECT

 public:
  // `id` is the control identifier, sent as the command when the button is pressed.
  TIconBtnCtrl(int id, const QString& text, QWidget* parent = nullptr);

  int id() const { return id_; }
  // The image (magenta transparent); replaces any previous one.
  void SetImage(const QPixmap& image);
  const QPixmap& image() const { return image_; }
  // The pressed state, as the button-state message sets it.
  void SetPressed(bool pressed);
  bool pressed() const { return pressed_; }
  void set_notify(bool notify) { notify_ = notify; }

  // The text as drawn in `width` pixels: whole, or cut at a word with an ellipsis.
  static QString FitText(const QString& text, const QFontMetrics& metrics, int width);

  QSize sizeHint() const override;

 signals:
  void focusNotification(int id, int code);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  enum class Look { kNormal, kFocused, kPressed };
  Look CurrentLook() const;
  const QPixmap& Face(Look look);

  int id_;
  QPixmap image_;
  bool pressed_ = false;
  bool notify_ = false;
  QPixmap faces_[3];  // the cached frame and face of each look; dropped on resize
};

}  // namespace talvo::ui
