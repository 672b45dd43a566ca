#pragma once
// The commands of talvo-device, one source file per group; main.cc lists them.

#include "tools/talvo-device/tool_context.h"

namespace talvo::devtool {

extern const Command kCreateCommand;  // device_commands.cc
extern const Command kInfoCommand;    // device_commands.cc
extern const Command kCardCommand;    // card_commands.cc
extern const Command kSetCommand;     // settings_commands.cc
extern const Command kRegCommand;     // registry_commands.cc
extern const Command kLsCommand;      // file_commands.cc
extern const Command kPutCommand;     // file_commands.cc
extern const Command kGetCommand;     // file_commands.cc
extern const Command kRmCommand;      // file_commands.cc
extern const Command kMkdirCommand;   // file_commands.cc
extern const Command kDbCommand;      // db_commands.cc
extern const Command kInstallCommand;  // install_command.cc
extern const Command kNotifydCommand;  // notify_commands.cc
extern const Command kNotifyCommand;   // notify_commands.cc
extern const Command kTodayCommand;    // today_command.cc
extern const Command kPowerCommand;    // state_commands.cc
extern const Command kPhoneCommand;    // state_commands.cc
extern const Command kSimCommand;      // state_commands.cc
extern const Command kResetCommand;    // process_commands.cc
extern const Command kPsCommand;       // process_commands.cc
extern const Command kKillCommand;     // process_commands.cc

}  // namespace talvo::devtool
