#pragma once
// "Storage" (dialog 273): program memory, storage memory and each storage card (at most
// four), each with its used and total size in megabytes and a bar. The values are read
// again every five seconds; only the entries whose values changed are redrawn, and a card
// that can no longer be reached is hidden.
//
// Threading: the window thread.

#include <QTimer>

#include <vector>

#include "ui/controls/gradient_progress.h"
#include "ui/controls/push_ctrl.h"
#include "ui/framework/dialog_page.h"

namespace talvo::ui {

class MemoryInfoPage : public DialogPage {
  Q_OBJECT

 public:
  explicit MemoryInfoPage(QWidget* owner);

  struct Entry {
    TPushCtrl* label = nullptr;
    GradientProgressCtrl* bar = nullptr;
  };
  // Program memory, storage memory, then the four card places.
  const std::vector<Entry>& entries() const { return entries_; }
  // Reads the values now.
  void Reload();

  MenuBarSpec MenuBar() const override;
  void Relayout() override;

 private:
  void Show(size_t index, const QString& caption, uint64_t used_mb, uint64_t total_mb);

  std::vector<Entry> entries_;
  QTimer timer_;
};

}  // namespace talvo::ui
