#include "engine/backup_operation.h"

#include "engine/backup_run.h"

namespace talvo {

ErrorCode BackupOperation::Run(OperationDriver& driver) {
  return kind() == OperationKind::kAutoBackup ? AutoBackup(driver, *this) : Backup(driver, *this);
}

}  // namespace talvo
