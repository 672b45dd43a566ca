#pragma once
// One long operation on a project, as the operation driver runs it: its kind, its body,
// and everything it works on and leaves behind (items, the set, counts, times). Each
// operation (the backups, and next restore, verify, the integrity check, FTP transfers)
// is a class of its own behind this interface, so the driver neither knows the bodies
// nor keeps their results.
//
// Ownership: the starter creates the operation and hands it to the driver, which keeps it
// until the next one is started, so its results can be read after the worker ended.
// Threading: the starter's thread fills the operation before the worker resumes; from
// then until the worker has ended, Run owns it on the worker thread; afterwards the
// driver's owner reads it.

#include <cstdint>

#include "base/error_code.h"
#include "core/options.h"

namespace talvo {

class OperationDriver;

enum class OperationKind : uint32_t {
  kBackup = 0,
  kAutoBackup = 1,
  kRestoreFull = 2,
  kRestorePartial = 3,
  kVerify = 4,
  kBackupDifferences = 5,
  kRestoreDifferences = 6,
  kCompareSets = 7,
  kDiff = 8,
  kRecompareContent = 9,
  kDiffRestore = 10,
  kDiffBackup = 11,
  kIntegrityCheck = 12,
  kRegistryCompare = 13,
  kFtpMirror = 14,  // an FTP transfer or deletion of a backup set
};

class Operation {
 public:
  explicit Operation(OperationKind kind) : kind_(kind) {}
  virtual ~Operation() = default;
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  OperationKind kind() const { return kind_; }
  // The body, on the driver's worker thread: the project, the progress display and the
  // owner come from `driver`. The result is what the listener is told.
  [[nodiscard]] virtual ErrorCode Run(OperationDriver& driver) = 0;

  // Set when applications were stopped for this operation.
  bool apps_stopped = false;

  // The program's options as they were when the driver was handed the operation
  // (OperationDriver::StartWorker, on the starter's thread). The window thread may change
  // GlobalOptions() while the worker runs, so the body reads this copy: it is written
  // before the worker starts and only read afterwards, which needs no lock.
  Options options;

 private:
  const OperationKind kind_;
};

}  // namespace talvo
