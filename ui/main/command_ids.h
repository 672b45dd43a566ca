#pragma once
// The commands of the main window's menus and buttons, its controls and the window
// messages of its operations, with the values of the program's resources.

#include <cstdint>

namespace talvo::ui {

inline constexpr int kMenuBasic = 200;
inline constexpr int kMenuAdvanced = 207;
inline constexpr int kMainViewDialog = 251;

namespace cmd {
inline constexpr uint32_t kBasicBackupKey = 1;  // the left soft key "Backup" of menu 200
inline constexpr uint32_t kExit = 32768;
inline constexpr uint32_t kUpdateLast = 32780;
inline constexpr uint32_t kRestore = 32786;
inline constexpr uint32_t kVerifyLast = 32802;
inline constexpr uint32_t kCheckLast = 32803;
inline constexpr uint32_t kSchedule = 32804;
inline constexpr uint32_t kSetup = 32807;
inline constexpr uint32_t kAdvancedMode = 32808;
inline constexpr uint32_t kNewProject = 32811;
inline constexpr uint32_t kDeleteProject = 32812;
inline constexpr uint32_t kNewBackup = 32814;
inline constexpr uint32_t kBackupSets = 32815;
inline constexpr uint32_t kRenameProject = 32820;
inline constexpr uint32_t kReset = 32823;
inline constexpr uint32_t kBasicMode = 32824;
inline constexpr uint32_t kAllBackupSets = 32829;
inline constexpr uint32_t kRestoreAllSets = 32831;
inline constexpr uint32_t kHelp = 32848;
inline constexpr uint32_t kOptions = 32849;
inline constexpr uint32_t kNewProjectFromMenu = 32866;
inline constexpr uint32_t kMemoryInfo = 32867;
inline constexpr uint32_t kQuickTour = 32869;
inline constexpr uint32_t kFtpSets = 32871;
inline constexpr uint32_t kAllFtpSets = 32872;
inline constexpr uint32_t kFtpSetup = 32876;
inline constexpr uint32_t kFtpLog = 32877;
inline constexpr uint32_t kLastBackupStatus = 1024;
// Project n of the project list.
inline constexpr uint32_t kProjectBase = 35000;
inline constexpr uint32_t kMaxProjectsInMenu = 1000;
}  // namespace cmd

// Controls of the main page.
namespace ctl {
inline constexpr int kBackup = 1000;
inline constexpr int kRestore = 1007;
inline constexpr int kNextBackup = 1023;
inline constexpr int kLastBackup = 1024;
inline constexpr int kUpdate = 1059;
inline constexpr int kAdvancedRestore = 1060;
}  // namespace ctl

// Window messages of the operations and the scheduled run.
namespace msg {
inline constexpr uint32_t kProgressMode = 0x8064;        // wParam 0: without the phase bar
inline constexpr uint32_t kAttachAndRun = 0x806A;        // the progress window starts its operation
inline constexpr uint32_t kOperationCompleted = 0x806B;  // wParam: the operation's result
}  // namespace msg

}  // namespace talvo::ui
