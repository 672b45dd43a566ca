/*
 * Deletes a folder tree while a modal window shows how far it has got. Run opens the window,
 * OnInitDialog queues Work, and Work's callback moves the bar, handles pending events and returns
 * kAborted once a command or a close request has set cancelled_. The outcome reaches Run through
 * result_, which counts only when done_ is set.
 */
#include "ui/sets/deleting_window.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVBoxLayout>

#include "project/folder_tree.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"

namespace talvo::ui {

DeletingWindow::DeletingWindow(std::u16string folder, const QString& name, QWidget* owner)
    : DialogPage(272, owner), folder_(std::move(folder)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Px(8), Px(10), Px(8), Px(8));
  layout->setSpacing(Px(6));
  auto* label = new QLabel(name, this);
  label->setFont(SystemFont(11));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  layout->addWidget(label);
  bar_ = new GradientProgressCtrl(this);
  layout->addWidget(bar_);
  layout->addStretch(1);
}

QString DeletingWindow::Title() const { return Res().Dialog(272, "title"); }

MenuBarSpec DeletingWindow::MenuBar() const { return OneKeyBar(kCommandCancel, Res().Text("softkey.cancel")); }

bool DeletingWindow::OnCommand(uint32_t id) {
  if (id == kCommandCancel || id == kCommandOk) {
    cancelled_ = true;  // taken up after the file being removed
    return true;
  }
  return DialogPage::OnCommand(id);
}

ErrorCode DeletingWindow::Run() {
  DoModal();
  return done_ ? result_ : err::kAborted;  // closed before it began
}

void DeletingWindow::OnInitDialog() {
  // The window is up first; the deletion starts from its own message queue.
  QTimer::singleShot(0, this, [this] { Work(); });
}

void DeletingWindow::Work() {
  if (done_) return;
  result_ = DeleteFolderTree(folder_, [this](size_t done, size_t total) -> ErrorCode {
    // A total of zero shows a full bar instead of dividing by zero; 3 of 8 done gives 37.
    bar_->SetPos(total == 0 ? 100 : static_cast<int>(done * 100 / total));
    // Without this call a tap on "Cancel" would not be handled, and cancelled_ not set, before the
    // deletion had ended.
    QCoreApplication::processEvents();
    return cancelled_ ? err::kAborted : err::kOk;
  });
  done_ = true;
  EndDialog(kResultOk);
}

}  // namespace talvo::ui
