/*
 * Turns the first Ctrl-C into a cancel request for one ProgressDisplay. A signal handler gets no
 * argument from whoever installs it, so InterruptScope hands the display over in a global atomic
 * pointer. Scopes must not overlap, because the end of one clears the pointer for both.
 */
#include "tools/tbackup/interrupts.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

#include "engine/progress_display.h"

namespace talvo::cli {
namespace {

std::atomic<ProgressDisplay*> g_display{nullptr};
// Nothing here resets it, so WasInterrupted still answers true after the scope has ended.
std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) {
  g_interrupted.store(true);
  if (ProgressDisplay* display = g_display.load()) display->RequestCancel(err::kAborted);
  static const char kMessage[] = "\ntbackup: stopping after the current item (Ctrl-C again ends at once)\n";
  // write may be called in a signal handler, stdio may not; the minus 1 leaves out the terminating
  // NUL.
  const ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)ignored;
}

}  // namespace

InterruptScope::InterruptScope(ProgressDisplay* display) {
  g_display.store(display);
  struct sigaction action {};
  action.sa_handler = &OnInterrupt;
  action.sa_flags = SA_RESETHAND | SA_RESTART;  // the second Ctrl-C ends the program
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous_);
}

InterruptScope::~InterruptScope() {
  sigaction(SIGINT, &previous_, nullptr);
  g_display.store(nullptr);
}

BlockInterruptsForNewThreads::BlockInterruptsForNewThreads() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

BlockInterruptsForNewThreads::~BlockInterruptsForNewThreads() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

bool WasInterrupted() { return g_interrupted.load(); }

}  // namespace talvo::cli
