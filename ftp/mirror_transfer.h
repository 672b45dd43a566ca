#pragma once
// Copying a backup set to the FTP server and back, and deleting it there: the full copy
// of a set that is on one side only, and the update of one that is on both, which moves
// only the archives whose files changed (told by "manifest.info" on the server), then
// "project.crc" and, for an upload, a new manifest.
//
// An upload works in the remote folder named "~" + the set's name and gives it the local
// set's name only when everything arrived, so a cut-off upload stays recognisable (and an
// update refuses it). A download marks the local set as a backup that never finished
// (status 0xFFFFFFFF in "project.error") until it ends, then records its result there.
//
// Names from the server (listings, the manifest) are checked before anything is written:
// a download writes only inside the local set folder, and a listing or a manifest out of
// form ends the command with 0x200001F8 before any change on either side.
//
// Every command opens its own session with the stored settings, its log written to
// "ftplog" in the log folder (the project folder) when it closes.
//
// Threading: the operation's worker thread (MirrorOperation); the display's cancel
// request from any thread stops the command with its code between chunks and files.

#include <string>
#include <string_view>

#include "base/error_code.h"
#include "engine/progress_display.h"
#include "ftp/ftp_log_view.h"

namespace talvo {

// Progress titles.
inline constexpr std::u16string_view kMirrorUploadTitle = u"FTP Upload";
inline constexpr std::u16string_view kMirrorDownloadTitle = u"FTP Download";
inline constexpr std::u16string_view kMirrorDeleteTitle = u"Deleting";

struct MirrorTransfer {
  std::u16string log_folder;     // where "ftplog" goes; empty for none
  std::u16string local_set;      // the set folder on the device, ending in a backslash
  // The set's folder on the server below the start folder ("/Storage Card/TalvoBackup/
  // Photos/Device Owner 26-03-07 09-05", RemoteFolderOf), with its "~" when it has one.
  // For an update into another remote set, that set's folder.
  std::u16string remote_set;
  bool update = false;
  bool download = false;
};

// Runs an upload, update or download. *attempted tells whether the session opened.
// Results: 0; 12000 or 0x20000070 when cancelled; 12000 also when the session could not
// be opened and its log was shown in `view` (may be null: the open's error then);
// 0x200001F8 for a listing or manifest out of form, or an update of a remote set whose
// upload never completed; 2 for a download update of a set without a manifest... the
// first error of the session or the device otherwise.
ErrorCode MirrorTransferSet(const MirrorTransfer& transfer, ProgressDisplay* progress, FtpLogView* view,
                            bool* attempted);

// Deletes a set on the server: renamed to "~" + its name first (so that a deletion cut
// off is an incomplete set), then every file and folder below it, the deepest first, and
// the folder itself.
ErrorCode MirrorDeleteRemoteSet(std::u16string_view log_folder, std::u16string_view remote_set,
                                ProgressDisplay* progress, FtpLogView* view);

}  // namespace talvo
