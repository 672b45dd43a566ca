#pragma once
// The command rules of the FTP Backup Sets view, as functions its window calls: which
// menu entries a selected row enables, the checks and questions before a command (all
// through the prompter), what the command then runs, and how the rows and the user learn
// its outcome. The window runs the planned command itself (mirror_operation.h, or the
// set deletion of the device for "Delete From Card") between the two calls.
//
// Threading: the window thread (or the command line's one thread).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "ftp/mirror_sets.h"
#include "ftp/mirror_transfer.h"

namespace talvo {

class Prompter;

enum class MirrorCommand {
  kUpload,          // 32873
  kUpdateInto,      // an item of the "Update" submenu: 30000 + the other row's index
  kDownload,        // 32874
  kDeleteFromCard,  // 32845
  kDeleteFromFtp,   // 32875
};

inline constexpr int kMirrorUpdateCommandBase = 30000;
inline constexpr size_t kMirrorUpdateRowsMax = 100;

inline constexpr std::u16string_view kMirrorWarningCaption = u"Warning";
inline constexpr std::u16string_view kMirrorNoSetSelected = u"No set selected";
inline constexpr std::u16string_view kMirrorSetMissing = u"Either local or remote set missing";
inline constexpr std::u16string_view kMirrorAskDeleteFromCard = u"Delete Backup Set from card?";
inline constexpr std::u16string_view kMirrorAskDeleteFromFtp = u"Delete Backup Set from FTP?";
inline constexpr std::u16string_view kMirrorCannotSyncInvalid = u"Cannot sync an invalid backupset";
inline constexpr std::u16string_view kMirrorAskLocalInvalid = u"Local backupset is invalid.\nContinue anyway?";
inline constexpr std::u16string_view kMirrorAskRemoteInvalid = u"FTP backupset is invalid.\nContinue anyway?";
inline constexpr std::u16string_view kMirrorTransferFailed = u"Ftp Transfer Failed:";
inline constexpr std::u16string_view kMirrorDeleteFailed = u"Delete failed:";

struct MirrorUpdateItem {
  size_t row;            // the remote set to update into
  std::u16string label;  // "Update " + the row's date text
  int command;           // kMirrorUpdateCommandBase + row
};

struct MirrorMenuState {
  bool upload = false;
  bool download = false;
  bool delete_from_card = false;
  bool delete_from_ftp = false;
  bool update = false;  // the submenu
  std::vector<MirrorUpdateItem> update_items;
};

// The set's time as the view's "Date" column shows it: "7.3.26 9:05".
std::u16string MirrorDateText(FileTime time);

// The menu for the selected row (none: everything disabled). "Upload" and "Delete From
// Card" need the set on the device, "Download" and "Delete From FTP" on the server. The
// "Update" submenu, for a set on the device and not on the server, holds the other
// remote sets of the same project (an update renames the remote folder within its
// project's folder), of the first kMirrorUpdateRowsMax rows.
MirrorMenuState MirrorMenuFor(const std::vector<MirrorSetRow>& rows, std::optional<size_t> selected);

// What a command runs once its rules let it.
struct MirrorCommandPlan {
  MirrorCommand command = MirrorCommand::kUpload;
  size_t row = 0;
  std::optional<size_t> other;  // kUpdateInto: the remote set updated into
  // kUpload, kUpdateInto, kDownload: the transfer; kDeleteFromFtp: log_folder and
  // remote_set; kDeleteFromCard: local_set.
  MirrorTransfer transfer;
};

// Runs the rules before a command: the warnings for no selection and a missing side,
// the deletion questions, the refusal to update a remote set whose upload never
// completed, the questions for an invalid set. False when the command ends there (also
// when a question has nobody to answer it: a null prompter). `other` names the remote
// row of kUpdateInto.
bool PrepareMirrorCommand(const std::vector<MirrorSetRow>& rows, std::optional<size_t> selected,
                          MirrorCommand command, std::optional<size_t> other, Prompter* prompter,
                          MirrorCommandPlan* plan);

// After the command: updates the rows (a download makes the set local with its result;
// an upload stores the remote result and, when the session opened, makes the set remote;
// an update into another set moves the remote presence to this set; a deletion takes
// the side away, and the row when neither side is left) and shows a failure ("Ftp
// Transfer Failed:" or "Delete failed:" and the error's text; cancels are not shown).
void FinishMirrorCommand(std::vector<MirrorSetRow>* rows, const MirrorCommandPlan& plan, ErrorCode result,
                         bool attempted, Prompter* prompter);

}  // namespace talvo
