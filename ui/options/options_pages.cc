#include "ui/options/options_pages.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QIntValidator>
#include <QVBoxLayout>

#include <cstring>

#include "archive/password_scrambler.h"
#include "base/text.h"
#include "core/device_paths.h"
#include "core/error_text.h"
#include "core/options.h"
#include "core/prompter.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "ui/controls/edit_context_menu.h"
#include "ui/controls/wrap_check_box.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"
#include "ui/framework/text_pages.h"

namespace talvo::ui {
namespace {

constexpr uint32_t kViewLog = 1110;
constexpr uint32_t kClearLog = 1111;
// Both the viewer's second soft key and the DoModal result that key produces.
constexpr uint32_t kClearInViewer = 3;
constexpr size_t kPinLength = 30;

// The order of `names` is part of the stored format: BehaviorPage saves the index of the chosen
// item as the option's value, so reordering a list changes what saved options mean.
QComboBox* List(QWidget* parent, std::initializer_list<const char*> names) {
  auto* list = new QComboBox(parent);
  for (const char* name : names) list->addItem(Res().Dialog(261, name));
  return list;
}

QVBoxLayout* PageLayout(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(Px(6), Px(6), Px(6), Px(4));
  layout->setSpacing(Px(4));
  return layout;
}

}  // namespace

BehaviorPage::BehaviorPage(QWidget* owner) : DialogPage(261, owner) {
  const Options& o = GlobalOptions();
  auto* layout = PageLayout(this);
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  beep_ = List(this, {"never", "always", "on_error"});
  report_ = List(this, {"never", "always"});
  turn_off_ = List(this, {"never", "always", "after_long"});
  exit_ = List(this, {"never", "always", "after_long"});
  // Values beyond the list need a fallback, and it differs: a stored 7 shows "always" for the
  // beep, but "never" for turning off and exiting.
  beep_->setCurrentIndex(o.BeepAfterBackup > 2 ? 1 : o.BeepAfterBackup);
  // Any nonzero value shows as "always" and is stored back as 1.
  report_->setCurrentIndex(o.ReportAfterBackup != 0 ? 1 : 0);
  turn_off_->setCurrentIndex(o.TurnOffAfterBackup > 2 ? 0 : o.TurnOffAfterBackup);
  exit_->setCurrentIndex(o.ExitAfterBackup > 2 ? 0 : o.ExitAfterBackup);
  form->addRow(Res().Dialog(261, "beep"), beep_);
  form->addRow(Res().Dialog(261, "report"), report_);
  form->addRow(Res().Dialog(261, "turn_off"), turn_off_);
  form->addRow(Res().Dialog(261, "exit"), exit_);
  auto* note = new QLabel(Res().Dialog(261, "if_no_report"), this);
  note->setFont(SystemFont(10));
  form->addRow(QString(), note);
  layout->addLayout(form);
  layout->addStretch();
}

bool BehaviorPage::StoreAndValidate() {
  Options& o = GlobalOptions();
  // A list without a selection leaves its field as it was.
  if (beep_->currentIndex() >= 0) o.BeepAfterBackup = static_cast<uint8_t>(beep_->currentIndex());
  if (report_->currentIndex() >= 0) o.ReportAfterBackup = static_cast<uint32_t>(report_->currentIndex());
  if (turn_off_->currentIndex() >= 0) o.TurnOffAfterBackup = static_cast<uint8_t>(turn_off_->currentIndex());
  if (exit_->currentIndex() >= 0) o.ExitAfterBackup = static_cast<uint8_t>(exit_->currentIndex());
  return true;
}

SchedulerOptionsPage::SchedulerOptionsPage(QWidget* owner) : DialogPage(260, owner) {
  const Options& o = GlobalOptions();
  auto* layout = PageLayout(this);
  allow_ = new QCheckBox(Res().Dialog(260, "allow"), this);
  allow_->setChecked(o.AllowSchedule != 0);
  layout->addWidget(allow_);
  auto* battery_row = new QHBoxLayout;
  battery_row->addWidget(new QLabel(Res().Dialog(260, "battery"), this));
  battery_ = new QLineEdit(QString::number(o.MinSchedulerPower), this);
  // Room for a sign or a third digit, so that what is typed is clamped rather than cut.
  battery_->setMaxLength(3);
  battery_->setValidator(new QIntValidator(-99, 999, battery_));
  battery_->setMaximumWidth(Px(30));
  InstallEditContextMenu(battery_);
  battery_row->addWidget(battery_);
  battery_row->addWidget(new QLabel(QStringLiteral("%"), this));
  battery_row->addStretch();
  layout->addLayout(battery_row);
  turn_off_ = new WrapCheckBox(Res().Dialog(260, "turn_off"), this);
  turn_off_->setChecked(o.TurnOff != 0);
  abort_ = new QCheckBox(Res().Dialog(260, "abort"), this);
  abort_->setChecked(o.NoAbort == 0);
  countdown_ = new QCheckBox(Res().Dialog(260, "countdown"), this);
  countdown_->setChecked(o.NoCountdown == 0);
  layout->addWidget(turn_off_);
  layout->addWidget(abort_);
  layout->addWidget(countdown_);
  layout->addStretch();
}

bool SchedulerOptionsPage::StoreAndValidate() {
  Options& o = GlobalOptions();
  o.AllowSchedule = allow_->isChecked() ? 1 : 0;
  // toInt gives 0 for an empty field or a lone "-". The clamp then makes -5 into 0 and 150 into
  // 99, which fits the uint8_t.
  const int battery = battery_->text().trimmed().toInt();
  o.MinSchedulerPower = static_cast<uint8_t>(battery < 0 ? 0 : battery > 99 ? 99 : battery);
  o.TurnOff = turn_off_->isChecked() ? 1 : 0;
  o.NoAbort = abort_->isChecked() ? 0 : 1;
  o.NoCountdown = countdown_->isChecked() ? 0 : 1;
  return true;
}

// With a PIN in use, the first field is filled from the options and the retype field stays empty.
// shown_ remembers what was filled in, so that StoreAndValidate can tell an untouched PIN from a
// new one.
PinPage::PinPage(Prompter* prompter, QWidget* owner) : DialogPage(282, owner), prompter_(prompter) {
  const Options& o = GlobalOptions();
  auto* layout = PageLayout(this);
  use_ = new QCheckBox(Res().Dialog(282, "use"), this);
  use_->setChecked(o.UsePIN != 0);
  layout->addWidget(use_);
  auto* line = new QLabel(Res().Dialog(282, "line"), this);
  line->setContentsMargins(Px(18), 0, 0, 0);
  layout->addWidget(line);
  auto* form = new QFormLayout;
  pin_ = new QLineEdit(this);
  retype_ = new QLineEdit(this);
  for (QLineEdit* e : {pin_, retype_}) {
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(static_cast<int>(kPinLength));
    InstallEditContextMenu(e);
  }
  if (o.UsePIN != 0) {
    // ScramblePassword works in place, so it gets a copy and the options keep the scrambled form.
    uint8_t field[kPasswordFieldSize];
    std::memcpy(field, o.PIN, sizeof field);
    ScramblePassword(field, ScrambleDirection::kUnscramble);
    shown_ = GetPasswordField(field);
    pin_->setText(QString::fromStdU16String(shown_));
  }
  form->addRow(Res().Dialog(282, "pin"), pin_);
  form->addRow(Res().Dialog(282, "retype"), retype_);
  layout->addLayout(form);
  layout->addStretch();
}

// The order of the checks matters: length first, then "unchanged", then the retype. With "1234" in
// use, leaving it alone passes with an empty retype field, while "12345" must be typed twice. A
// refusal leaves the options as they were.
bool PinPage::StoreAndValidate() {
  Options& o = GlobalOptions();
  // Switching the PIN off wipes the stored bytes too. As UsePIN is then 0, switching it on again
  // needs the retype even for the same digits.
  if (!use_->isChecked()) {
    o.UsePIN = 0;
    std::memset(o.PIN, 0, sizeof o.PIN);
    return true;
  }
  const std::u16string pin = pin_->text().toStdU16String();
  // Returns false so that the checks can return it directly; without a prompter the input is still
  // refused, just without a message.
  auto refuse = [this](const char* message) {
    if (prompter_ != nullptr) prompter_->ShowMessage(Res().Message(message).toStdU16String(), u"", kMbOk | kMbIconStop);
    return false;
  };
  if (pin.size() < 3) return refuse("illegal_pin");
  if (o.UsePIN != 0 && pin == shown_) return true;  // unchanged: no retype needed
  if (retype_->text().toStdU16String() != pin) return refuse("wrong_retype_pin");
  // Scrambled in a local buffer first, so o.PIN never holds the readable form; UsePIN is set after
  // the bytes are in place.
  uint8_t field[kPasswordFieldSize];
  PutPasswordField(pin, field);
  ScramblePassword(field, ScrambleDirection::kScramble);
  std::memcpy(o.PIN, field, sizeof field);
  o.UsePIN = 1;
  // Storing the page again now counts as unchanged and asks for no retype.
  shown_ = pin;
  return true;
}

LogSetupPage::LogSetupPage(Prompter* prompter, QWidget* owner) : DialogPage(19, owner), prompter_(prompter) {
  const Options& o = GlobalOptions();
  auto* layout = PageLayout(this);
  enable_ = new QCheckBox(Res().Dialog(19, "enable"), this);
  enable_->setChecked(o.TraceLevel != 0);
  layout->addWidget(enable_);
  auto* row = new QHBoxLayout;
  level_label_ = new QLabel(Res().Dialog(19, "level"), this);
  level_ = new QComboBox(this);
  for (const char* name : {"brief", "medium", "detailed"}) level_->addItem(Res().Dialog(19, name));
  // Levels 1 to 3 are items 0 to 2. Level 0, which means off, and values above 3 preselect
  // "brief".
  level_->setCurrentIndex(o.TraceLevel >= 1 && o.TraceLevel <= 3 ? o.TraceLevel - 1 : 0);
  row->addWidget(level_label_);
  row->addWidget(level_, 1);
  layout->addLayout(row);
  auto* buttons = new QHBoxLayout;
  view_ = new QPushButton(Res().Dialog(19, "view"), this);
  clear_ = new QPushButton(Res().Dialog(19, "clear"), this);
  connect(view_, &QPushButton::clicked, this, [this] { SendCommand(kViewLog, view_); });
  connect(clear_, &QPushButton::clicked, this, [this] { SendCommand(kClearLog, clear_); });
  buttons->addWidget(view_);
  buttons->addWidget(clear_);
  layout->addLayout(buttons);
  layout->addStretch();
  auto enable_level = [this] {
    level_->setEnabled(enable_->isChecked());
    level_label_->setEnabled(enable_->isChecked());
  };
  connect(enable_, &QCheckBox::toggled, this, enable_level);
  // toggled is emitted on a change only, so the first state has to be applied by hand.
  enable_level();
}

bool LogSetupPage::StoreAndValidate() {
  Options& o = GlobalOptions();
  if (!enable_->isChecked()) {
    o.TraceLevel = 0;
  } else if (level_->currentIndex() >= 0) {
    // Adds back the 1 taken off in the constructor: "detailed" is item 2 and is stored as 3.
    o.TraceLevel = static_cast<uint8_t>(level_->currentIndex() + 1);
  }
  // Takes effect at once, without a restart.
  TraceLog::set_threshold(o.TraceLevel);
  return true;
}

// Line ends become markup: carriage returns are dropped and each line feed turns into a break, so
// "a\r\nb" becomes "a<br>b".
QString LogSetupPage::LogHtml(const std::string& ansi_text) {
  std::u16string text = AnsiToUtf16(ansi_text);
  std::u16string html = u"<html><body>";
  for (char16_t c : text) {
    if (c == u'\r') continue;
    if (c == u'\n') {
      html += u"<br>";
    } else {
      html += c;
    }
  }
  html += u"</body></html>";
  return QString::fromStdU16String(html);
}

bool LogSetupPage::OnCommand(uint32_t id) {
  platform::Device* device = platform::CurrentDevice();
  const std::u16string path(TraceLog::kPath);
  if (id == kViewLog) {
    std::vector<uint8_t> bytes;
    // The root goes in as an argument of its own, hence the path without its first character. Any
    // read error, not just a missing file, is reported as an empty log.
    if (ReadWholeFile(u"\\", path.substr(1), &bytes) != err::kOk) {
      if (prompter_ != nullptr) prompter_->ShowMessage(Res().Message("log_empty").toStdU16String(), u"", kMbOk | kMbIconStop);
      return true;
    }
    HtmlWindow viewer(Res().Dialog(19, "title"), LogHtml(std::string(bytes.begin(), bytes.end())), kCommandOk,
                      Res().Text("softkey.ok"), kClearInViewer, Res().Text("softkey.clear"), this);
    if (viewer.DoModal() == static_cast<int>(kClearInViewer)) (void)device->files().DeleteFile(path);  // no question
    return true;
  }
  if (id == kClearLog) {
    // Without a prompter nobody can confirm, so nothing is deleted. The command still counts as
    // handled.
    if (prompter_ == nullptr ||
        prompter_->ShowMessage(Res().Message("delete_really").toStdU16String(), u"", kMbYesNo | kMbIconQuestion) != kIdYes) {
      return true;
    }
    const ErrorCode e = device->files().DeleteFile(path);
    // A file that is already gone is what the user wanted, so it is not reported.
    if (e != err::kOk && e != err::kFileNotFound) ShowError(prompter_, u"", u"", e);
    return true;
  }
  return DialogPage::OnCommand(id);
}

// The order of the AddPage calls is the order of the pages. The last two keep the prompter
// pointer, so it must outlive the sheet.
std::unique_ptr<PropertySheet> MakeOptionsSheet(Prompter* prompter, QWidget* owner) {
  auto sheet = std::make_unique<PropertySheet>(13, owner);
  sheet->AddPage(std::make_unique<BehaviorPage>(sheet.get()));
  sheet->AddPage(std::make_unique<SchedulerOptionsPage>(sheet.get()));
  sheet->AddPage(std::make_unique<PinPage>(prompter, sheet.get()));
  sheet->AddPage(std::make_unique<LogSetupPage>(prompter, sheet.get()));
  return sheet;
}

// The temporary sheet lives until the end of the full expression, so it is destroyed after DoModal
// has returned and its result has been compared.
bool OptionsDialog(Prompter* prompter, QWidget* owner) { return MakeOptionsSheet(prompter, owner)->DoModal() == kResultOk; }

}  // namespace talvo::ui
