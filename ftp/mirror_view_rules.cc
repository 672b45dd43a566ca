/*
 * Decides what can be done with a selected row of backup sets, asks the user where a rule needs
 * it, and folds the outcome back into the rows. PrepareMirrorCommand turns a row and a command
 * into a plan; the caller runs it and hands the same plan to FinishMirrorCommand. The plan refers
 * to rows by index, so the rows must keep their order between the two calls.
 */
#include "ftp/mirror_view_rules.h"

#include <algorithm>

#include "base/format.h"
#include "core/error_text.h"
#include "core/prompter.h"
#include "ftp/mirror_names.h"

namespace talvo {
namespace {

void Warn(Prompter* prompter, std::u16string_view text) {
  if (prompter != nullptr) prompter->ShowMessage(text, kMirrorWarningCaption, kMbOk | kMbIconExclamation);
}

// Without a prompter the answer is no, so a command that needs a yes ends instead of running
// unasked.
bool AskYes(Prompter* prompter, std::u16string_view text, std::u16string_view caption) {
  return prompter != nullptr && prompter->ShowMessage(text, caption, kMbYesNo | kMbIconQuestion) == kIdYes;
}

bool IsCancel(ErrorCode code) { return code == err::kAborted || code == err::kOperationAbortedByCall; }

// The folder an upload leaves behind when it fails: "~" + the name it worked in.
std::u16string IncompleteFolder(std::u16string_view remote_set) {
  // "/sets/A" gives "/sets/~A". A name that already carries the mark is kept, so a second failed
  // upload does not make it "~~A".
  const std::u16string name = RemoteNameOf(remote_set);
  if (!name.empty() && name[0] == kIncompleteMark) return std::u16string(remote_set);
  return RemoteJoin(RemoteParentOf(remote_set), kIncompleteMark + name);
}

}  // namespace

std::u16string MirrorDateText(FileTime time) {
  const SystemTime t = FileTimeToSystemTime(time);
  // Only the year and the minutes are padded: 2005 shows as "05", while day, month and hour keep a
  // single digit.
  return Format(u"%d.%d.%02d %d:%02d", t.day, t.month, t.year % 100, t.hour, t.minute);
}

MirrorMenuState MirrorMenuFor(const std::vector<MirrorSetRow>& rows, std::optional<size_t> selected) {
  MirrorMenuState menu;
  if (!selected || *selected >= rows.size()) return menu;
  const MirrorSetRow& row = rows[*selected];
  menu.upload = menu.delete_from_card = row.local();
  menu.download = menu.delete_from_ftp = row.remote();
  if (!row.local() || row.remote()) return menu;
  // The limit counts the rows looked at, not the items made, which keeps the commands between
  // 30000 and 30099. Row 7 gets 30007 even when it is the first item.
  for (size_t i = 0; i < rows.size() && i < kMirrorUpdateRowsMax; ++i) {
    if (i == *selected || !rows[i].remote() || rows[i].project_folder != row.project_folder) continue;
    menu.update_items.push_back(
        MirrorUpdateItem{i, u"Update " + MirrorDateText(rows[i].time), kMirrorUpdateCommandBase + static_cast<int>(i)});
  }
  menu.update = !menu.update_items.empty();
  return menu;
}

bool PrepareMirrorCommand(const std::vector<MirrorSetRow>& rows, std::optional<size_t> selected,
                          MirrorCommand command, std::optional<size_t> other, Prompter* prompter,
                          MirrorCommandPlan* plan) {
  if (!selected || *selected >= rows.size()) {
    Warn(prompter, kMirrorNoSetSelected);
    return false;
  }
  const MirrorSetRow& row = rows[*selected];
  // Null when there is no other row, its index is out of range, or it is the selected row itself.
  const MirrorSetRow* into = other && *other < rows.size() && *other != *selected ? &rows[*other] : nullptr;
  bool present = false;
  switch (command) {
    case MirrorCommand::kUpload:
    case MirrorCommand::kDeleteFromCard:
      present = row.local();
      break;
    case MirrorCommand::kDownload:
    case MirrorCommand::kDeleteFromFtp:
      present = row.remote();
      break;
    case MirrorCommand::kUpdateInto:
      // For kUpdateInto this is the one null check of `into`; the uses of `into` and `*other`
      // further down rest on it.
      present = row.local() && !row.remote() && into != nullptr && into->remote() &&
                into->project_folder == row.project_folder;
      break;
  }
  if (!present) {
    Warn(prompter, kMirrorSetMissing);
    return false;
  }

  *plan = MirrorCommandPlan();
  plan->command = command;
  plan->row = *selected;
  plan->transfer.log_folder = row.project_folder;
  plan->transfer.local_set = row.local_set;
  plan->transfer.remote_set = row.remote() ? row.remote_set : RemoteFolderOf(row.local_set);
  // The plan is filled before the question is asked, so it counts only when the function returns
  // true.
  switch (command) {
    case MirrorCommand::kDeleteFromCard:
      return AskYes(prompter, kMirrorAskDeleteFromCard, u"Delete");
    case MirrorCommand::kDeleteFromFtp:
      return AskYes(prompter, kMirrorAskDeleteFromFtp, u"Delete");
    case MirrorCommand::kUpload:
    case MirrorCommand::kDownload:
    case MirrorCommand::kUpdateInto:
      break;
  }

  const bool download = command == MirrorCommand::kDownload;
  // An upload or download of a set that is on both sides is an update too, and then the row's own
  // remote result decides whether it may run.
  const bool update = command == MirrorCommand::kUpdateInto || (row.local() && row.remote());
  const ErrorCode target_result = command == MirrorCommand::kUpdateInto ? into->remote_result : row.remote_result;
  if (update && target_result != err::kOk) {
    Warn(prompter, kMirrorCannotSyncInvalid);
    return false;
  }
  if (!download && row.local_result != err::kOk &&
      !AskYes(prompter, kMirrorAskLocalInvalid, kMirrorWarningCaption)) {
    return false;
  }
  // Reached with a bad remote result only for a set that is not on the device; one on both sides
  // was refused above without a question.
  if (download && row.remote_result != err::kOk &&
      !AskYes(prompter, kMirrorAskRemoteInvalid, kMirrorWarningCaption)) {
    return false;
  }
  plan->transfer.download = download;
  plan->transfer.update = update;
  if (command == MirrorCommand::kUpdateInto) {
    plan->other = *other;
    // Replaces the folder derived from the local set: the changes go into the folder the other row
    // has now.
    plan->transfer.remote_set = into->remote_set;
  }
  return true;
}

void FinishMirrorCommand(std::vector<MirrorSetRow>* rows, const MirrorCommandPlan& plan, ErrorCode result,
                         bool attempted, Prompter* prompter) {
  if (plan.row >= rows->size()) return;
  MirrorSetRow& row = (*rows)[plan.row];
  const bool deletion =
      plan.command == MirrorCommand::kDeleteFromCard || plan.command == MirrorCommand::kDeleteFromFtp;
  std::vector<size_t> emptied;
  switch (plan.command) {
    case MirrorCommand::kDownload:
      if (attempted) {
        row.presence |= kMirrorLocal;
        row.local_result = result;
      }
      break;
    case MirrorCommand::kUpload:
      // Stored even when nothing was attempted; presence and folder change only after an attempt.
      row.remote_result = result;
      if (attempted) {
        row.presence |= kMirrorRemote;
        row.remote_set = result == err::kOk ? RemoteFolderOf(row.local_set) : IncompleteFolder(plan.transfer.remote_set);
      }
      break;
    case MirrorCommand::kUpdateInto: {
      if (!plan.other || *plan.other >= rows->size() || !attempted) break;
      MirrorSetRow& into = (*rows)[*plan.other];
      // After a failure the remote folder stays with the other row, under its incomplete name, and
      // the selected row remains local only.
      if (result != err::kOk) {
        into.remote_result = result;
        into.remote_set = IncompleteFolder(plan.transfer.remote_set);
        break;
      }
      // The remote folder now belongs to the selected row. The other row loses it, and goes away
      // entirely if it had no local side.
      row.presence |= kMirrorRemote;
      row.remote_result = err::kOk;
      row.remote_set = RemoteFolderOf(row.local_set);
      into.presence &= ~kMirrorRemote;
      into.remote_set.clear();
      into.remote_result = err::kOk;
      if (into.presence == 0) emptied.push_back(*plan.other);
      break;
    }
    case MirrorCommand::kDeleteFromCard:
      if (result == err::kOk) row.presence &= ~kMirrorLocal;
      break;
    case MirrorCommand::kDeleteFromFtp:
      if (result == err::kOk) {
        row.presence &= ~kMirrorRemote;
        row.remote_set.clear();
        row.remote_result = err::kOk;
      }
      break;
  }
  if (row.presence == 0) emptied.push_back(plan.row);
  if (result != err::kOk && !IsCancel(result)) {
    ShowError(prompter, deletion ? kMirrorDeleteFailed : kMirrorTransferFailed, u"", result);
  }
  // Highest index first, because each erase moves the later rows down: with 2 and 5, erasing 2
  // first would make 5 point at the wrong row.
  std::sort(emptied.rbegin(), emptied.rend());
  for (const size_t i : emptied) rows->erase(rows->begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace talvo
