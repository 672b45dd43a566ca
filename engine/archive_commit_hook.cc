/*
 * Keeps one process-wide hook; reporting loads it once, so removing it between check and call is
 * harmless.
 */
#include "engine/archive_commit_hook.h"

#include <atomic>

namespace talvo {
namespace {

std::atomic<ArchiveCommitHook> g_hook{nullptr};

}  // namespace

void SetArchiveCommitHook(ArchiveCommitHook hook) { g_hook.store(hook); }

void ReportArchiveCommitted(std::u16string_view archive_path) {
  if (ArchiveCommitHook hook = g_hook.load()) hook(archive_path);
}

}  // namespace talvo
