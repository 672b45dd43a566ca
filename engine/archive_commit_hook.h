#pragma once
// A hook that hears of every archive of a backup set once it is complete under its name
// (a cluster committed, a large-file archive finished). Nothing in the program needs it;
// it lets a test stop a process at a known point of a backup.
//
// Threading: the hook is called on the operation's worker thread, or on the thread of
// the archive committer that names the backup's clusters (one call at a time, in the
// order the archives take their names); installing it is atomic.

#include <string_view>

namespace talvo {

using ArchiveCommitHook = void (*)(std::u16string_view archive_path);

// Installs `hook` (null removes it).
void SetArchiveCommitHook(ArchiveCommitHook hook);
// Called by the storage phases after each archive is complete.
void ReportArchiveCommitted(std::u16string_view archive_path);

}  // namespace talvo
