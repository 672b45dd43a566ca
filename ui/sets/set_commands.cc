/*
 * Carries out the commands on a backup set: verify, integrity check, comparison, differences,
 * restore, update and registry differences. Most follow one pattern: create a driver, run the
 * operation in the progress window, then show its results in a modal window. Those windows borrow
 * items owned by the driver's operation, so the driver is declared first and destroyed last.
 * ApplyFoundDifferences differs in using its caller's driver and handing the operation back. A
 * start that failed ends the command, whereas an error during the run often still leads to a
 * report.
 */
#include "ui/sets/set_commands.h"

#include <QWidget>

#include "core/error_text.h"
#include "core/prompter.h"
#include "engine/backup_operation.h"
#include "engine/backup_start.h"
#include "engine/operation_driver.h"
#include "platform/device.h"
#include "project/backup_set.h"
#include "project/set_checksum.h"
#include "restore/apply_differences.h"
#include "restore/compare_sets_operation.h"
#include "restore/differences_operation.h"
#include "restore/integrity_operation.h"
#include "restore/item_patterns.h"
#include "restore/report_verdict.h"
#include "restore/restore_operation.h"
#include "restore/registry_compare_operation.h"
#include "restore/restore_start.h"
#include "sysdata/registry_diff_report.h"
#include "core/card_list.h"
#include "core/device_folders.h"
#include "restore/set_items.h"
#include "restore/verify_operation.h"
#include "restore/verify_start.h"
#include "schedule/device_link.h"
#include "ui/framework/resources.h"
#include "ui/main/backup_completion.h"
#include "ui/framework/text_pages.h"
#include "ui/main/progress_window.h"
#include "ui/sets/differences_view.h"
#include "ui/sets/report_window.h"
#include "ui/sets/restore_choice.h"
#include "ui/sets/run_operation.h"

