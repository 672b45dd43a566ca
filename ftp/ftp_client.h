#pragma once
// The FTP client as the mirror and the settings dialog use it: open a session with the
// stored settings (or test given ones), the folder and file commands, transfers and
// listings, and the session log ("ftplog") with its view.
//
// Threading: everything runs synchronously on the calling thread; a session belongs to
// the thread that opened it.

#include <memory>
#include <string_view>

#include "base/error_code.h"
#include "ftp/ftp_connection_settings.h"
#include "ftp/ftp_listing.h"
#include "ftp/ftp_log_view.h"
#include "ftp/ftp_session.h"

namespace talvo {

// The name of the session log file in a log folder.
inline constexpr std::u16string_view kFtpLogFileName = u"ftplog";

// Opens a session with the stored settings: 0x200001F9 when none are stored. With a log
// folder (a device folder path, empty for none) the log is written to "ftplog" there when
// the session closes. On failure the session is closed; with a log view the log is shown
// (command "Done") and the result is 12000, which callers do not report again; without
// one the result is the failure's code.
ErrorCode FtpOpen(std::unique_ptr<FtpSession>* session, std::u16string_view log_folder,
                  FtpLogView* view);
// Connects with `settings`, tells whether the control connection was secured, closes,
// and returns the connection's result; on failure shows the log (command "Done") when a
// view is given. Writes no log file.
ErrorCode FtpTest(const FtpConnectionSettings& settings, bool* secure, FtpLogView* view,
                  FtpSessionLog* log_out = nullptr);
// Writes the log file when one is set, closes the connections, frees the session.
void FtpClose(std::unique_ptr<FtpSession>* session);

inline ErrorCode FtpChangeFolder(FtpSession& s, std::u16string_view path, bool retry) {
  return s.ChangeFolder(path, retry);
}
inline ErrorCode FtpMakeFolder(FtpSession& s, std::u16string_view parent,
                               std::u16string_view name) {
  return s.MakeFolder(parent, name);
}
inline ErrorCode FtpRename(FtpSession& s, std::u16string_view folder,
                           std::u16string_view old_name, std::u16string_view new_name) {
  return s.Rename(folder, old_name, new_name);
}
inline ErrorCode FtpDelete(FtpSession& s, std::u16string_view path) { return s.Delete(path); }
inline ErrorCode FtpTransfer(FtpSession& s, std::u16string_view remote_path, uint32_t size,
                             bool download, FtpLocalStream& local,
                             FtpProgressCallback progress, void* context) {
  return s.Transfer(remote_path, size, download, local, progress, context);
}
inline ErrorCode FtpListBegin(FtpSession& s, std::u16string_view folder, FtpListing* listing) {
  return s.ListBegin(folder, listing);
}
inline ErrorCode FtpListNext(FtpSession& s, FtpListing* listing, FtpDirEntry* entry) {
  return s.ListNext(listing, entry);
}
inline ErrorCode FtpListEnd(FtpSession& s, FtpListing* listing) { return s.ListEnd(listing); }

// Shows "ftplog" of `folder` (commands "Ok" and "Clear"; "Clear" deletes the file).
// False when there is no log file.
bool FtpReadLog(std::u16string_view folder, FtpLogView* view);

}  // namespace talvo
