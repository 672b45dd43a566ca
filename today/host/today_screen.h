#pragma once
// A small Today screen: loads an item library (TBToday), calls its item entry with an item
// description, and speaks the Today messages to the item's window: the periodic query
// refresh that sets the item's height, the selection when it is tapped, the colours and
// the watermark it asks for. It stands in for the device's home screen.
//
// Errors: 2 when the library cannot be loaded, 127 when it has no item entry, 1400 when
// the entry gives no window (also for an item switched off).
// Threading: the window thread.

#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>

#include "base/error_code.h"
#include "today/today_messages.h"

namespace talvo::today {

// What Open reports when the entry gives no window.
inline constexpr ErrorCode kNoItemWindow = 1400;

class TodayScreen : public QWidget {
  Q_OBJECT

 public:
  // Loads `library` and creates its item, `enabled` as the Today settings say.
  [[nodiscard]] static ErrorCode Open(const std::string& library, bool enabled, std::unique_ptr<TodayScreen>* out);
  ~TodayScreen() override;

  QWidget* item() const { return item_; }
  TodayListItem& description() { return description_; }
  // One query refresh: the item's answer (1: redraw), its window sized to its height.
  intptr_t Refresh();
  // The item as the screen shows it.
  QImage Grab();

 protected:
  bool event(QEvent* e) override;

 private:
  TodayScreen() = default;

  void* library_ = nullptr;
  QWidget* item_ = nullptr;
  TodayListItem description_;
  QTimer refresh_;
};

}  // namespace talvo::today
