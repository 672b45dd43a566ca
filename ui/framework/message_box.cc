/*
 * Shows a modal box for a style word and hands back the identifier of the chosen answer. The
 * button bits of the style give the list of answers, which decides the buttons, their order and
 * the answer for Escape; the icon bits are read separately. The constructor lays the box out at a
 * fixed width and showEvent puts it in place. The buttons, Answer and reject all end in done(),
 * whose value exec() returns to ShowMessageBox.
 */
#include "ui/framework/message_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/prompter.h"
#include "ui/framework/page_window.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"

namespace talvo::ui {
namespace {

// The order counts twice: the buttons are added in it, and the constructor looks at the last
// answer to find the one for Escape. Button bits not listed here give a lone OK.
std::vector<int> AnswersOf(uint32_t style) {
  switch (style & kMbButtonMask) {
    case kMbOkCancel: return {kIdOk, kIdCancel};
    case kMbYesNoCancel: return {kIdYes, kIdNo, kIdCancel};
    case kMbYesNo: return {kIdYes, kIdNo};
    case kMbRetryCancel: return {kIdRetry, kIdCancel};
    default: return {kIdOk};
  }
}

QString AnswerText(int answer) {
  switch (answer) {
    case kIdCancel: return Res().Text("button.cancel");
    case kIdRetry: return Res().Text("button.retry");
    case kIdYes: return Res().Text("button.yes");
    case kIdNo: return Res().Text("button.no");
    default: return Res().Text("button.ok");
  }
}

QStyle::StandardPixmap IconOf(uint32_t style) {
  switch (style & kMbIconMask) {
    case kMbIconStop: return QStyle::SP_MessageBoxCritical;
    case kMbIconQuestion: return QStyle::SP_MessageBoxQuestion;
    case kMbIconExclamation: return QStyle::SP_MessageBoxWarning;
    case kMbIconInformation: return QStyle::SP_MessageBoxInformation;
    // SP_CustomBase stands for "no icon"; the constructor tests for it before making the image and
    // again when it works out the width of the text.
    default: return QStyle::SP_CustomBase;
  }
}

}  // namespace

MessageBox::MessageBox(QWidget* owner, const QString& text, const QString& caption, uint32_t style)
    : QDialog(owner != nullptr ? owner->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint),
      text_(text), caption_(caption), style_(style), answers_(AnswersOf(style)) {
  setModal(true);
  setWindowTitle(caption.isEmpty() ? QStringLiteral(" ") : caption);
  setFont(SystemFont(11));
  // Escape answers Cancel or No where the box has one; a plain message box closes as OK.
  cancel_answer_ = answers_.back() == kIdNo || answers_.back() == kIdCancel ? answers_.back() : kIdOk;
  if (answers_.size() == 3) cancel_answer_ = kIdCancel;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Px(1), Px(1), Px(1), Px(6));
  layout->setSpacing(Px(6));
  if (!caption.isEmpty()) {
    auto* title = new QLabel(caption, this);
    title->setObjectName(QStringLiteral("caption"));
    title->setFont(SystemFont(11, true));
    title->setAutoFillBackground(true);
    QPalette pal = title->palette();
    pal.setColor(QPalette::Window, QColor(0x1F, 0x4B, 0x9C));
    pal.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(pal);
    title->setContentsMargins(Px(5), Px(2), Px(5), Px(2));
    layout->addWidget(title);
  }
  auto* body = new QHBoxLayout;
  body->setContentsMargins(Px(6), caption.isEmpty() ? Px(6) : 0, Px(6), 0);
  body->setSpacing(Px(6));
  const QStyle::StandardPixmap icon = IconOf(style);
  if (icon != QStyle::SP_CustomBase) {
    auto* image = new QLabel(this);
    image->setPixmap(QApplication::style()->standardIcon(icon).pixmap(Px(24), Px(24)));
    image->setAlignment(Qt::AlignTop);
    body->addWidget(image, 0, Qt::AlignTop);
  }
  auto* message = new QLabel(text, this);
  message->setObjectName(QStringLiteral("text"));
  message->setWordWrap(true);
  // Set explicitly because QLabel otherwise guesses the format, and a message containing something
  // like <b> could be taken for markup.
  message->setTextFormat(Qt::PlainText);
  message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  body->addWidget(message, 1);
  layout->addLayout(body);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(Px(6), 0, Px(6), 0);
  buttons->addStretch();
  // The second button becomes the default only where there is one: Yes/No with kMbDefButton2 gives
  // index 1, the No button, while a lone OK stays at index 0.
  const size_t default_index = (style & kMbDefButton2) && answers_.size() > 1 ? 1 : 0;
  for (size_t i = 0; i < answers_.size(); ++i) {
    const int answer = answers_[i];
    auto* button = new QPushButton(AnswerText(answer), this);
    button->setObjectName(QStringLiteral("answer_%1").arg(answer));
    button->setFont(SystemFont(11));
    button->setMinimumWidth(Px(52));
    button->setAutoDefault(true);
    if (i == default_index) {
      button->setDefault(true);
      // The focus goes with the default, since among autoDefault buttons Enter presses the one
      // that has the focus.
      button->setFocus();
    }
    connect(button, &QPushButton::clicked, this, [this, answer] { done(answer); });
    buttons->addWidget(button);
  }
  buttons->addStretch();
  layout->addLayout(buttons);

  // The 12 taken from the text's width is the body's two side margins of 6; the 30 is the icon's
  // 24 and the spacing of 6. The widths are fixed before adjustSize because the height of wrapped
  // text depends on them.
  const int width = ScreenSize().width() - Px(16);
  message->setFixedWidth(width - Px(12) - (icon != QStyle::SP_CustomBase ? Px(30) : 0));
  setFixedWidth(width);
  adjustSize();
  // Worked out now because the owner is not kept; showEvent needs only the point.
  origin_ = PageWindow::ScreenOrigin(owner);
}

void MessageBox::showEvent(QShowEvent* event) {
  const QSize screen = ScreenSize();
  // A box taller than the screen starts at the top edge: with a screen height of 320 and a box of
  // 400, (320 - 400) / 2 is -40, which becomes 0, so the caption stays in view.
  move(origin_ + QPoint((screen.width() - width()) / 2, std::max(0, (screen.height() - height()) / 2)));
  QDialog::showEvent(event);
}

// Escape arrives here. The base version would end with Rejected, which is 0, instead of the answer
// chosen for cancelling.
void MessageBox::reject() { done(cancel_answer_); }

void MessageBox::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter p(this);
  p.setPen(QColor(0x40, 0x40, 0x40));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, uint32_t style) {
  MessageBox box(owner, text, caption, style);
  return box.exec();
}

}  // namespace talvo::ui
