#include "engine/operation_driver.h"

#include "core/trace_log.h"
#include "engine/backup_run.h"

namespace talvo {

OperationDriver::~OperationDriver() { worker_.reset(); }

ErrorCode OperationDriver::StartWorker() {
  if (running()) return err::kBusy;
  worker_.reset();
  listener_ = nullptr;
  progress_ = nullptr;
  state_.apps_stopped = false;
  const ErrorCode error = platform::WorkerThread::Create([this] { RunOnWorker(); }, &worker_);
  if (error != err::kOk) {
    TraceLog::logError(0, u"FATAL: CantCreateThread", error);
    return error;
  }
  return err::kOk;
}

void OperationDriver::AttachAndRun(OperationListener* listener, ProgressDisplay* progress) {
  if (!worker_) return;
  listener_ = listener;
  progress_ = progress;
  worker_->Resume();
}

void OperationDriver::Join() {
  if (worker_) worker_->Join();
}

bool OperationDriver::running() const { return worker_ != nullptr && !worker_->finished(); }

void OperationDriver::RunOnWorker() {
  const ErrorCode result = RunOperation(this);
  if (listener_ != nullptr) listener_->OnOperationCompleted(result);
}

ErrorCode RunOperation(OperationDriver* driver) {
  switch (driver->state().kind) {
    case OperationKind::kBackup:
      return Backup(driver);
    case OperationKind::kAutoBackup:
      return AutoBackup(driver);
    default:
      TraceLog::log(0, u"Operation %u is not available\n", static_cast<uint32_t>(driver->state().kind));
      return err::kNotSupported;
  }
}

}  // namespace talvo
