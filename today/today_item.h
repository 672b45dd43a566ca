#pragma once
// The Today item: "Last:" with the time of the latest backup and its status image, and
// "Next:" with the next scheduled backup. It reads what the main program publishes (the
// registry key Software\Talvo\Backup\Today and the project.error file of the latest set),
// re-reads when "Notif" changes or a storage card appears, and starts the program when
// tapped. It writes nothing.
//
// Threading: the window thread of the Today screen.

#include <QFont>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/device.h"
#include "today/today_messages.h"

namespace talvo::today {

enum class ErrorState : int { kUnknown = -1, kOk = 0, kError = 1, kCancelled = 3 };

// (v * dpi + 48) / 96, negative values mirrored.
int ScaleForDpi(int value, int dpi);

// "Never", or "Today "/"Tomorrow "/"Yesterday "/the weekday name and a blank, then the
// short date and the time without seconds in the user's locale.
QString FormatBackupDay(uint64_t local_time, uint64_t local_now);

// The window's state is also readable as properties, for a screen (or a test) that
// holds only the QWidget: lastText, nextText, hasNext, errorState, selected.
class TodayItemWindow : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString lastText READ last_text)
  Q_PROPERTY(QString nextText READ next_text)
  Q_PROPERTY(bool hasNext READ has_next)
  Q_PROPERTY(int errorState READ error_state_value)
  Q_PROPERTY(bool selected READ selected)

 public:
  // `device` belongs to the library and outlives the window.
  TodayItemWindow(platform::Device* device, QWidget* parent);
  ~TodayItemWindow() override;

  // ReadTodayState: the full read, or only the error state while it is unknown.
  void ReadState(bool card_only);

  const QString& last_text() const { return last_text_; }
  const QString& next_text() const { return next_text_; }
  bool has_next() const { return has_next_; }
  ErrorState error_state() const { return error_state_; }
  int error_state_value() const { return static_cast<int>(error_state_); }
  bool selected() const { return selected_; }

  // The images: 0 ok, 1 error, 2 warning, 3 the program, 4 the clock.
  static QPixmap StatusImage(int index, int size);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  intptr_t OnMessage(const TodayMessage& m, bool* handled);
  intptr_t QueryRefresh(TodayListItem* item);
  void LaunchMainProgram();
  void CheckWatches();
  bool large_images() const;
  int line_height() const { return east_asian_ ? 19 : 18; }
  QColor ScreenColor(uint32_t id, QColor fallback) const;
  std::u16string ReadString(std::u16string_view path, std::u16string_view name) const;

  platform::Device* device_;
  QString last_text_;
  QString next_text_;
  bool has_next_ = false;
  ErrorState error_state_ = ErrorState::kUnknown;
  bool selected_ = false;
  bool card_changed_ = false;
  bool east_asian_ = false;
  QFont label_font_;
  QFont value_font_;
  QTimer watch_;
  uint64_t seen_registry_change_ = 0;
  uint32_t seen_notif_ = 0;
  QStringList seen_cards_;
};

}  // namespace talvo::today
