// "Schedule backup": when the project is backed up by the scheduler. The page stores the
// mode bits, the days and either the time of day ("At") or the interval and its daily
// window ("Every"); with the mode "None" the other values stay as they were.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QVBoxLayout>

#include "core/prompter.h"
#include "project/encryption_page_rules.h"
#include "ui/controls/edit_context_menu.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"
#include "ui/main/project_log_view.h"
#include "ui/setup/setup_pages.h"

namespace talvo::ui {
namespace {

// Shows the schedule of a project and stores it back into the context's copy of the record. The
// constructor fills the widgets from the record and connects the signals last; UpdateEnabled then
// greys out what the chosen mode and radio button do not use. StoreAndValidate reads the widgets
// back and is the one place here that writes to the record. The field schedule_seconds holds
// either an interval or a time of day, and schedule_kind tells which, so the two must change
// together.
constexpr uint32_t kLogButton = 1101;
// These are also the positions in the mode box, so the names must be added there in the order
// none, update, full.
constexpr int kModeNone = 0, kModeUpdate = 1, kModeFull = 2;

QTimeEdit* TimePicker(QWidget* parent) {
  auto* picker = new QTimeEdit(parent);
  picker->setDisplayFormat(QStringLiteral("h:mm AP"));
  picker->setFont(SystemFont(10));
  return picker;
}

// The hour wraps at 24, which keeps the QTime valid for a value past the day: 1470 minutes give
// 0:30.
QTime FromMinutes(uint32_t minutes) { return QTime(static_cast<int>(minutes / 60 % 24), static_cast<int>(minutes % 60)); }
uint16_t Minutes(const QTime& time) { return static_cast<uint16_t>(time.hour() * 60 + time.minute()); }

void Warn(Prompter* prompter, const QString& text, std::u16string_view caption) {
  if (prompter != nullptr) prompter->ShowMessage(text.toStdU16String(), caption, kMbOk | kMbIconExclamation);
}

}  // namespace

SchedulePage::SchedulePage(SetupContext* context, QWidget* owner) : DialogPage(257, owner), context_(context) {
  const ProjectRecord& r = context_->copy.record;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Px(6), Px(6), Px(6), Px(4));
  layout->setSpacing(Px(4));

  auto* mode_row = new QHBoxLayout;
  mode_ = new QComboBox(this);
  for (const char* name : {"none", "update", "full"}) mode_->addItem(Res().Dialog(257, name));
  // Update wins if both bits are set.
  mode_->setCurrentIndex((r.flags & kProjectFlagScheduledUpdate) != 0 ? kModeUpdate
                         : (r.flags & kProjectFlagScheduledFull) != 0 ? kModeFull
                                                                     : kModeNone);
  log_ = new QPushButton(Res().Dialog(257, "log"), this);
  connect(log_, &QPushButton::clicked, this, [this] { SendCommand(kLogButton, log_); });
  mode_row->addWidget(mode_, 1);
  mode_row->addWidget(log_);
  layout->addLayout(mode_row);

