#pragma once
// The device's message box: a caption, an icon, the text and the buttons of a style
// (the values of core/prompter.h), in a box as wide as the screen allows, centred over the
// owner's screen. Enter chooses the default button, Escape the cancelling one.
//
// Threading: the window thread.

#include <QDialog>
#include <QString>

#include <cstdint>

class QLabel;

namespace talvo::ui {

class MessageBox : public QDialog {
  Q_OBJECT

 public:
  MessageBox(QWidget* owner, const QString& text, const QString& caption, uint32_t style);

  const QString& text() const { return text_; }
  const QString& caption() const { return caption_; }
  uint32_t style() const { return style_; }
  // The answers of the buttons, in their order (kIdOk, kIdYes, ...).
  const std::vector<int>& answers() const { return answers_; }
  // Chooses an answer as its button would.
  void Answer(int answer) { done(answer); }

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QString caption_;
  uint32_t style_;
  std::vector<int> answers_;
  int cancel_answer_;
  QPoint origin_;
};

// Shows the box and returns the answer.
int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, uint32_t style);

}  // namespace talvo::ui
