/*
 * Runs one operation at a time on a worker thread that is created suspended, so the listener and
 * display can be set before RunOnWorker reads them. StartWorker must therefore come before
 * AttachAndRun.
 */
#include "engine/operation_driver.h"

#include "core/trace_log.h"

namespace talvo {

OperationDriver::~OperationDriver() { worker_.reset(); }

ErrorCode OperationDriver::StartWorker(std::unique_ptr<Operation> operation) {
  if (running()) return err::kBusy;
  // The finished worker goes before the operation it ran is replaced.
  worker_.reset();
  listener_ = nullptr;
  progress_ = nullptr;
  operation_ = std::move(operation);
  // A null operation still clears the previous one, so its results are gone and no worker exists.
  if (!operation_) return err::kInvalidParameter;
  operation_->options = GlobalOptions();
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
  const ErrorCode result = operation_->Run(*this);
  if (listener_ != nullptr) listener_->OnOperationCompleted(result);
}

}  // namespace talvo
