#pragma once
// The full copy of a backup set between the device and the server: every file and
// folder of the set, the upload followed by a new "manifest.info", the download without
// it. The steps of MirrorTransferSet (mirror_transfer.h) for a set on one side only.
//
// Threading: the operation's worker thread.

#include <string_view>

#include "base/error_code.h"
#include "ftp/ftp_session.h"
#include "ftp/mirror_support.h"

namespace talvo {

// Creates `remote_folder` (each folder on its path; only the last one's error counts),
// sends the set into it and writes its manifest.
ErrorCode UploadWholeSet(FtpSession& session, std::u16string_view local_set, std::u16string_view remote_folder,
                         MirrorProgress* progress);

// Lists the remote set (names checked: nothing is written when the listing is out of
// form), creates the local set folder, marks it as being written and copies everything
// but the manifest into it. *marked tells whether the mark was written, so that the
// caller records the result.
ErrorCode DownloadWholeSet(FtpSession& session, std::u16string_view remote_folder, std::u16string_view local_set,
                           MirrorProgress* progress, bool* marked);

// Uploads `bytes` as the server file `remote_path`.
ErrorCode UploadBytes(FtpSession& session, const std::string& bytes, std::u16string_view remote_path);

}  // namespace talvo
