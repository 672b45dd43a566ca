// What follows a manual backup: its error, or the beep, the exit and turn-off decisions
// and the summary that the options ask for; then the reset when the backup stopped
// applications.
#include "ui/main/backup_completion.h"

#include "core/error_text.h"
#include "core/options.h"
#include "core/prompter.h"
#include "core/trace_log.h"
#include "device/device_reset.h"
#include "device/program_location.h"
#include "engine/backup_summary.h"
#include "platform/device.h"
#include "platform/sound/sound_service.h"
#include "project/backup_set.h"
#include "project/selection.h"
#include "restore/restore_services.h"
#include "schedule/launcher_file.h"
#include "schedule/startup.h"
#include "ui/framework/resources.h"
#include "ui/framework/text_pages.h"
#include "ui/sets/report_window.h"
#include "ui/sets/set_commands.h"

namespace talvo::ui {
namespace {

// Item statuses that BackupCompletion accepts as success. A different status on one item is enough
// to make the whole backup count as failed for the beep option.
constexpr uint32_t kBackedUp = 0x200003E9;
constexpr uint32_t kUnchanged = 0x200003E8;
// The summary's DoModal is compared with this to open the report, so it must differ from the
// window's other key values.
constexpr uint32_t kDetails = 3;
constexpr uint32_t kResetKey = 4;

// The turn-off that a reset would otherwise lose: the start-up after the reset runs the
// launcher, which starts the program with "turnoff".
void TurnOffAfterReset(platform::Device& device) {
  const std::u16string launcher = LauncherPath();
  (void)ExtractLauncher(launcher);  // logged; the shortcut is written all the same
  // A failed registration is only logged, because the caller goes on to the reset either way.
  if (const ErrorCode e = RegisterTurnOffAtStartup(device, launcher, RunningProgramPath(device))) {
    TraceLog::logError(0, u"CantRegisterTurnOff", e);
  }
}

}  // namespace

// The comparison is strict: a backup of exactly 300000000 units (30 s) is not long.
bool IsLongBackup(uint64_t duration) { return duration > kLongBackup; }

// Works on its arguments alone, which keeps the rules apart from the device. For example, with the
// exit and turn-off options both 2, no report and a duration of 450000000 (45 s), the backup is
// long, so exit and turn_off_on_exit are set. With the report on, exit stays false and
// turn_off_later is set instead.
CompletionDecision DecideCompletion(const Options& o, bool item_failed, uint64_t duration, bool reset_required) {
  CompletionDecision d;
  const bool long_backup = IsLongBackup(duration);
  // Option value 2 beeps only when an item failed; 1 and values above 2 beep regardless.
  d.beep = o.BeepAfterBackup == 1 || o.BeepAfterBackup > 2 || (o.BeepAfterBackup == 2 && item_failed);
  d.report = o.ReportAfterBackup != 0;
  // The report takes precedence over the exit: while it is wanted, the program stays open whatever
  // the exit option says.
  if (!d.report) d.exit = o.ExitAfterBackup == 1 || (o.ExitAfterBackup == 2 && long_backup);
  const bool turn_off = o.TurnOffAfterBackup == 1 || (o.TurnOffAfterBackup == 2 && long_backup);
  if (turn_off) {
    // At most one turn-off flag is set. The exit is tested first, even when a reset is required;
    // BackupCompletion then finds that case through TurnOffOnExit().
    if (d.exit) {
      d.turn_off_on_exit = true;
    } else if (!reset_required) {
      d.turn_off_later = true;
    } else {
      d.turn_off_after_reset = true;
    }
  }
  return d;
}

bool BackupCompletion(Project* project, ErrorCode result, const BackupOperation* backup, Prompter* prompter,
                      QWidget* owner) {
  platform::Device& device = *platform::CurrentDevice();
  // Stopped applications need the reset whatever became of the backup.
  const bool reset_required = backup != nullptr && backup->apps_stopped;
  // After an error the decision keeps its defaults, so the function returns false, but a required
  // reset still takes place below.
  CompletionDecision d;
  if (result != err::kOk) {
    if (result != err::kAborted && result != err::kOperationAbortedByCall) ShowError(prompter, u"", u"", result);
  } else {
    bool item_failed = false;
    // Without an operation no item counts as failed and the duration is 0, so the options for long
    // backups do not apply.
    if (backup != nullptr) {
      for (size_t i = 0; i < backup->items.size(); ++i) {
        const uint32_t status = backup->items[i].status;
        item_failed = item_failed || (status != kBackedUp && status != kUnchanged);
      }
    }
    d = DecideCompletion(GlobalOptions(), item_failed, backup != nullptr ? backup->duration : 0, reset_required);
    if (d.beep) (void)device.sounds().PlaySystemSound(u"SystemAsterisk", false);  // a beep that cannot sound is no error
    if (d.turn_off_on_exit) SetTurnOffOnExit(true);
    if (d.turn_off_later) TurnOffDevice(device, false);
    if (d.report && backup != nullptr) {
      const bool whole_device = project != nullptr && !HasDeviceSelection(*project);
      const QString html = QString::fromStdU16String(BackupSummary(backup->items, backup->duration, whole_device));
      HtmlWindow summary(Res().Dialog(264, "summary"), html,
                         reset_required ? kResetKey : kCommandDone,
                         reset_required ? Res().Menu(205, 32823) : Res().Text("softkey.done"), kDetails,
                         Res().Dialog(264, "details"), owner);
      if (summary.DoModal() == static_cast<int>(kDetails)) {
        ItemList items;
        // The report takes a pointer to an ItemList, so the items of the const operation are
        // copied. The list is declared before the report and therefore outlives it.
        for (size_t i = 0; i < backup->items.size(); ++i) (void)items.Add(std::make_unique<BackupItem>(backup->items[i]));
        ReportWindow report(&items, ReportKind::kBackup, reset_required ? kReportMenuReset : kReportMenuVerify,
                            static_cast<uint32_t>(items.size()), backup->duration, backup->last_set, prompter, owner);
        if (report.DoModal() == kReportVerifyAgain && project != nullptr) {
          VerifySet(project, backup->last_set, false, prompter, owner);
        }
      }
    }
  }
  if (!reset_required) return d.exit;
  // The start-up entry must be written before the reset. The second condition covers an exit with
  // turn-off, whose flag was set above.
  if (d.turn_off_after_reset || TurnOffOnExit()) TurnOffAfterReset(device);
  (void)DefaultRestoreServices().device->ResetWithNotice(prompter, true);
  return d.exit;
}

}  // namespace talvo::ui
