/*
 * Turns user notices into timed notifications: once InstallNoticeBubbles has run, NotifyUser
 * reaches PostNotice, which builds the text and registers it through PostTimedBubble.
 */
#include "schedule/notice_bubbles.h"

#include <string>

#include "engine/user_notice.h"
#include "platform/device.h"
#include "platform/notify/notification_service.h"

namespace talvo {
namespace {

void PostNotice(std::u16string_view project_name, std::u16string_view text) {
  PostTimedBubble(UserNoticeText(project_name, text));
}

}  // namespace

void PostTimedBubble(std::u16string_view text, uint64_t delay) {
  platform::Device& device = *platform::CurrentDevice();
  uint32_t handle = 0;
  (void)device.notifications().Register(platform::TimeTrigger(device.clock().LocalNow() + delay),
                                        platform::BubbleAction(u"Talvo Backup", std::u16string(text)), &handle);
}

// Goes through NotifyUser rather than straight to PostTimedBubble, so the notice reaches whichever
// notifier is installed.
void NoticeBubble::Post(std::u16string_view text) { NotifyUser(u"", text); }

void InstallNoticeBubbles() { SetUserNotifier(&PostNotice); }

}  // namespace talvo
