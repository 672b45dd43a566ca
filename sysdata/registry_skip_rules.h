#pragma once
// Registry keys that backups leave alone. Key paths are below the root, begin with a
// backslash and have none at the end ("\System\State"); the root itself is "".
//
// All functions are pure and thread-safe.

#include <string_view>

#include "platform/win_constants.h"

namespace talvo {

// Keys that are never captured nor walked below, compared with the whole key path:
// "\System\State" of HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, "\Drivers\Active" of
// HKEY_LOCAL_MACHINE, "\Performance" of HKEY_CURRENT_USER (all without regard to case),
// and the Today item's "\Software\Talvo\Backup\Today" of HKEY_LOCAL_MACHINE (exact case).
bool IsCaptureSkipped(platform::RegRoot root, std::u16string_view key_path);

// Keys of HKEY_LOCAL_MACHINE that a restore neither creates nor writes: every path that
// begins, without regard to case, with "\Drivers\BuiltIn" or "\Drivers\Active". A plain
// prefix test, so "\Drivers\BuiltInX" is one of them too.
bool IsRestoreSkipped(platform::RegRoot root, std::u16string_view key_path);

}  // namespace talvo