namespace talvo::ui {
namespace {

platform::Device& Dev() { return *platform::CurrentDevice(); }

// A start that failed or an operation that ended with an error, unless cancelled or
// declined.
void ShowFailure(Prompter* prompter, ErrorCode e) {
  if (e != err::kOk && !IsCancelCode(e) && e != err::kCancelledBeforeStart) ShowError(prompter, u"", u"", e);
}

// The restore's report: the items that took part.
void ShowRestoreReport(RestoreOperation& op, Prompter* prompter, QWidget* owner) {
  // Holds copies of the items that took part and lives until the modal report below has closed, as
  // ReportWindow requires.
  ItemList shown;
  uint32_t processed = 0;
  for (size_t i = 0; i < op.candidates.size(); ++i) {
    if (op.candidates[i].selected == 0) continue;
    auto copy = std::make_unique<BackupItem>(op.candidates[i]);
    // Adds 1 unless the item was aborted: with five selected items of which one was aborted,
    // processed is 4 against five rows.
    processed += copy->status != err::kAborted;
    (void)shown.Add(std::move(copy));
  }
  if (const auto note = RestoreReportNote(shown); note && prompter != nullptr) {
    prompter->ShowMessage(note->text, note->caption, kMbOk | kMbIconInformation);
  }
  // When a reset is needed, the menu makes Done reset the device; otherwise the report only
  // closes.
  ReportWindow report(&shown, ReportKind::kRestore, op.reset_needed ? kReportMenuReset : kReportMenuDoneOnly, processed,
                      op.elapsed, op.set_path, prompter, owner);
  report.DoModal();
}

// Restores the items of `paths` from the set (a partial restore), with the password that
// opens it.
void RestorePaths(Project* project, const std::u16string& set_path, const std::u16string& password,
                  const std::vector<std::u16string>& paths, Prompter* prompter, QWidget* owner) {
  ItemList items;
  if (const ErrorCode e = LoadSetItems(set_path, &items, nullptr, nullptr); e != err::kOk) {
    ShowFailure(prompter, e);
    return;
  }
  // An empty choice must not leave the loaded items selected, so each is deselected; the start
  // still runs and reports that there is nothing to restore.
  if (paths.empty()) {
    for (size_t i = 0; i < items.size(); ++i) items[i].selected = 0;  // "No files to restore"
  } else {
    SelectItemsByPatterns(paths, &items, nullptr);
  }
  if (!EnoughPowerToRestore(prompter)) return;
  RestoreStart start;
  start.set_path = set_path;
  start.password = password;
  start.owner = prompter;
  OperationDriver driver(project);
  // The start takes over the items, so `items` must not be used after this call.
  const OperationOutcome run = RunInProgressWindow(
      &driver, [&] { return StartPartialRestore(&driver, Dev(), start, std::move(items)); }, owner);
  if (!run.started) {
    ShowFailure(prompter, run.result);
    return;
  }
  // An error or cancel during the run does not suppress the report, which shows how far each item
  // got.
  ShowFailure(prompter, run.result);
  ShowRestoreReport(*driver.operation_as<RestoreOperation>(), prompter, owner);
}

}  // namespace

ApplyDifferencesOperation* ApplyFoundDifferences(OperationDriver* driver, bool to_device, const std::u16string& set_path,
                                                 Prompter* prompter, QWidget* owner) {
  // Only writing to the device needs a valid checksum and enough power. The checksum comes first,
  // so a set that fails it ends the command without a battery check.
  if (to_device && (!CheckSetChecksum(set_path, prompter) || !EnoughPowerToRestore(prompter))) return nullptr;
  const ApplyDirection direction = to_device ? ApplyDirection::kToDevice : ApplyDirection::kToSet;
  const OperationOutcome run =
      RunInProgressWindow(driver, [&] { return StartApplyDifferences(driver, Dev(), direction, prompter); }, owner);
  if (!run.started) {
    ShowFailure(prompter, run.result);
    return nullptr;
  }
  // Owned by the driver: the caller may use the pointer only while the driver keeps this
  // operation.
  auto* op = driver->operation_as<ApplyDifferencesOperation>();
  // An error from applying takes precedence over the run's result, so the user sees one message
  // and not two.
  if (op->applied != err::kOk && !IsCancelCode(op->applied)) {
    ShowError(prompter, kApplyErrorsPrefix, u"", op->applied);
  } else {
    ShowFailure(prompter, run.result);
  }
  // Done for both directions and also after an error, so that the newest set is looked up afresh.
  if (driver->project() != nullptr) ClearNewestSetCache(driver->project());
  return op;
}

// Verifies and reports in a loop until the report closes with anything but the request to verify
// again. Each round has a new driver, so no results carry over.
void VerifySet(Project* project, const std::u16string& set_path, bool restore_side, Prompter* prompter, QWidget* owner) {
  for (;;) {
    OperationDriver driver(project);
    const OperationOutcome run = RunInProgressWindow(
        &driver, [&] { return StartVerify(&driver, Dev(), set_path, restore_side, u"", prompter); }, owner);
    if (!run.started) {
      // A cancelled start ends silently; other failures get the verify message in front of the
      // error text.
      if (!IsCancelCode(run.result)) ShowError(prompter, Res().Message("verify_failed").toStdU16String(), u"", run.result);
      return;
    }
    ShowFailure(prompter, run.result);
    auto* op = driver.operation_as<VerifyOperation>();
    ShowVerifyVerdict(&op->items, prompter);
    ReportWindow report(&op->items, ReportKind::kVerify, kReportMenuVerify, op->processed, op->elapsed, set_path,
                        prompter, owner);
    // Only the backup side can open the registry differences; on the restore side no explainer is
    // set and Explain shows its text.
    if (!restore_side) {
      const std::u16string password = op->password;
      // The password is captured by value and the rest by reference, including the report as owner
      // of the new window. That holds because the report keeps this function and both end within
      // the same round.
      report.set_registry_explainer([&, password](const BackupItem& root) {
        ShowRegistryDifferences(project, set_path, prompter, &report, root.kind, password);
      });
    }
    if (report.DoModal() != kReportVerifyAgain) return;
  }
}

// Needs no device, unlike a verify: only the driver, the set and the prompter go to the start. The
// report offers no further commands.
void CheckSetIntegrity(Project* project, const std::u16string& set_path, Prompter* prompter, QWidget* owner) {
  OperationDriver driver(project);
  const OperationOutcome run =
      RunInProgressWindow(&driver, [&] { return StartIntegrityCheck(&driver, set_path, u"", prompter); }, owner);
  if (!run.started) {
    if (!IsCancelCode(run.result)) ShowError(prompter, Res().Message("verify_failed").toStdU16String(), u"", run.result);
    return;
  }
  ShowFailure(prompter, run.result);
  auto* op = driver.operation_as<IntegrityOperation>();
  ReportWindow report(&op->items, ReportKind::kIntegrity, kReportMenuDoneOnly, op->processed, op->elapsed, set_path,
                      prompter, owner);
  report.DoModal();
}

void CompareTwoSets(Project* project, const std::u16string& first, const std::u16string& second, Prompter* prompter,
                    QWidget* owner) {
  OperationDriver driver(project);
  const OperationOutcome run =
      RunInProgressWindow(&driver, [&] { return StartCompareSets(&driver, first, second, u"", prompter); }, owner);
  if (!run.started) {
    ShowFailure(prompter, run.result);
    return;
  }
  ShowFailure(prompter, run.result);
  auto* op = driver.operation_as<CompareSetsOperation>();
  // The report takes a single path, so it is tied to the first set.
  ReportWindow report(&op->items, ReportKind::kCompareSets, kReportMenuDoneOnly, op->processed, op->elapsed, first,
                      prompter, owner);
  report.DoModal();
}

void ShowDifferences(Project* project, const std::u16string& set_path, bool restore_side, Prompter* prompter,
                     QWidget* owner) {
  OperationDriver driver(project);
  std::u16string password;
  // Settled before the progress window opens; the check below then receives the password as an
  // argument.
  if (const ErrorCode e = SettleSetPassword(&driver, set_path, prompter, &password); e != err::kOk) {
    ShowFailure(prompter, e);
    return;
  }
  const OperationOutcome run = RunInProgressWindow(
      &driver, [&] { return StartDifferences(&driver, Dev(), set_path, restore_side, password, prompter); }, owner);
  // Stricter than a verify: an error or cancel during the run also ends the command, so the view
  // opens only on a complete check.
  if (!run.started || run.result != err::kOk) {
    ShowFailure(prompter, run.result);
    return;
  }
  DifferencesView view(&driver, set_path, restore_side, false, prompter, owner);
  view.DoModal();
}

void RestoreFromSet(Project* project, const std::u16string& set_path, Prompter* prompter, QWidget* owner) {
  std::u16string password;
  // Runs before the choice is offered and yields the password that both kinds of restore use
  // afterwards.
  if (const ErrorCode e = StartRestore(Dev(), project, set_path, prompter, &password); e != err::kOk) {
    ShowFailure(prompter, e);
    return;
  }
  ItemList items;
  (void)LoadSetItems(set_path, &items, nullptr, nullptr);  // only counted here
  RestoreChoicePage choice(set_path, items.size(), owner);
  const int chosen = choice.DoModal();
  if (chosen == RestoreChoicePage::kPartial) {
    // The items are picked in the differences view of the restore side.
    OperationDriver pick(project);
    const OperationOutcome run = RunInProgressWindow(
        &pick, [&] { return StartDifferences(&pick, Dev(), set_path, true, password, prompter); }, owner);
    if (!run.started || run.result != err::kOk) {
      ShowFailure(prompter, run.result);
      return;
    }
    DifferencesView view(&pick, set_path, true, true, prompter, owner);
    // Leaving the view in any other way than by picking abandons the restore.
    if (view.DoModal() != kDifferencesPicked) return;
    // The paths are read while the view still exists. RestorePaths loads the set again and makes
    // its own battery check and driver.
    RestorePaths(project, set_path, password, view.SelectedPaths(), prompter, owner);
    return;
  }
  // Back and a cancel stop here, before the battery check, so neither causes a low battery
  // message.
  if (chosen != RestoreChoicePage::kFull || !EnoughPowerToRestore(prompter)) return;
  RestoreStart start;
  start.set_path = set_path;
  start.password = password;
  // Read from the page after its dialog has ended; a partial restore never reaches this option.
  start.exact_copy = choice.exact_copy_chosen();
  start.owner = prompter;
  OperationDriver driver(project);
  const OperationOutcome run =
      RunInProgressWindow(&driver, [&] { return StartFullRestore(&driver, Dev(), start); }, owner);
  if (!run.started) {
    ShowFailure(prompter, run.result);
    return;
  }
  ShowFailure(prompter, run.result);
  ShowRestoreReport(*driver.operation_as<RestoreOperation>(), prompter, owner);
}

// Backs up again into the existing set with the project's password. The progress window opens only
// after a good start; the start's error or the run's result then goes to BackupCompletion, whose
// answer is returned.
bool UpdateSet(Project* project, const std::u16string& set_path, Prompter* prompter, QWidget* owner) {
  OperationDriver driver(project);
  ErrorCode result = StartBackup(&driver, true, set_path, project->password(), prompter);
  if (result == err::kOk) {
    ProgressWindow window(&driver, kProgressNoPhaseBar, true, owner);
    result = window.Run();
  }
  // Cleared before the completion step and on failure too, so that step does not work with the old
  // cached set.
  ClearNewestSetCache(project);
  return BackupCompletion(project, result, driver.operation_as<BackupOperation>(), prompter, owner);
}

// Compares the registry and shows the result as a page that can be exported. VerifySet passes the
// kind of the chosen root and the password the verify used.
void ShowRegistryDifferences(Project* project, const std::u16string& set_path, Prompter* prompter, QWidget* owner,
                             uint32_t only_root_kind, const std::u16string& password) {
  OperationDriver driver(project);
  const OperationOutcome run = RunInProgressWindow(
      &driver, [&] { return StartRegistryCompare(&driver, set_path, password, only_root_kind, prompter); }, owner);
  // A cancel leaves nothing to show, and ShowFailure stays silent for it. Other errors of the run
  // are shown, followed by the differences found.
  if (!run.started || IsCancelCode(run.result)) {
    ShowFailure(prompter, run.result);
    return;
  }
  ShowFailure(prompter, run.result);
  // Refers into the driver's operation, which therefore has to outlive both the window and the
  // export below.
  const RegistryDiff& diff = driver.operation_as<RegistryCompareOperation>()->diff;
  constexpr uint32_t kExport = 3;
  HtmlWindow window(Res().Dialog(264, "registry"), QString::fromStdU16String(RegistryDiffHtml(diff)), kCommandDone,
                    Res().Text("softkey.done"), kExport, Res().Dialog(270, "export"), owner);
  std::u16string path;
  // The path is asked for only if the window closed with the export key. AskExportPath refuses a
  // null prompter, so the messages below have one.
  if (window.DoModal() != static_cast<int>(kExport) || !AskExportPath(prompter, u"RegistryDiff.txt", &path)) return;
  const ErrorCode e = ExportRegistryDiffText(diff, path);
  if (e == err::kOk) {
    prompter->ShowMessage(Res().Message("exported").arg(QString::fromStdU16String(path)).toStdU16String(), u"", kMbOk);
  } else {
    ShowError(prompter, Res().Message("export_failed").toStdU16String(), u"", e);
  }
}

}  // namespace talvo::ui
