#pragma once
// What the Today screen and its items speak: the item description the screen hands to an
// item's entry, the messages it sends to the item's window and those the item sends
// back, and the entry itself. On this platform a window is a QWidget and a message is a
// TodayMessage event sent to it (QCoreApplication::sendEvent), whose result the receiver
// fills in.
//
// Header only: the screen and every item library include it; neither links the other.
// Threading: the window thread.

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdint>

namespace talvo::today {

// The Today screen's description of one item.
struct TodayListItem {
  char16_t name[32] = {};
  uint32_t type = 0;
  uint32_t order = 0;
  uint32_t height = 0;  // the item's height in pixels, set by the item on query refresh
  uint32_t enabled = 1; // 0: the user switched the item off in the Today settings
  uint32_t options = 0;
  void* library = nullptr;
};

// Messages to the item (numbers as the Today screen uses them).
inline constexpr uint32_t kWmTodayClearCache = 1266;
inline constexpr uint32_t kWmTodayQueryRefreshCache = 1267;
inline constexpr uint32_t kWmTodayReceivedSelection = 1268;
inline constexpr uint32_t kWmTodayLostSelection = 1269;
inline constexpr uint32_t kWmTodayUserNavigation = 1270;
inline constexpr uint32_t kWmTodayAction = 1271;
// Messages from the item to the screen.
inline constexpr uint32_t kWmTodayGetColor = 1124;       // wparam: the colour id; result: 0x00BBGGRR
inline constexpr uint32_t kWmTodayDrawWatermark = 1125;  // lparam: the item's QWidget* to draw under
inline constexpr uint32_t kWmTodayTookSelection = 1126;  // wparam: the item's QWidget*
// Colour ids.
inline constexpr uint32_t kTodayColorText = 0x10000004;
inline constexpr uint32_t kTodayColorHighlight = 0x10000022;
inline constexpr uint32_t kTodayColorHighlightedText = 0x10000023;

class TodayMessage final : public QEvent {
 public:
  static QEvent::Type EventType() { return static_cast<QEvent::Type>(QEvent::User + 0x400); }
  TodayMessage(uint32_t msg, uintptr_t w, intptr_t l) : QEvent(EventType()), message(msg), wparam(w), lparam(l) {}
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
  intptr_t result = 0;
  bool handled = false;
};

// Sends a message to a window and returns its result (0 when nobody handled it).
inline intptr_t SendTodayMessage(QObject* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (window == nullptr) return 0;
  TodayMessage m(message, wparam, lparam);
  QCoreApplication::sendEvent(window, &m);
  return m.result;
}

// The item entry, the library's export ordinal 240: the item's window, or null.
using TodayItemEntry = QWidget* (*)(TodayListItem* item, QWidget* parent);
inline constexpr const char* kTodayItemEntryName = "TodayItemEntry240";

}  // namespace talvo::today
