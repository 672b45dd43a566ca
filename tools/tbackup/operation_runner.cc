/*
 * Runs one driver operation from the creation of its worker to its result, with SIGINT blocked
 * only while start creates the worker and the Ctrl-C handler installed only while the operation
 * runs.
 */
#include "tools/tbackup/operation_runner.h"

#include "engine/completion_queue.h"
#include "engine/operation_driver.h"
#include "tools/tbackup/interrupts.h"

namespace talvo::cli {

ErrorCode RunOperation(OperationDriver* driver, ProgressDisplay* display, const std::function<ErrorCode()>& start,
                       bool* started) {
  *started = false;
  {
    BlockInterruptsForNewThreads block;
    if (const ErrorCode e = start()) return e;
  }
  *started = true;
  CompletionQueue done;
  InterruptScope interrupts(display);
  driver->AttachAndRun(&done, display);
  const ErrorCode result = done.Wait();
  // Joined before the return, because the queue and the interrupt scope are locals that end with
  // this function.
  driver->Join();
  return result;
}

}  // namespace talvo::cli
