/*
 * Ties a page's commands, focus changes and keys to the window that shows it. DoModal puts the
 * page into a PageWindow and runs it until EndDialog hands that window a result. The input-panel
 * rule has two halves: OnFocusChanged remembers a text input and may raise the panel, and
 * SendCommand forgets the input and may lower the panel before OnCommand runs. A panel that moves
 * comes back as a resize, which leads to Relayout.
 */
#include "ui/framework/dialog_page.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "ui/framework/input_panel.h"
#include "ui/framework/page_window.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"
#include "ui/framework/shell_start.h"
#include "ui/controls/icon_button.h"

namespace talvo::ui {
namespace {

bool IsEditBox(const QWidget* w) {
  if (const auto* line = qobject_cast<const QLineEdit*>(w)) {
    // The edit of an editable combo box counts as the combo box.
    if (qobject_cast<const QComboBox*>(w->parentWidget()) != nullptr) return false;
    return line->isEnabled() && !line->isReadOnly();
  }
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return plain->isEnabled() && !plain->isReadOnly();
  if (const auto* rich = qobject_cast<const QTextEdit*>(w)) return rich->isEnabled() && !rich->isReadOnly();
  return false;
}

// The focus may be on the combo box or on the line edit inside it, so both are accepted; null when
// the box is disabled or not editable.
const QComboBox* TypingComboBox(const QWidget* w) {
  const QComboBox* box = qobject_cast<const QComboBox*>(w);
  if (box == nullptr && w != nullptr) box = qobject_cast<const QComboBox*>(w->parentWidget());
  return box != nullptr && box->isEnabled() && box->isEditable() ? box : nullptr;
}

}  // namespace

bool IsTextInput(const QWidget* widget) { return widget != nullptr && (IsEditBox(widget) || TypingComboBox(widget)); }

// The page starts without a parent. The owner is only remembered, and the pointer turns null if
// the owner is destroyed first.
DialogPage::DialogPage(int template_id, QWidget* owner) : QWidget(nullptr), template_id_(template_id), owner_(owner) {
  setFont(SystemFont(11));
  // The signal covers the whole application, so the handler has to pick out the page's own
  // descendants.
  connect(qApp, &QApplication::focusChanged, this, &DialogPage::OnFocusChanged);
}

DialogPage::~DialogPage() {
  // Children lose the focus while they are destroyed; the page must not hear of it then.
  disconnect(qApp, nullptr, this, nullptr);
}

QString DialogPage::Title() const { return Res().Dialog(template_id_, "title"); }

int DialogPage::DoModal() {
  PageWindow page_window(this, owner_);
  // Runs after the page is placed in its window and before exec, so the page is set up when it
  // first shows.
  OnInitDialog();
  return page_window.exec();
}

void DialogPage::EndDialog(int result) {
  if (window_ != nullptr) window_->done(result);
}

bool DialogPage::OnCommand(uint32_t id) {
  switch (id) {
    case kCommandOk:
      EndDialog(kResultOk);
      return true;
    case kCommandCancel:
      EndDialog(kResultCancel);
      return true;
    case kCommandHelp:
      // A page without an anchor opens nothing, yet the command still counts as handled.
      if (!HelpAnchor().isEmpty()) OpenHelp(HelpAnchor(), this);
      return true;
    default:
      return false;
  }
}

void DialogPage::SendCommand(uint32_t id, QWidget* source) {
  // A command of the remembered input itself changes nothing. A null source, as the help key
  // sends, counts as another control and lowers the panel. If a second text input is the source,
  // the first is forgotten but the panel stays up.
  if (remembered_input_ != nullptr && source != remembered_input_) {
    remembered_input_ = nullptr;
    if (!IsTextInput(source) && InputPanel::Instance().up()) InputPanel::Instance().Lower();
  }
  OnCommand(id);
}

void DialogPage::SetMenuBar(const MenuBarSpec& spec) {
  if (window_ != nullptr) window_->ApplyMenuBar(spec);
}

void DialogPage::AttachTitle(QLabel* title, QWidget* rule) {
  // Either argument may be null; MakeRule passes only a rule.
  if (title != nullptr) {
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x9C));
    title->setPalette(pal);
    title->setFont(SystemFont(11, true));
  }
  if (rule != nullptr) {
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, QColor(0x64, 0x64, 0x64));
    rule->setPalette(pal);
  }
}

QWidget* DialogPage::MakeRule() {
  auto* rule = new QWidget(this);
  AttachTitle(nullptr, rule);
  return rule;
}

void DialogPage::OnFocusChanged(QWidget*, QWidget* now) {
  // Focus that moves to nothing, to another page or to a control without typing leaves the
  // remembered input as it is; only a command forgets it.
  if (now == nullptr || !isAncestorOf(now) || !IsTextInput(now)) return;
  const bool combo = TypingComboBox(now) != nullptr;
  remembered_input_ = now;
  if (!InputPanel::Instance().up() && (combo || !DeviceHasKeyboard())) InputPanel::Instance().Raise();
}

void DialogPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (size() == last_size_) return;
  // Stored before Relayout, so a further resize event with the same size ends at the check above.
  last_size_ = size();
  Relayout();
}

void DialogPage::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_F1:
      SendCommand(kCommandHelp);
      return;
    case Qt::Key_Down:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Left:
      if (qobject_cast<TIconBtnCtrl*>(QApplication::focusWidget()) != nullptr) {
        // Down and Right go forward in the tab order, Up and Left back. With the focus on anything
        // but such a button, the key goes on to QWidget.
        focusNextPrevChild(event->key() == Qt::Key_Down || event->key() == Qt::Key_Right);
        return;
      }
      break;
    default:
      break;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace talvo::ui
