/*
 * Turns a processor fault in a callback into a return code by jumping out of the signal handler.
 * RunGuarded installs OnFault for the listed signals, marks a return point and runs the body;
 * OnFault stores the translated code and jumps back there. The state is global, so guards can
 * neither nest nor run on two threads at once.
 */
#include "schedule/crash_guard.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>

#include <cstdlib>

namespace talvo {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

sigjmp_buf g_jump;
volatile sig_atomic_t g_guarding = 0;
volatile uint32_t g_code = 0;
pthread_t g_guarded_thread;
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];

// Signals without a case of their own, SIGSEGV among them, count as access violations, 0xC0000005.
uint32_t ExceptionCode(int signal, const siginfo_t* info) {
  switch (signal) {
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        default: return 0xC0000090;
      }
    case SIGBUS: return info->si_code == BUS_ADRALN ? 0x80000002 : 0xC0000005;
    case SIGILL: return info->si_code == ILL_PRVOPC ? 0xC0000096 : 0xC000001D;
    case SIGTRAP: return 0x80000003;
    default: return 0xC0000005;
  }
}

void OnFault(int signal, siginfo_t* info, void*) {
  if (g_guarding && pthread_equal(pthread_self(), g_guarded_thread)) {
    // Cleared before the translation, so that a second fault in the handler takes the default path
    // instead of jumping again.
    g_guarding = 0;
    g_code = ExceptionCode(signal, info);
    siglongjmp(g_jump, 1);
  }
  // Not ours: the default action ends the process once the handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
}

}  // namespace

uint32_t RunGuarded(void (*body)(void* context), void* context) {
  // A stack of its own for the handler, so that a stack overflow is caught too.
  static char alternate_stack[64 * 1024];
  stack_t stack {};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = &OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &action, &g_previous[i]);

  uint32_t code = 0;
  g_guarded_thread = pthread_self();
  // The nonzero second argument saves the signal mask, which siglongjmp then restores.
  const int jumped = sigsetjmp(g_jump, 1);
  if (jumped == 0) {
    // Set only after sigsetjmp has filled g_jump; before that a fault has no valid place to return
    // to.
    g_guarding = 1;
    body(context);
    g_guarding = 0;
  } else {
    code = g_code;
  }
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  return code;
}

}  // namespace talvo
