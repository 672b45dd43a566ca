#pragma once
// tbackup's schedule commands:
//   schedule [--project P] [--update|--full|--none] [--days LIST]
//            [--at HH:MM | --every N --from HH:MM --to HH:MM]
//                     shows or changes a project's schedule, then sets the alarm
//   next              the next scheduled backup over all projects, and the alarm

#include "tools/tbackup/command.h"

namespace talvo::cli {

const Command& ScheduleCommand();
const Command& NextCommand();

}  // namespace talvo::cli
