/*
 * Hosts one item from a shared library and plays the screen's side of the message exchange with
 * it. Open loads the library, calls its entry with the description and starts a two-second timer;
 * each tick runs Refresh, where the item may change its height in the shared description. In the
 * other direction, event answers the item's requests for colours, background and selection.
 */
#include "today/host/today_screen.h"

#include <dlfcn.h>

#include <QPainter>
#include <QVBoxLayout>

namespace talvo::today {
namespace {

// Red goes in the lowest byte and blue in the third: (0, 60, 160) gives 0xA03C00.
constexpr intptr_t ColorRef(int r, int g, int b) { return r | g << 8 | b << 16; }

}  // namespace

ErrorCode TodayScreen::Open(const std::string& library, bool enabled, std::unique_ptr<TodayScreen>* out) {
  // Owned from the start, so each early return below destroys the screen and closes a library
  // already loaded.
  std::unique_ptr<TodayScreen> screen(new TodayScreen());
  screen->library_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (screen->library_ == nullptr) return err::kFileNotFound;
  auto entry = reinterpret_cast<TodayItemEntry>(dlsym(screen->library_, kTodayItemEntryName));
  if (entry == nullptr) return 127;
  screen->setWindowTitle(QStringLiteral("Today"));
  screen->resize(240, 80);
  const char16_t name[] = u"Talvo Backup";
  // std::end of the array lies past the terminating null, so the terminator is copied too.
  std::copy(std::begin(name), std::end(name), screen->description_.name);
  screen->description_.enabled = enabled ? 1 : 0;
  screen->description_.library = screen->library_;
  screen->item_ = entry(&screen->description_, screen.get());
  if (screen->item_ == nullptr) return kNoItemWindow;
  screen->Refresh();
  QObject::connect(&screen->refresh_, &QTimer::timeout, screen.get(), [s = screen.get()] {
    if (s->Refresh() != 0) s->item_->update();
  });
  screen->refresh_.start(2000);
  *out = std::move(screen);
  return err::kOk;
}

TodayScreen::~TodayScreen() {
  refresh_.stop();
  // The item's code lives in the library, so it must be destroyed before dlclose. Left to
  // QWidget's destructor, which deletes children later, it would run unloaded code.
  delete item_;
  item_ = nullptr;
  if (library_ != nullptr) dlclose(library_);
}

intptr_t TodayScreen::Refresh() {
  const intptr_t answer =
      SendTodayMessage(item_, kWmTodayQueryRefreshCache, reinterpret_cast<uintptr_t>(&description_), 0);
  // Uses the height the item may just have written to the description, so it has to follow the
  // message.
  item_->setGeometry(0, 0, width(), static_cast<int>(description_.height));
  return answer;
}

QImage TodayScreen::Grab() {
  return item_->grab().toImage();
}

bool TodayScreen::event(QEvent* e) {
  if (e->type() != TodayMessage::EventType()) return QWidget::event(e);
  auto* m = static_cast<TodayMessage*>(e);
  m->handled = true;
  switch (m->message) {
    case kWmTodayGetColor:
      m->result = m->wparam == kTodayColorHighlight          ? ColorRef(0, 60, 160)
                  : m->wparam == kTodayColorHighlightedText ? ColorRef(255, 255, 255)
                                                             : ColorRef(0, 0, 0);
      break;
    case kWmTodayDrawWatermark: {
      // The screen's background under the item: a pale gradient.
      auto* painter = reinterpret_cast<QPainter*>(m->wparam);
      auto* item = reinterpret_cast<QWidget*>(m->lparam);
      QLinearGradient g(0, 0, 0, item->height());
      g.setColorAt(0, QColor(255, 255, 255));
      g.setColorAt(1, QColor(226, 234, 248));
      painter->fillRect(item->rect(), g);
      break;
    }
    // The item passes its own window in wparam, and the selection is granted at once, before the
    // item's request returns.
    case kWmTodayTookSelection:
      SendTodayMessage(reinterpret_cast<QWidget*>(m->wparam), kWmTodayReceivedSelection, 0, 0);
      break;
    default:
      m->handled = false;
  }
  return true;
}

}  // namespace talvo::today
