#pragma once
// The sets of the FTP Backup Sets view: every set of the given projects that is on the
// device, on the server or both, one row each. A project's remote sets are the folders
// of its remote project folder (RemoteFolderOf its folder) whose names are set names of
// the device owner ("~" and then a pin's "=" skipped for the comparison, and the rest a
// set folder name with a time); a remote set whose local path matches a local set's
// character for character marks that row as on both sides. A name beginning with "~"
// is an upload that never completed: its remote result is 0x200001F8.
//
// Threading: the thread that runs the FTP command.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "base/filetime.h"
#include "ftp/ftp_log_view.h"
#include "ftp/ftp_session.h"
#include "project/project.h"

namespace talvo {

// MirrorSetRow::presence bits.
inline constexpr uint32_t kMirrorLocal = 1;
inline constexpr uint32_t kMirrorRemote = 2;

struct MirrorSetRow {
  std::u16string name;            // the set folder's name, without "~"
  std::u16string project_folder;  // ends in a backslash
  std::u16string local_set;       // project folder + name + "\", whether it is there or not
  std::u16string remote_set;      // its folder on the server, "~" kept; empty when not there
  FileTime time = 0;              // from the name
  uint32_t presence = 0;
  // The local set's status ("project.error"), or the result of the last download.
  ErrorCode local_result = 0;
  // The result of the last upload; 0x200001F8 for a folder marked "~".
  ErrorCode remote_result = 0;
  uint64_t bytes = 0;  // on the device

  bool local() const { return (presence & kMirrorLocal) != 0; }
  bool remote() const { return (presence & kMirrorRemote) != 0; }
};

// Adds a row for every set of the project on the device.
ErrorCode AddLocalMirrorRows(const Project& project, std::vector<MirrorSetRow>* rows);

// Lists the project's remote project folder and marks or adds the rows of its sets. A
// listing the server refuses with 5 or 2 (no such folder) means no remote sets.
ErrorCode AddRemoteMirrorRows(FtpSession& session, const Project& project, std::vector<MirrorSetRow>* rows);

// The rows of the projects, newest first: their local sets, then, in one session whose
// log goes to "ftplog" in `log_folder`, their remote sets. The session's failure is the
// result (12000 after its log was shown in `view`).
ErrorCode ListMirrorSets(const std::vector<const Project*>& projects, std::u16string_view log_folder,
                         FtpLogView* view, std::vector<MirrorSetRow>* rows);

}  // namespace talvo
