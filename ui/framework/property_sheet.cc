/*
 * Runs several dialog pages as the tabs of one page and settles them together. The sheet is itself
 * a DialogPage, so its soft keys arrive in OnCommand, which ends the sheet or passes the command
 * to the current page. Tabs and pages_ are filled in step, so a tab's index is also the page's
 * index in pages_.
 */
#include "ui/framework/property_sheet.h"

#include <QVBoxLayout>

#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"

namespace talvo::ui {

PropertySheet::PropertySheet(int title_string, QWidget* owner) : DialogPage(0, owner), title_string_(title_string) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tabs_ = new QTabWidget(this);
  tabs_->setTabPosition(QTabWidget::South);
  tabs_->setDocumentMode(true);
  tabs_->setUsesScrollButtons(true);
  tabs_->setFont(SystemFont(10));
  layout->addWidget(tabs_);
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    // The index is -1 when no tab is left.
    if (index < 0 || static_cast<size_t>(index) >= pages_.size()) return;
    DialogPage* p = pages_[static_cast<size_t>(index)].get();
    p->visited = true;
    p->OnSetActive();
  });
}

PropertySheet::~PropertySheet() {
  // The tab widget must not delete the pages the sheet owns.
  while (tabs_->count() > 0) {
    // removeTab takes the page out of the tabs without deleting it or clearing its parent, hence
    // the setParent call.
    QWidget* w = tabs_->widget(0);
    tabs_->removeTab(0);
    w->setParent(nullptr);
  }
}

void PropertySheet::AddPage(std::unique_ptr<DialogPage> page) {
  DialogPage* p = page.get();
  // Stored before the tab is added: the first tab becomes current at once, and the currentChanged
  // slot looks its page up in pages_.
  pages_.push_back(std::move(page));
  tabs_->addTab(p, Res().String(static_cast<uint32_t>(p->template_id())));
  if (pages_.size() == 1) {
    p->visited = true;
    p->OnSetActive();
  }
}

DialogPage* PropertySheet::current_page() const {
  const int index = tabs_->currentIndex();
  return index < 0 ? nullptr : pages_[static_cast<size_t>(index)].get();
}

void PropertySheet::SetCurrentPage(size_t index) {
  if (index < pages_.size()) tabs_->setCurrentIndex(static_cast<int>(index));
}

QString PropertySheet::Title() const { return Res().String(static_cast<uint32_t>(title_string_)); }

MenuBarSpec PropertySheet::MenuBar() const {
  return TwoKeyBar(kCommandDone, Res().Text("softkey.done"), kCommandSheetCancel, Res().Text("softkey.cancel"));
}

bool PropertySheet::StoreAll() {
  for (size_t i = 0; i < pages_.size(); ++i) {
    // If the second of three pages refuses, the first has already stored, the tab at index 1 comes
    // up and the third is not asked.
    if (!pages_[i]->StoreAndValidate()) {
      SetCurrentPage(i);
      return false;
    }
  }
  return true;
}

bool PropertySheet::OnCommand(uint32_t id) {
  switch (id) {
    case kCommandDone:
    case kCommandOk:
      if (StoreAll()) EndDialog(kResultOk);
      return true;
    case kCommandSheetCancel:
    case kCommandCancel:
      EndDialog(kResultCancel);
      return true;
    case kCommandHelp:
      // Help counts as handled whatever the page answers, unlike the other forwarded commands,
      // which return the page's own result.
      if (DialogPage* p = current_page()) p->OnCommand(kCommandHelp);
      return true;
    default:
      if (DialogPage* p = current_page()) return p->OnCommand(id);
      return false;
  }
}

}  // namespace talvo::ui
