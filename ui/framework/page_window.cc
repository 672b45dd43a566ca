/*
 * Frames a dialog page as a full-screen modal window and links the two while the window lives. The
 * constructor passes the page's title, done button and menu bar to the device screen; after that,
 * soft keys and the done button come back to the page as commands. The page knows its window
 * through window_, set last in the constructor and cleared first in the destructor.
 */
#include "ui/framework/page_window.h"

#include <QScreen>
#include <QVBoxLayout>

#include "ui/framework/dialog_page.h"
#include "ui/framework/screen_metrics.h"

namespace talvo::ui {

// The search covers the whole tree under the owner's top-level window, so any widget inside it can
// serve as owner. A window without a device screen gives its own top left corner.
QPoint PageWindow::ScreenOrigin(QWidget* owner) {
  if (owner != nullptr) {
    QWidget* top = owner->window();
    if (auto* screen = top->findChild<DeviceScreen*>()) return screen->mapToGlobal(QPoint(0, 0));
    return top->mapToGlobal(QPoint(0, 0));
  }
  return QPoint(0, 0);
}

PageWindow::PageWindow(DialogPage* page, QWidget* owner)
    : QDialog(owner != nullptr ? owner->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint), page_(page) {
  setModal(true);
  setWindowTitle(page->Title());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  screen_ = new DeviceScreen(this);
  layout->addWidget(screen_);
  setFixedSize(ScreenSize());
  screen_->navigation()->SetTitle(page->Title());
  screen_->navigation()->SetDoneButton(page->HasDoneButton());
  screen_->SetContent(page);
  // Check boxes and radio buttons as large as the screen's text, also on the
  // high-resolution screen.
  page->setStyleSheet(QStringLiteral("QCheckBox::indicator, QRadioButton::indicator { width: %1px; height: %1px; }")
                          .arg(Px(12)));
  ApplyMenuBar(page->MenuBar());
  // The page is the context object of both connections, so they end when it is destroyed.
  connect(screen_->soft_keys(), &SoftKeyBar::command, page, [page](uint32_t id) { page->SendCommand(id); });
  connect(screen_->navigation(), &NavigationBar::donePressed, page, [page] { page->SendCommand(kCommandOk); });
  origin_ = ScreenOrigin(owner);
  page->window_ = this;
}

PageWindow::~PageWindow() {
  page_->window_ = nullptr;
  // The page belongs to whoever made it, not to this window.
  screen_->SetContent(nullptr);
  // A widget deletes its children, so the page must have no parent by the time the base destructor
  // runs.
  page_->setParent(nullptr);
}

void PageWindow::ApplyMenuBar(const MenuBarSpec& spec) { screen_->soft_keys()->SetMenuBar(spec); }

void PageWindow::showEvent(QShowEvent* event) {
  move(origin_);
  QDialog::showEvent(event);
}

// QDialog::reject is not called, so the window stays open unless the page ends it.
void PageWindow::reject() { page_->OnCloseRequest(); }

}  // namespace talvo::ui
