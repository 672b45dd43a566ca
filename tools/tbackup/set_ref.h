#pragma once
// How every tbackup command names a backup set of a project: "latest" (the newest by its
// time, pinned sets included), its folder name with or without the pin's "=", its time
// as the name shows it ("26-03-07 09-05"), its folder path, or a beginning of its name
// that only one set has; all without regard to case. A failure is reported through the
// context: 10 when there is no such set, 2 when the beginning fits several.
//
// Threading: the main thread.

#include <string_view>
#include <vector>

#include "project/backup_set.h"
#include "project/project.h"
#include "tools/tbackup/command.h"

namespace talvo::cli {

inline constexpr std::string_view kLatestSet = "latest";

// The project's sets, newest first (pinned ones included). 0 or the exit code.
int ListSetsNewestFirst(CommandContext& ctx, const Project& project, std::vector<BackupSet>* sets);

// The set `ref` names. `argument` names where `ref` came from in messages ("--update",
// or "" for a positional SET). 0 or the exit code.
int FindSet(CommandContext& ctx, const Project& project, std::string_view ref, std::string_view argument,
            BackupSet* set);

}  // namespace talvo::cli
