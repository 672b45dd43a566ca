#pragma once
// TWebLink: a link in the text of a page, drawn in an underlined copy of the font it is
// given (else the parent's). A tap opens its target: "mailto:" addresses in the mail
// program, anything else in the browser; a link without a target sends its command (the
// control identifier) to the parent instead.
//
// Threading: the window thread.

#include <QWidget>

namespace talvo::ui {

class TWebLink : public QWidget {
  Q_OBJECT

 public:
  TWebLink(int id, const QString& text, QWidget* parent = nullptr);

  int id() const { return id_; }
  void SetTarget(const QString& target) { target_ = target; }
  const QString& target() const { return target_; }
  void SetLinkFont(const QFont& font);
  const QString& text() const { return text_; }

  // The program and command line a tap starts for a target ("" program: none).
  static void TargetCommand(const QString& target, bool tmail_exists, QString* program, QString* arguments);

  QSize sizeHint() const override;

 signals:
  void command(int id);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Open();
  QFont LinkFont() const;

  int id_;
  QString text_;
  QString target_;
  QFont font_;
  bool font_given_ = false;
};

}  // namespace talvo::ui
