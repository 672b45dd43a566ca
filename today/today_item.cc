/*
 * Draws the backup's line or two on the Today screen: when the last backup ran, how it ended, and
 * when the next one is due. ReadState fills the texts and the error state from the registry and
 * the last backup's folder, and paintEvent only draws what is stored. A timer polls for changes: a
 * new "Notif" value leads to a full re-read at once, while a new card only sets a flag that the
 * screen's next query refresh acts on. Messages from the screen arrive through event and
 * OnMessage, and the height travels back in the screen's item description.
 */
#include "today/today_item.h"

#include <QDateTime>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScreen>

#include "base/text.h"
#include "platform/fs/file_system.h"
#include "platform/process/process_table.h"
#include "platform/registry/registry.h"

namespace talvo::today {
namespace {

constexpr std::u16string_view kTodayKey = u"Software\\Talvo\\Backup\\Today";
constexpr std::u16string_view kAppsKey = u"Software\\Apps\\Talvo Backup";
constexpr uint32_t kMessageNotifChanged = 0x401;  // WM_USER + 1
// FILETIME ticks are 100 ns: 86,400 seconds times 10,000,000.
constexpr uint64_t kTicksPerDay = 864000000000ULL;
// The ticks between 1601, where FILETIME starts, and 1970, where Qt's milliseconds start.
constexpr uint64_t kUnixEpoch = 116444736000000000ULL;
constexpr uint32_t kStatusCancelled = 12000;
constexpr uint32_t kStatusCall = 0x20000070;

// Reads the least significant byte first: E0 2E 00 00 gives 0x2EE0, or 12000. The top byte is made
// unsigned before the shift because a value of 0x80 or more would reach the sign bit of an int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

QDateTime ToDateTime(uint64_t local) {
  // Local FILETIMEs are shown as they stand: wall-clock fields, no zone conversion.
  const qint64 ms = static_cast<qint64>((local - kUnixEpoch) / 10000);
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QColor FromColorRef(intptr_t ref) {
  return QColor(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF), static_cast<int>((ref >> 16) & 0xFF));
}

QStringList InsertedCards(platform::Device& device) {
  QStringList names;
  for (const auto& card : device.cards()) {
    if (card.inserted) names << QString::fromStdU16String(card.folder_name);
  }
  return names;
}

}  // namespace

// Rounds to the nearest pixel, with halves away from zero: 18 at 120 dpi is 22.5 and gives 2208 /
// 96 = 23. Division truncates towards zero, so negative values are negated first and divided by
// -96, which makes -18 give -23.
int ScaleForDpi(int value, int dpi) {
  if (value < 0) return (-value * dpi + 48) / -96;
  return (value * dpi + 48) / 96;
}

// Both times must be local, as the days are compared by whole-day number and not by elapsed time:
// 23:59 against 00:01 two minutes later is already "Yesterday". A time with all bits set means
// there is none and gives "Never".
QString FormatBackupDay(uint64_t local_time, uint64_t local_now) {
  if (local_time == ~uint64_t{0}) return QStringLiteral("Never");
  const uint64_t day = local_time / kTicksPerDay;
  const uint64_t today = local_now / kTicksPerDay;
  const QLocale locale;
  const QDateTime t = ToDateTime(local_time);
  QString text;
  if (day == today) {
    text = QStringLiteral("Today ");
  } else if (day == today + 1) {
    text = QStringLiteral("Tomorrow ");
  } else if (day + 1 == today) {
    text = QStringLiteral("Yesterday ");
  } else {
    text = locale.toString(t.date(), QStringLiteral("dddd ")) ;
  }
  // The locale's short time, without its seconds where it has them.
  QString time_format = locale.timeFormat(QLocale::ShortFormat);
  // Takes the separator along with the seconds, so "h:mm:ss AP" becomes "h:mm AP".
  time_format.remove(QRegularExpression(QStringLiteral("[:.]?s+")));
  return text + locale.toString(t.date(), QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(t.time(), time_format);
}

// Shapes are given as fractions of `size`, so one drawing serves both the 16 and the 32 pixel
// image. paintEvent casts kOk and kError straight to an index, so those enum values must keep
// matching the check mark and the cross here.
QPixmap TodayItemWindow::StatusImage(int index, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  switch (index) {
    case 0: {  // green check mark
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(46, 160, 67));
      p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
      p.setPen(QPen(Qt::white, s / 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      QPainterPath tick;
      tick.moveTo(s * 0.28, s * 0.52);
      tick.lineTo(s * 0.44, s * 0.68);
      tick.lineTo(s * 0.72, s * 0.34);
      // Without this the open tick path would be closed and filled with the green brush.
      p.setBrush(Qt::NoBrush);
      p.drawPath(tick);
      break;
    }
    case 1:  // red cross
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(200, 30, 30));
      p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
      p.setPen(QPen(Qt::white, s / 7, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(s * 0.32, s * 0.32), QPointF(s * 0.68, s * 0.68));
      p.drawLine(QPointF(s * 0.68, s * 0.32), QPointF(s * 0.32, s * 0.68));
      break;
    case 2: {  // yellow warning sign
      QPainterPath triangle;
      triangle.moveTo(s / 2, s * 0.06);
      triangle.lineTo(s * 0.96, s * 0.9);
      triangle.lineTo(s * 0.04, s * 0.9);
      triangle.closeSubpath();
      p.setPen(QPen(QColor(120, 90, 0), s / 16));
      p.setBrush(QColor(250, 200, 20));
      p.drawPath(triangle);
      break;
    }
    case 3:  // the program: a blue box with a card
      p.setPen(QPen(QColor(20, 50, 120), s / 16));
      p.setBrush(QColor(40, 90, 190));
      p.drawRoundedRect(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8), s * 0.15, s * 0.15);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(s * 0.3, s * 0.22, s * 0.4, s * 0.3));
      break;
    default:  // clock
      p.setPen(QPen(QColor(40, 70, 140), s / 12));
      p.setBrush(QColor(250, 250, 255));
      p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
      p.setPen(QPen(QColor(30, 30, 30), s / 12, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(s / 2, s / 2), QPointF(s / 2, s * 0.24));
      p.drawLine(QPointF(s / 2, s / 2), QPointF(s * 0.72, s * 0.6));
      break;
  }
  return pixmap;
}

TodayItemWindow::TodayItemWindow(platform::Device* device, QWidget* parent) : QWidget(parent), device_(device) {
  setObjectName(QStringLiteral("TalvoBackupTodayWnd"));
  setWindowTitle(QStringLiteral("Talvo Backup Today"));
  const QLocale::Language language = QLocale().language();
  east_asian_ = language == QLocale::Chinese || language == QLocale::Japanese || language == QLocale::Korean;
  const int dpi_y = logicalDpiY();
  // At 96 dpi this gives 201 / 18 = 11 pixels, or 200 / 16 = 12 for the East Asian languages.
  const int height = (dpi_y * 2 + (east_asian_ ? 8 : 9)) / (east_asian_ ? 16 : 18);  // dpi / 9 (or 8), rounded
  label_font_ = font();
  label_font_.setPixelSize(height);
  label_font_.setWeight(east_asian_ ? QFont::Normal : QFont::Bold);
  value_font_ = label_font_;
  value_font_.setWeight(QFont::Normal);
  // Starts with no height; the screen sizes the window from the height that QueryRefresh reports.
  resize(240, 0);
  // The registry-change service and the shell's storage notifications: looked at
  // twice a second.
  seen_cards_ = InsertedCards(*device_);
  // The cards and the counter are noted before the timer starts, so what is already there does not
  // count as a change.
  seen_registry_change_ = device_->registry().ChangeCounter();
  connect(&watch_, &QTimer::timeout, this, &TodayItemWindow::CheckWatches);
  watch_.start(500);
}

TodayItemWindow::~TodayItemWindow() = default;

// The counter moves with other registry writes too, so it only decides whether "Notif" is worth
// reading. A re-read needs a different "Notif" value: a program that changes the times must write
// them first and "Notif" last, with a new number. A missing value, or one that is not 4 bytes,
// counts as 0.
void TodayItemWindow::CheckWatches() {
  const uint64_t change = device_->registry().ChangeCounter();
  if (change != seen_registry_change_) {
    seen_registry_change_ = change;
    platform::RegValue value;
    uint32_t notif = 0;
    if (device_->registry().GetValue(platform::RegRoot::kLocalMachine, kTodayKey, u"Notif", &value) == err::kOk &&
        value.data.size() == 4) {
      notif = Le32(value.data.data());
    }
    if (notif != seen_notif_) {
      seen_notif_ = notif;
      SendTodayMessage(this, kMessageNotifChanged, 0, 0);
    }
  }
  const QStringList cards = InsertedCards(*device_);
  if (cards != seen_cards_) {
    // A card that appeared is the media-inserted event; one that went away is none.
    for (const QString& c : cards) {
      // Only sets a flag; the folder is looked at in the next QueryRefresh.
      if (!seen_cards_.contains(c)) card_changed_ = true;
    }
    seen_cards_ = cards;
  }
}

// Gives an empty string for a missing value, another type or an empty text alike, and callers
// treat these the same. The text ends at the first null, at 260 characters or at the end of the
// data, whichever comes first; an odd last byte is ignored.
std::u16string TodayItemWindow::ReadString(std::u16string_view path, std::u16string_view name) const {
  platform::RegValue value;
  if (device_->registry().GetValue(platform::RegRoot::kLocalMachine, path, name, &value) != err::kOk) return {};
  if (value.type != platform::kRegSz) return {};
  std::u16string text;
  for (size_t i = 0; i + 1 < value.data.size() && text.size() < 260; i += 2) {
    const char16_t c = static_cast<char16_t>(value.data[i] | value.data[i + 1] << 8);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

// With `card_only` the times stay as they are and only an unknown state is looked up again, since
// a newly inserted card may hold the backup folder that could not be found before. A state already
// known is kept.
void TodayItemWindow::ReadState(bool card_only) {
  if (card_only && error_state_ != ErrorState::kUnknown) return;
  if (!card_only) {
    last_text_ = next_text_ = QStringLiteral("Never");
    has_next_ = false;
    const uint64_t now = device_->clock().LocalNow();
    platform::RegValue value;
    auto read_time = [&](std::u16string_view name, uint64_t* t) {
      if (device_->registry().GetValue(platform::RegRoot::kLocalMachine, kTodayKey, name, &value) != err::kOk ||
          value.data.size() != 8) {
        return false;
      }
      *t = 0;
      // Goes from the last byte to the first because the value is stored with its least
      // significant byte first.
      for (int i = 7; i >= 0; --i) *t = *t << 8 | value.data[static_cast<size_t>(i)];
      return true;
    };
    uint64_t t = 0;
    if (read_time(u"LDate", &t)) last_text_ = FormatBackupDay(t, now);
    if (read_time(u"SDate", &t)) {
      next_text_ = FormatBackupDay(t, now);
      // A stored time with all bits set means no next backup: the text is "Never" and the second
      // line goes away.
      has_next_ = t != ~uint64_t{0};
    }
  }
  // Each return below leaves the state reached so far: unknown without a folder, kOk without a
  // readable error file.
  error_state_ = ErrorState::kUnknown;
  const std::u16string folder = ReadString(kTodayKey, u"LPath");
  uint32_t attributes = 0;
  if (folder.empty() || device_->files().GetAttributes(folder, &attributes) != err::kOk ||
      (attributes & platform::kAttrDirectory) == 0) {
    return;
  }
  error_state_ = ErrorState::kOk;
  std::unique_ptr<platform::File> file;
  // Sharing writing lets the open succeed while another program has the file open for writing; a
  // refused open would leave the state at kOk.
  if (device_->files().CreateFile(folder + u"project.error", platform::kGenericRead,
                                  platform::kShareRead | platform::kShareWrite,
                                  platform::CreateDisposition::kOpenExisting, 0, &file) != err::kOk) {
    return;
  }
  uint8_t bytes[8];
  uint32_t read = 0;
  // An empty or short file keeps kOk, so an empty project.error means success. The status is in
  // bytes 4 to 7: 12000 there gives kCancelled, 5 gives kError.
  if (file->Read(bytes, sizeof bytes, &read) == err::kOk && read == sizeof bytes) {
    const uint32_t status = Le32(bytes + 4);
    error_state_ = status == kStatusCancelled || status == kStatusCall ? ErrorState::kCancelled : ErrorState::kError;
  }
}

// One long side is enough, so the orientation does not matter: 480 x 640 counts as large by its
// height, 240 x 320 does not.
bool TodayItemWindow::large_images() const {
  const QScreen* s = screen();
  if (s == nullptr) return false;
  const QSize size = s->size();
  return size.width() > 639 || size.height() > 479;
}

// Answers 1 when the screen should redraw. ReadState leaves "Never" or a date in both texts, so an
// empty one means that nothing has been read yet.
intptr_t TodayItemWindow::QueryRefresh(TodayListItem* item) {
  if (item == nullptr) return 0;
  intptr_t answer = 0;
  if (last_text_.isEmpty() || next_text_.isEmpty() || card_changed_) {
    ReadState(card_changed_);
    card_changed_ = false;
    answer = 1;
  }
  const int dpi = logicalDpiY();
  const int height = ScaleForDpi(has_next_ ? (east_asian_ ? 38 : 36) : (east_asian_ ? 19 : 18), dpi);
  // Compares with the height held in the screen's description, so a change is reported once: at 96
  // dpi a new second line turns 18 into 36 and answers 1, and the next call answers 0 if nothing
  // else has changed.
  if (static_cast<int>(item->height) != height) {
    item->height = static_cast<uint32_t>(height);
    answer = 1;
  }
  return answer;
}

intptr_t TodayItemWindow::OnMessage(const TodayMessage& m, bool* handled) {
  *handled = true;
  switch (m.message) {
    case kMessageNotifChanged:
      ReadState(false);
      return 0;
    // Accepted with nothing to do, which differs from the default case, where the sender learns
    // that the message was not handled.
    case kWmTodayClearCache:
    case kWmTodayUserNavigation:
      return 0;
    case kWmTodayQueryRefreshCache:
      return QueryRefresh(reinterpret_cast<TodayListItem*>(m.wparam));
    case kWmTodayReceivedSelection:
      selected_ = true;
      update();
      return 1;
    case kWmTodayLostSelection:
      selected_ = false;
      update();
      *handled = false;
      return 0;
    case kWmTodayAction:
      LaunchMainProgram();
      return 0;
    default:
      *handled = false;
      return 0;
  }
}

// Returns true even for a Today message that OnMessage does not know; the sender must look at
// `handled` to tell.
bool TodayItemWindow::event(QEvent* e) {
  if (e->type() == TodayMessage::EventType()) {
    auto* m = static_cast<TodayMessage*>(e);
    m->result = OnMessage(*m, &m->handled);
    return true;
  }
  return QWidget::event(e);
}

// sendEvent delivers at once and does not take ownership, so the message can live on the stack and
// holds the answer when the call returns.
QColor TodayItemWindow::ScreenColor(uint32_t id, QColor fallback) const {
  if (parentWidget() == nullptr) return fallback;
  TodayMessage m(kWmTodayGetColor, id, 0);
  QCoreApplication::sendEvent(parentWidget(), &m);
  return m.handled ? FromColorRef(m.result) : fallback;
}

void TodayItemWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The background: the highlight when selected, else the screen's watermark.
  if (selected_) {
    p.fillRect(rect(), ScreenColor(kTodayColorHighlight, QColor(0, 0, 128)));
  } else if (parentWidget() != nullptr) {
    // The parent paints straight into this window with the painter passed by address, which is
    // valid only during this call.
    TodayMessage m(kWmTodayDrawWatermark, reinterpret_cast<uintptr_t>(&p), reinterpret_cast<intptr_t>(this));
    QCoreApplication::sendEvent(parentWidget(), &m);
    if (!m.handled) p.fillRect(rect(), Qt::white);
  }
  const int dpi_x = logicalDpiX();
  const int dpi_y = logicalDpiY();
  // Gives 240 / 96 = 2 pixels at 96 dpi and 4 at 192.
  const int margin = ((dpi_y + 24) * 2) / 96;
  // The size the image is drawn at, not the size it takes on screen: drawPixmap scales it to
  // `icon`, which follows the dpi.
  const int image = large_images() ? 32 : 16;
  const int icon = ScaleForDpi(16, dpi_x);
  const int line = ScaleForDpi(line_height(), dpi_y);
  p.drawPixmap(QRect(margin, margin, icon, icon), StatusImage(3, image));
  // A cancelled or unknown result shows no image in the second column.
  const bool status = error_state_ == ErrorState::kOk || error_state_ == ErrorState::kError;
  if (status) {
    p.drawPixmap(QRect(ScaleForDpi(28, dpi_x), margin, icon, icon), StatusImage(static_cast<int>(error_state_), image));
  }
  if (has_next_) p.drawPixmap(QRect(ScaleForDpi(28, dpi_x), line, icon, icon), StatusImage(4, image));
  p.setPen(selected_ ? ScreenColor(kTodayColorHighlightedText, Qt::white) : ScreenColor(kTodayColorText, Qt::black));
  // The text moves right from 30 to 46 units when either line has an image in the second column,
  // which covers 28 to 44, so both lines start at the same place.
  const int x0 = ScaleForDpi(status || has_next_ ? 46 : 30, dpi_x);
  const QString last_label = QStringLiteral("Last:");
  const QString next_label = QStringLiteral("Next:");
  p.setFont(label_font_);
  const QFontMetrics metrics(label_font_);
  // The wider label sets where both values start; "Next:" counts only when its line is shown.
  const int label_width = std::max(metrics.horizontalAdvance(last_label), has_next_ ? metrics.horizontalAdvance(next_label) : 0);
  p.drawText(QRect(x0, margin, width() - x0, line), Qt::AlignLeft | Qt::AlignTop, last_label);
  if (has_next_) p.drawText(QRect(x0, margin + line, width() - x0, line), Qt::AlignLeft | Qt::AlignTop, next_label);
  const int x1 = x0 + label_width + margin;
  p.setFont(value_font_);
  if (has_next_) p.drawText(QRect(x1, margin + line, width() - x1, line), Qt::AlignLeft | Qt::AlignTop, next_text_);
  p.drawText(QRect(x1, margin, width() - x1, line), Qt::AlignLeft | Qt::AlignTop, last_text_);
}

// Asks the screen for the selection, which comes back as a message that sets selected_ before this
// call returns. The item is thus highlighted before the release starts the program.
void TodayItemWindow::mousePressEvent(QMouseEvent* e) {
  if (!selected_ && parentWidget() != nullptr) {
    SendTodayMessage(parentWidget(), kWmTodayTookSelection, reinterpret_cast<uintptr_t>(this), 0);
  }
  QWidget::mousePressEvent(e);
}

void TodayItemWindow::mouseReleaseEvent(QMouseEvent*) { LaunchMainProgram(); }

// Tries "InstallDir" first and "InstlDir" only when that is empty; with neither, a tap does
// nothing.
void TodayItemWindow::LaunchMainProgram() {
  std::u16string folder = ReadString(kAppsKey, u"InstallDir");
  if (folder.empty()) folder = ReadString(kAppsKey, u"InstlDir");
  if (folder.empty()) return;
  // Lets the stored folder end with a backslash or not: both give the same program path.
  if (folder.back() != u'\\') folder += u'\\';
  const std::u16string program = folder + u"TalvoBackup.exe";
  uint32_t attributes = 0;
  if (device_->files().GetAttributes(program, &attributes) != err::kOk) return;
  uint32_t pid = 0;
  // Failures stay quiet, as the shell's start without its error messages.
  (void)device_->processes().Start(program, u"", &pid);
}

}  // namespace talvo::today
