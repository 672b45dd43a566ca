/*
 * Runs a mirror transfer or the deletion of a remote set as an operation on a driver's worker.
 * Each start function fills one operation object and hands it over; Run then picks the action by
 * the delete flag.
 */
#include "ftp/mirror_operation.h"

#include <memory>

#include "engine/operation_driver.h"

namespace talvo {

ErrorCode MirrorOperation::Run(OperationDriver& driver) {
  if (delete_remote) return MirrorDeleteRemoteSet(transfer.log_folder, transfer.remote_set, driver.progress(), log_view);
  return MirrorTransferSet(transfer, driver.progress(), log_view, &attempted);
}

ErrorCode StartMirrorTransfer(OperationDriver* driver, const MirrorTransfer& transfer, FtpLogView* view) {
  // Refused before anything is built while another operation runs.
  if (driver->running()) return err::kBusy;
  auto operation = std::make_unique<MirrorOperation>();
  operation->transfer = transfer;
  operation->log_view = view;
  return driver->StartWorker(std::move(operation));
}

ErrorCode StartMirrorDelete(OperationDriver* driver, std::u16string_view log_folder, std::u16string_view remote_set,
                            FtpLogView* view) {
  if (driver->running()) return err::kBusy;
  auto operation = std::make_unique<MirrorOperation>();
  operation->delete_remote = true;
  // Copied into strings the operation owns, so the caller's views need not outlive the call.
  operation->transfer.log_folder = std::u16string(log_folder);
  operation->transfer.remote_set = std::u16string(remote_set);
  operation->log_view = view;
  return driver->StartWorker(std::move(operation));
}

}  // namespace talvo
