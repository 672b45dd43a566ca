#pragma once
// How a backup that ran without a user tells the user about a problem: a timed bubble of
// the device's notification service, "Talvo Backup: See log for '%s' project". The
// scheduler installs the notifier that shows it; until one is installed the notice is
// written to the trace log, so that nothing is lost.
//
// Threading: any thread; installing is atomic and meant for start-up.

#include <string>
#include <string_view>

namespace talvo {

// `project_name` empty: a notice about no particular project, carrying `text`.
using UserNotifier = void (*)(std::u16string_view project_name, std::u16string_view text);

void SetUserNotifier(UserNotifier notifier);
void NotifyUser(std::u16string_view project_name, std::u16string_view text);

// The message of a notice: "Talvo Backup: " and, for a project, "See log for '%s'
// project"; otherwise the local date and time without seconds and, with a text, "; " and
// the text.
std::u16string UserNoticeText(std::u16string_view project_name, std::u16string_view text);

}  // namespace talvo
