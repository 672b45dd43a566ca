#pragma once
// For the crash tests only: with TALVO_TEST_KILL_AFTER_ARCHIVES=N in the environment,
// the process kills itself (SIGKILL, as a power loss would end it) right after the Nth
// archive of a backup set is complete. Without the variable nothing is installed.

namespace talvo::cli {

void InstallCrashTestHookFromEnvironment();

}  // namespace talvo::cli
