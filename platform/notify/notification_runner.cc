#include "platform/notify/notification_runner.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"

#include "platform/device.h"
#include "platform/process/process_table.h"
#include "platform/system/desktop_tool.h"

namespace talvo::platform {
namespace {

// Shows the bubble on the desktop session the runner belongs to, where there is one,
// with the desktop's notification tool. A tool that is missing or fails changes nothing:
// the bubble is recorded in the device either way.
void ShowOnDesktop(const ShownBubble& bubble) {
  (void)StartDesktopTool({"notify-send", "--app-name=Talvo Backup", ToUtf8(bubble.title), ToUtf8(bubble.text)}, false);
}

}  // namespace

ErrorCode RunDueNotifications(Device& device, std::vector<FiredNotification>* fired) {
  NotificationService& service = device.notifications();
  const FileTime now = device.clock().LocalNow();
  std::vector<NotificationEntry> due;
  if (ErrorCode e = service.TakeDue(now, &due)) return e;
  ErrorCode kept = err::kOk;
  for (const NotificationEntry& entry : due) {
    FiredNotification f;
    f.handle = entry.handle;
    f.due_local = entry.start_local;
    f.fired_local = now;
    f.application = entry.trigger.application;
    f.arguments = entry.trigger.arguments;
    if (!entry.trigger.application.empty()) {
      f.result = device.processes().Start(entry.trigger.application, entry.trigger.arguments, &f.pid);
    }
    if (entry.action.flags & kNotificationDialog) {
      ShownBubble b{entry.handle, now, entry.action.title, entry.action.text};
      if (ErrorCode e = service.RecordBubble(b); e && !kept) kept = e;
      ShowOnDesktop(b);
    }
    if (ErrorCode e = service.RecordFired(f); e && !kept) kept = e;
    if (fired) fired->push_back(std::move(f));
  }
  return kept;
}

ErrorCode RunNotificationLoop(Device& device, const std::atomic<bool>& stop, uint32_t poll_ms) {
  while (!stop.load()) {
    if (ErrorCode e = RunDueNotifications(device)) return e;
    uint32_t sleep_ms = poll_ms;
    FileTime next = 0;
    bool any = false;
    if (ErrorCode e = device.notifications().NextDue(&next, &any)) return e;
    if (any) {
      const FileTime now = device.clock().LocalNow();
      const FileTime wait_ms = next > now ? (next - now + 9999) / 10000 : 0;
      sleep_ms = static_cast<uint32_t>(std::min<FileTime>(sleep_ms, wait_ms));
    }
    if (sleep_ms > 0) device.clock().Sleep(sleep_ms);
  }
  return err::kOk;
}

}  // namespace talvo::platform
