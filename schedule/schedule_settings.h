#pragma once
// A project's schedule as the user sets it (the setup's "Scheduler" page, `tbackup
// schedule`): the mode, the weekdays, and a time of day or an interval of whole hours in
// a daily window, checked and written into the project record.
//
// Plain data and checks; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "project/project.h"

namespace talvo {

enum class ScheduleMode { kNone, kUpdate, kFull };

// The mode the record stands for: "Update" when its bit is set, else "Full Backup", else
// none.
ScheduleMode ScheduleModeOf(const ProjectRecord& record);
// "none", "update", "full".
const char* ScheduleModeWord(ScheduleMode mode);

// What the user asks to change; unset fields keep what the record holds.
struct ScheduleChange {
  std::optional<ScheduleMode> mode;
  std::optional<uint8_t> days;          // bit 0 Monday .. bit 6 Sunday
  std::optional<uint32_t> at_minutes;   // kind At: minutes after midnight
  std::optional<uint32_t> every_hours;  // kind Every: the interval
  std::optional<uint16_t> from_minutes;
  std::optional<uint16_t> to_minutes;   // 0 stands for 24:00
};

enum class ScheduleCheck {
  kAccepted,
  kAcceptedWithoutDays,  // accepted; the project is never due ("No day selected")
  kNeedsStoredPassword,  // encrypted without a stored password: refused
  kBadInterval,          // not 1-12 hours: refused
  kBadWindow,            // a time outside the day: refused
};

// Checks the change against the record and, when accepted, writes it: the mode bits, and
// for a scheduled mode the days and the kind's fields (kind At keeps the window as it
// was). Mode None keeps the other fields as they are. A refused change leaves the record
// untouched.
ScheduleCheck ApplyScheduleChange(const ScheduleChange& change, ProjectRecord* record);

// The warning the setup page shows for a check, "" for kAccepted.
std::u16string_view ScheduleCheckText(ScheduleCheck check);

}  // namespace talvo
