/*
 * Builds three modal pages: a text prompt, a list choice and an HTML viewer. The first two close
 * through the OK and Cancel commands, and the caller then reads the edit field or the list. The
 * HTML window instead returns the id of the soft key that was pressed.
 */
#include "ui/framework/text_pages.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/controls/edit_context_menu.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"

namespace talvo::ui {

TextPromptPage::TextPromptPage(const QString& title, const QString& prompt, int max_length, bool masked,
                               QWidget* owner)
    : DialogPage(263, owner), title_(title) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Px(8), Px(8), Px(8), Px(8));
  layout->setSpacing(Px(4));
  // A prompt equal to the title is left out, so the same words do not appear twice.
  if (!prompt.isEmpty() && prompt != title) {
    auto* label = new QLabel(prompt, this);
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  edit_ = new QLineEdit(this);
  edit_->setFont(SystemFont(11));
  // Zero or less keeps Qt's own default limit.
  if (max_length > 0) edit_->setMaxLength(max_length);
  if (masked) edit_->setEchoMode(QLineEdit::Password);
  InstallEditContextMenu(edit_);
  // Enter does the same as the OK soft key.
  connect(edit_, &QLineEdit::returnPressed, this, [this] { SendCommand(kCommandOk, edit_); });
  layout->addWidget(edit_);
  layout->addStretch();
}

MenuBarSpec TextPromptPage::MenuBar() const {
  return TwoKeyBar(kCommandOk, Res().Text("softkey.ok"), kCommandCancel, Res().Text("softkey.cancel"));
}

void TextPromptPage::OnInitDialog() {
  // The caller sets the text after construction, so the selection is made here; typing then
  // replaces the old value.
  edit_->selectAll();
  edit_->setFocus();
}

ChoicePage::ChoicePage(const QString& title, const QString& prompt, const QStringList& choices, int selected,
                       QWidget* owner)
    : DialogPage(0, owner), title_(title) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Px(8), Px(8), Px(8), Px(8));
  if (!prompt.isEmpty()) {
    auto* label = new QLabel(prompt, this);
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  list_ = new QListWidget(this);
  list_->addItems(choices);
  // An index out of range selects nothing, so callers must be ready for currentRow() to be -1.
  if (selected >= 0 && selected < choices.size()) list_->setCurrentRow(selected);
  connect(list_, &QListWidget::itemActivated, this, [this] { SendCommand(kCommandOk, list_); });
  layout->addWidget(list_);
}

MenuBarSpec ChoicePage::MenuBar() const {
  return TwoKeyBar(kCommandOk, Res().Text("softkey.ok"), kCommandCancel, Res().Text("softkey.cancel"));
}

HtmlWindow::HtmlWindow(const QString& title, const QString& html, uint32_t left_id, const QString& left,
                       uint32_t right_id, const QString& right, QWidget* owner)
    : DialogPage(264, owner), title_(title) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  browser_ = new QTextBrowser(this);
  // A clicked link does not replace the shown page; the browser just emits anchorClicked.
  browser_->setOpenLinks(false);
  browser_->setFrameShape(QFrame::NoFrame);
  browser_->document()->setDefaultFont(SystemFont(11));
  browser_->setHtml(html);
  layout->addWidget(browser_);
  if (left_id != 0) bar_.left = MenuEntry::Command(left_id, left);
  if (right_id != 0) bar_.right = MenuEntry::Command(right_id, right);
}

bool HtmlWindow::OnCommand(uint32_t id) {
  // Id 0 stands for no key, so it is ruled out before the comparison and cannot close the window.
  if (id != 0 && (id == bar_.left.id || id == bar_.right.id)) {
    EndDialog(static_cast<int>(id));
    return true;
  }
  return DialogPage::OnCommand(id);
}

}  // namespace talvo::ui
