#pragma once
// The FTP mirror's commands as operations of the project's driver, so that they run on
// its worker thread with the progress display and its cancel: an upload, update or
// download of a set (MirrorTransferSet) or the deletion of a remote set
// (MirrorDeleteRemoteSet). The starters hand the operation to the driver; the caller
// attaches its listener and display (OperationDriver::AttachAndRun) and reads
// `attempted` from the driver's operation afterwards.
//
// Threading: see engine/operation.h. The log view, when given, is called on the worker
// thread (after a session failed to open) and must pass the log to its own thread.

#include <string>
#include <string_view>

#include "base/error_code.h"
#include "engine/operation.h"
#include "ftp/ftp_log_view.h"
#include "ftp/mirror_transfer.h"

namespace talvo {

class MirrorOperation final : public Operation {
 public:
  MirrorOperation() : Operation(OperationKind::kFtpMirror) {}

  bool delete_remote = false;  // MirrorDeleteRemoteSet of transfer.remote_set
  MirrorTransfer transfer;
  FtpLogView* log_view = nullptr;  // not owned; may be null

  [[nodiscard]] ErrorCode Run(OperationDriver& driver) override;

  bool attempted = false;  // a transfer's session opened
};

// 0 and a suspended worker, 170 while an operation runs, or the worker's error.
ErrorCode StartMirrorTransfer(OperationDriver* driver, const MirrorTransfer& transfer, FtpLogView* view);
ErrorCode StartMirrorDelete(OperationDriver* driver, std::u16string_view log_folder, std::u16string_view remote_set,
                            FtpLogView* view);

}  // namespace talvo
