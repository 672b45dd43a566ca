#pragma once
// The registry record through which the Today-screen item learns about the latest backup
// and the next scheduled one: HKEY_LOCAL_MACHINE\Software\Talvo\Backup\Today with
// "LPath" (folder of the set the latest backup wrote), "LDate" (its time), "SDate" (the
// next alarm, all bytes 0xFF for none) and "Notif", a change counter the item watches.
//
// Threading: any thread; each call opens and closes the key on its own.

#include <cstdint>
#include <string_view>

#include "base/error_code.h"
#include "base/filetime.h"

namespace talvo {

inline constexpr std::u16string_view kTodayKeyPath = u"Software\\Talvo\\Backup\\Today";

// The SDate of "no next alarm".
inline constexpr FileTime kNoTodayTime = ~FileTime{0};

// What UpdateTodayState writes.
inline constexpr uint32_t kTodayWriteLast = 0x1;  // LPath and LDate
inline constexpr uint32_t kTodayWriteNext = 0x2;  // SDate, then Notif is advanced

// Writes the parts of the record that `what` names and flushes the key. A new last
// backup alone does not advance Notif: the item learns of it with the set's final status.
// Failures are logged, not returned (nothing the caller could do about them).
void UpdateTodayState(std::u16string_view last_path, FileTime last_time, FileTime next_time,
                      uint32_t what);

// Reads "Notif" (0 when missing), writes it back plus one. The registry's result.
ErrorCode AdvanceTodayNotif();

}  // namespace talvo
