/*
 * Sends a scheduled operation to AutoBackup and any other to Backup, and wipes the password upon
 * destruction.
 */
#include "engine/backup_operation.h"

#include "archive/secret_wipe.h"
#include "engine/backup_run.h"

namespace talvo {

BackupOperation::~BackupOperation() { WipeSecret(&password); }

ErrorCode BackupOperation::Run(OperationDriver& driver) {
  return kind() == OperationKind::kAutoBackup ? AutoBackup(driver, *this) : Backup(driver, *this);
}

}  // namespace talvo
