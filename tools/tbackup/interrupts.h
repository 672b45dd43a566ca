#pragma once
// Ctrl-C during a long command: the first one asks the running operation to stop between
// items (12000) and says so; a second one ends the program at once. A command that ends
// because of it exits 130 (exit_codes.h).
//
// Threading: the scopes belong to the main thread; the signal reaches only the main
// thread, because the operation's worker is created while BlockInterruptsForNewThreads
// holds (the worker inherits the mask and its file calls are never interrupted).

#include <signal.h>

namespace talvo {
class ProgressDisplay;
}

namespace talvo::cli {

// While it lives, Ctrl-C asks `display` to stop.
class InterruptScope {
 public:
  explicit InterruptScope(ProgressDisplay* display);
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  struct sigaction previous_ {};
};

// Keeps SIGINT away from the threads created while it lives.
class BlockInterruptsForNewThreads {
 public:
  BlockInterruptsForNewThreads();
  ~BlockInterruptsForNewThreads();
  BlockInterruptsForNewThreads(const BlockInterruptsForNewThreads&) = delete;
  BlockInterruptsForNewThreads& operator=(const BlockInterruptsForNewThreads&) = delete;

 private:
  sigset_t previous_;
};

// Whether Ctrl-C asked an operation of this process to stop.
bool WasInterrupted();

}  // namespace talvo::cli
