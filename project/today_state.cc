/*
 * Stores the parts of the record selected by a bit mask and, once the next time is written, raises
 * a counter through a second, separate opening of the same key.
 */
#include "project/today_state.h"

#include "base/byte_order.h"
#include "core/registry_key.h"
#include "core/trace_log.h"

namespace talvo {

void UpdateTodayState(std::u16string_view last_path, FileTime last_time, FileTime next_time,
                      uint32_t what) {
  if ((what & (kTodayWriteLast | kTodayWriteNext)) == 0) return;
  RegistryKey key(kTodayKeyPath);
  if (!key.open(u"", true)) {
    TraceLog::logError(0, u"TodayState", key.last_error());
    return;
  }
  uint8_t time_bytes[8];
  if (what & kTodayWriteLast) {
    key.setString(u"LPath", last_path);
    PutLe64(time_bytes, last_time);
    key.setBinary(u"LDate", time_bytes, sizeof time_bytes);
  }
  // This part comes last, so with both bits set LPath and LDate are already written when the
  // counter changes.
  if (what & kTodayWriteNext) {
    PutLe64(time_bytes, next_time);
    key.setBinary(u"SDate", time_bytes, sizeof time_bytes);
    AdvanceTodayNotif();
  }
  key.flush();
}

ErrorCode AdvanceTodayNotif() {
  TraceLog::log(1, u"Notifying today plugin\n");
  RegistryKey key(kTodayKeyPath);
  if (!key.open(u"", true)) return key.last_error();
  uint32_t counter = 0;
  // A missing value counts as 0 and is stored as 1; 0xFFFFFFFF wraps to 0, so a reader can rely on
  // a change but not on a larger number.
  if (!key.getDword(u"Notif", &counter)) counter = 0;
  const bool ok = key.setDword(u"Notif", counter + 1);
  const ErrorCode result = ok ? 0 : key.last_error();
  key.close();
  return result;
}

}  // namespace talvo
