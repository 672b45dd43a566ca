#pragma once
// TPushCtrl: a two-line label that acts as a button ("Last Backup:" and "Next Backup:" on
// the main page): the image at the left edge, the caption on the top line in the caption
// font, the value text on the bottom line in the value font, on the parent's background or
// a colour of its own. A press of the left button sends its command (the control
// identifier) to the parent.
//
// Threading: the window thread.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QWidget>

#include <optional>

namespace talvo::ui {

class TPushCtrl : public QWidget {
  Q_OBJECT

 public:
  TPushCtrl(int id, const QString& caption, QWidget* parent = nullptr);

  int id() const { return id_; }
  // At most 31 characters.
  void SetValue(const QString& value);
  const QString& value() const { return value_; }
  const QString& caption() const { return caption_; }
  void SetImage(const QPixmap& image);
  const QPixmap& image() const { return image_; }
  // The font setting: `value_font` false sets the caption font, true the value font.
  void SetFont(const QFont& font, bool value_font);
  void SetBackgroundColor(const QColor& color);

  QSize sizeHint() const override;

 signals:
  void command(int id);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int id_;
  QString caption_;  // at most 128 characters
  QString value_;
  QPixmap image_;
  QFont caption_font_;
  QFont value_font_;
  std::optional<QColor> background_;
};

}  // namespace talvo::ui
