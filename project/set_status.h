#pragma once
// "project.error" of a backup set: the state of the last backup into the set. Eight bytes,
// little-endian: the kind of backup (0 started by the user, 1 scheduled) and its status
// (0xFFFFFFFF while it runs, or when it never finished; otherwise its error code). A
// backup that ends without error leaves the file empty; an empty or missing file means
// status 0.
//
// The status of the set last written or read is kept in memory and answers a repeated
// read of the same set. Threading: any thread; the remembered status is guarded inside.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_code.h"

namespace talvo {

inline constexpr std::u16string_view kSetStatusFileName = u"project.error";

inline constexpr uint32_t kSetKindUser = 0;
inline constexpr uint32_t kSetKindScheduled = 1;
inline constexpr uint32_t kSetStatusRunning = 0xFFFFFFFFu;

// Writes the file (empty for status 0) and, for a final status, tells the Today item.
ErrorCode WriteSetStatus(std::u16string_view set_path, uint32_t status, uint32_t kind);

// The status of the set. A missing file (or set folder) is status 0 and result 0. A file
// of 1 to 7 bytes gives 13 and a damaged file cannot tell that the backup finished, so
// *status is then 0xFFFFFFFF; so it is for any other read error, which is returned.
// `kind` may be null.
ErrorCode ReadSetStatus(std::u16string_view set_path, uint32_t* status, uint32_t* kind = nullptr);

// Drops the remembered status when it belongs to `set_path` (the set was renamed or
// deleted).
void ForgetSetStatus(std::u16string_view set_path);

// "Valid backup set", "There was a crash during backup", or "Backup completed with this
// error:" and the error's text on the next line.
std::u16string SetStatusText(uint32_t status);
// The caption of the status message.
inline constexpr std::u16string_view kSetStatusCaption = u"Backup set";

}  // namespace talvo
