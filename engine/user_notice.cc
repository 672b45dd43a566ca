/*
 * Hands a notice to the installed notifier as its separate parts or, while none is installed,
 * builds the full message and puts it in the trace log.
 */
#include "engine/user_notice.h"

#include <atomic>

#include "base/format.h"
#include "core/trace_log.h"
#include "engine/user_time_format.h"
#include "platform/device.h"

namespace talvo {
namespace {

std::atomic<UserNotifier> g_notifier{nullptr};

}  // namespace

void SetUserNotifier(UserNotifier notifier) { g_notifier.store(notifier); }

std::u16string UserNoticeText(std::u16string_view project_name, std::u16string_view text) {
  std::u16string message = Format(u"%s: ", u"Talvo Backup");
  // A named project wins: `text` is dropped and the clock is not read.
  if (!project_name.empty()) {
    message += Format(u"See log for '%s' project", project_name);
    return message;
  }
  const FileTime now = platform::CurrentDevice()->clock().LocalNow();
  message += UserShortDate(now) + u" " + UserShortTime(now);
  if (!text.empty()) message += Format(u"; %s", text);
  return message;
}

void NotifyUser(std::u16string_view project_name, std::u16string_view text) {
  // Loaded once, so the pointer tested is the pointer called even if another thread swaps it.
  if (UserNotifier notifier = g_notifier.load()) {
    notifier(project_name, text);
    return;
  }
  TraceLog::log(0, u"UserNotice: %s\n", UserNoticeText(project_name, text));
}

}  // namespace talvo