  auto* day_row = new QHBoxLayout;
  day_row->setSpacing(Px(1));
  static const char* const kDays[7] = {"mo", "tu", "we", "th", "fr", "sa", "su"};
  for (int i = 0; i < 7; ++i) {
    days_[i] = new QToolButton(this);
    days_[i]->setText(Res().Dialog(257, kDays[i]));
    days_[i]->setCheckable(true);
    // Bit 0 is Monday and bit 6 Sunday: Monday and Friday together are 1 + 16 = 17.
    days_[i]->setChecked((r.schedule_days & (1u << i)) != 0);
    days_[i]->setFont(SystemFont(10));
    days_[i]->setStyleSheet(QStringLiteral("QToolButton:checked { background: #3A6EA5; color: white; }"));
    days_[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    day_row->addWidget(days_[i]);
  }
  layout->addLayout(day_row);

  const bool every = (r.schedule_kind & kScheduleEvery) != 0;
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(Px(4));
  grid->setVerticalSpacing(Px(3));
  at_ = new QRadioButton(Res().Dialog(257, "at"), this);
  every_ = new QRadioButton(Res().Dialog(257, "every"), this);
  at_->setChecked(!every);
  every_->setChecked(every);
  at_time_ = TimePicker(this);
  // A time of day counts in seconds from midnight: 30600 / 60 = 510 minutes, shown as 8:30 AM. An
  // interval is no time of day, so the picker gets noon instead.
  at_time_->setTime(every ? QTime(12, 0) : FromMinutes(r.schedule_seconds / 60));
  interval_ = new QLineEdit(this);
  interval_->setMaxLength(2);
  // Lets 0 and 13 to 99 be typed; StoreAndValidate narrows this to 1 to 12.
  interval_->setValidator(new QIntValidator(0, 99, interval_));
  interval_->setMaximumWidth(Px(30));
  InstallEditContextMenu(interval_);
  const uint32_t hours = r.schedule_seconds / 3600;
  // The field takes two characters, so more than 99 hours are replaced by 12; 7200 seconds show as
  // 2.
  interval_->setText(every ? QString::number(hours > 99 ? 12 : hours) : QStringLiteral("12"));
  interval_label_ = new QLabel(Res().Dialog(257, "hours"), this);
  from_label_ = new QLabel(Res().Dialog(257, "from"), this);
  to_label_ = new QLabel(Res().Dialog(257, "to"), this);
  from_ = TimePicker(this);
  to_ = TimePicker(this);
  from_->setTime(FromMinutes(r.window_from));
  // An end of 0 is shown as 11:59 PM, the end of the day; an "Every" schedule then stores 1439 for
  // it.
  to_->setTime(r.window_to == 0 ? QTime(23, 59) : FromMinutes(r.window_to));
  grid->addWidget(at_, 0, 0);
  grid->addWidget(at_time_, 0, 1, 1, 2);
  auto* interval_row = new QHBoxLayout;
  interval_row->addWidget(interval_);
  interval_row->addWidget(interval_label_);
  interval_row->addStretch();
  grid->addWidget(every_, 1, 0);
  grid->addLayout(interval_row, 1, 1, 1, 2);
  grid->addWidget(from_label_, 2, 0, Qt::AlignRight);
  grid->addWidget(from_, 2, 1, 1, 2);
  grid->addWidget(to_label_, 3, 0, Qt::AlignRight);
  grid->addWidget(to_, 3, 1, 1, 2);
  layout->addLayout(grid);
  layout->addStretch();

  connect(mode_, &QComboBox::currentIndexChanged, this, &SchedulePage::UpdateEnabled);
  // One button is enough: the two exclude each other within the page, so at_ toggles on a change
  // either way.
  connect(at_, &QRadioButton::toggled, this, &SchedulePage::UpdateEnabled);
  // The window's ends push each other along.
  connect(from_, &QTimeEdit::timeChanged, this, [this](QTime t) {
    // Moving the start to 18:00 with the end at 17:00 takes the end to 18:00. That calls the other
    // handler, which finds the two equal and stops, so the pair cannot chase each other.
    if (t > to_->time()) to_->setTime(t);
  });
  connect(to_, &QTimeEdit::timeChanged, this, [this](QTime t) {
    if (t < from_->time()) from_->setTime(t);
  });
  UpdateEnabled();
}

void SchedulePage::UpdateEnabled() {
  const bool on = mode_->currentIndex() > kModeNone;
  const bool every = every_->isChecked();
  for (QToolButton* d : days_) d->setEnabled(on);
  at_->setEnabled(on);
  every_->setEnabled(on);
  at_time_->setEnabled(on && !every);
  for (QWidget* w : {static_cast<QWidget*>(interval_), static_cast<QWidget*>(interval_label_),
                     static_cast<QWidget*>(from_label_), static_cast<QWidget*>(to_label_),
                     static_cast<QWidget*>(from_), static_cast<QWidget*>(to_)}) {
    w->setEnabled(on && every);
  }
}

bool SchedulePage::OnCommand(uint32_t id) {
  if (id == kLogButton) {
    // The log is that of the project itself, not of the copy that the pages edit.
    ShowProjectLog(*context_->project, context_->prompter, this);
    return true;
  }
  return DialogPage::OnCommand(id);
}

bool SchedulePage::StoreAndValidate() {
  ProjectRecord& r = context_->copy.record;
  const int mode = mode_->currentIndex();
  if (mode < 0) return false;
  // Both mode bits are cleared first, so a switch from update to full does not leave two set; the
  // other flags are kept.
  r.flags &= static_cast<uint16_t>(~kProjectFlagsScheduled);
  if (mode == kModeUpdate) r.flags |= kProjectFlagScheduledUpdate;
  if (mode == kModeFull) r.flags |= kProjectFlagScheduledFull;
  if (mode == kModeNone) return true;
  uint8_t days = 0;
  for (int i = 0; i < 7; ++i) days = static_cast<uint8_t>(days | (days_[i]->isChecked() ? 1u << i : 0u));
  if (days == 0) {
    // Accepted all the same: the project is then never due.
    if (context_->prompter != nullptr) {
      context_->prompter->ShowMessage(Res().Message("no_day").toStdU16String(), u"", kMbOk | kMbIconExclamation);
    }
  }
  // True only with encryption on and no stored password. Mode "None" has returned by now, so it is
  // accepted without a stored password.
  if ((r.flags & (kProjectFlagEncrypt | kProjectFlagStorePassword)) == kProjectFlagEncrypt) {
    Warn(context_->prompter, Res().Message("store_password_needed"), Res().Text("caption.warning").toStdU16String());
    return false;
  }
  if (every_->isChecked()) {
    bool ok = false;
    const uint32_t hours = interval_->text().trimmed().toUInt(&ok);
    if (!ok || hours < 1 || hours > 12) {
      Warn(context_->prompter, Res().Message("invalid_interval"), Res().Text("caption.warning").toStdU16String());
      return false;
    }
    // The schedule values change only after the interval has passed its check; the mode bits were
    // already set above.
    r.schedule_seconds = hours * 3600;
    r.window_from = Minutes(from_->time());
    r.window_to = Minutes(to_->time());
    r.schedule_days = days;
    r.schedule_kind = kScheduleEvery;
    return true;
  }
  const QTime at = at_time_->time();
  // 2:30 PM gives 870 minutes, stored as 52200 seconds. The window fields keep their values here.
  r.schedule_seconds = static_cast<uint32_t>((at.hour() * 60 + at.minute()) * 60);
  r.schedule_days = days;
  r.schedule_kind = 0;
  return true;
}

}  // namespace talvo::ui
