#pragma once
// The two backup operations as they run on the driver's worker: the backup the user
// starts (into a new set at the current time, or updating the set the starter chose),
// and the scheduled backup, which decides itself between a new set and reusing one and
// leaves its outcome in the project's operation log.
//
// Threading: the operation's worker thread, which owns the BackupOperation meanwhile.

#include <cstdint>

#include "base/error_code.h"

namespace talvo {

class BackupOperation;
class OperationDriver;

// Below this much free space the user is asked whether a backup that needs more goes on.
inline constexpr uint64_t kFreeSpaceQuestionLimit = 4ULL << 30;
inline constexpr char16_t kFreeSpaceQuestion[] =
    u"There might be not enough space on your card for a new backup.\nContinue?";

// The backup started by the user. The result is the status recorded for the set, or the
// error that ended the backup before (0x2000006B the set name is taken, 0x2000006C
// nothing selected, 12000 the user declined to go on with too little space, ...), which
// the set's "project.error" then records too.
[[nodiscard]] ErrorCode Backup(OperationDriver& driver, BackupOperation& backup);

// The scheduled backup: the same, with the set chosen by the scheduling rules (112 when
// the medium is too full for a new set) and an entry in the operation log. A project that
// encrypts without a stored password, or whose set to reuse does not open with the
// project's password (it changed since that set was written), ends with 1323 before
// anything is written.
[[nodiscard]] ErrorCode AutoBackup(OperationDriver& driver, BackupOperation& backup);

// Loads the project's selected items into the backup's list and sums their sizes. 0,
// 0x2000006C when nothing is selected, or the loader's error.
[[nodiscard]] ErrorCode LoadBackupItems(OperationDriver& driver, BackupOperation& backup, uint64_t* estimated_bytes);

}  // namespace talvo
