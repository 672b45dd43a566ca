/*
 * Counts down on each call of the archive commit hook and kills the process when the count reaches
 * zero.
 */
#include "tools/tbackup/crash_test_hook.h"

#include <signal.h>

#include <atomic>
#include <cstdlib>

#include "engine/archive_commit_hook.h"

namespace talvo::cli {
namespace {

std::atomic<long> g_archives_left{0};

void KillAfterArchives(std::u16string_view) {
  if (--g_archives_left == 0) raise(SIGKILL);
}

}  // namespace

void InstallCrashTestHookFromEnvironment() {
  const char* value = std::getenv("TALVO_TEST_KILL_AFTER_ARCHIVES");
  if (value == nullptr || *value == '\0') return;
  const long count = std::strtol(value, nullptr, 10);
  if (count <= 0) return;
  // The count must be in place before the hook is set, or an early call would miss it.
  g_archives_left.store(count);
  SetArchiveCommitHook(&KillAfterArchives);
}

}  // namespace talvo::cli
