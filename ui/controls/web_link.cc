/*
 * Draws one line of underlined text and opens it on a left release inside it or on Return, Enter
 * or Space. Both ways lead to Open, which emits the command or has TargetCommand choose a program
 * and arguments for ShellStart. LinkFont serves both measuring and painting, so the two agree.
 */
#include "ui/controls/web_link.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "platform/device.h"
#include "ui/framework/shell_start.h"

namespace talvo::ui {

TWebLink::TWebLink(int id, const QString& text, QWidget* parent) : QWidget(parent), id_(id), text_(text) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Base));
  setPalette(pal);
}

void TWebLink::SetLinkFont(const QFont& font) {
  font_ = font;
  font_given_ = true;
  updateGeometry();
  update();
}

QFont TWebLink::LinkFont() const {
  // Looked up at each call, so a link without a font of its own is painted in the parent's current
  // one. The underline goes on a copy and leaves the stored font as given.
  QFont f = font_given_ ? font_ : (parentWidget() ? parentWidget()->font() : font());
  f.setUnderline(true);
  return f;
}

QSize TWebLink::sizeHint() const {
  const QFontMetrics m(LinkFont());
  // The 4 extra pixels are the 2 that paintEvent leaves free at each side.
  return QSize(m.horizontalAdvance(text_) + 4, m.height() + 2);
}

// Neither result pointer may be null. The "mailto:" prefix matches in upper or lower case, and
// mid(7) drops its seven characters; any other target is passed on unchanged.
void TWebLink::TargetCommand(const QString& target, bool tmail_exists, QString* program, QString* arguments) {
  if (target.isEmpty()) {
    program->clear();
    arguments->clear();
  } else if (target.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)) {
    *program = tmail_exists ? QStringLiteral("TMail.exe") : QStringLiteral("PMail.exe");
    *arguments = QStringLiteral("-to \"%1\" -OId").arg(target.mid(7));
  } else {
    *program = QStringLiteral("iexplore.exe");
    *arguments = target;
  }
}

void TWebLink::Open() {
  if (target_.isEmpty()) {
    // Posted, so that the parent handles it after the tap has ended.
    QTimer::singleShot(0, this, [this] { emit command(id_); });
    return;
  }
  uint32_t attributes = 0;
  // A result of 0 counts as the file being there; the attributes themselves are not used. The
  // check is made again at each opening.
  const bool tmail = platform::CurrentDevice()->files().GetAttributes(u"\\windows\\TMail.exe", &attributes) == 0;
  QString program, arguments;
  TargetCommand(target_, tmail, &program, &arguments);
  ShellStart(program, arguments, this);
}

void TWebLink::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(LinkFont());
  p.setPen(QColor(0, 0, 0xCC));
  p.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
  if (hasFocus()) {
    p.setPen(QPen(QColor(0x99, 0x99, 0x99), 1, Qt::DotLine));
    // A one-pixel pen draws the right and bottom edges just outside the rectangle, so it is shrunk
    // by one to keep them visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void TWebLink::mouseReleaseEvent(QMouseEvent* event) {
  // A press that slides off the link before the release opens nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    Open();
    event->accept();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void TWebLink::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    Open();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace talvo::ui
