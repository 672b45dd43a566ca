/*
 * Translates between the schedule bits of a project record and the user's choices, and checks
 * changes to them. ApplyScheduleChange edits a copy and assigns it back only on acceptance. The
 * ScheduleCheck it returns can be turned into text by ScheduleCheckText.
 */
#include "schedule/schedule_settings.h"

namespace talvo {

ScheduleMode ScheduleModeOf(const ProjectRecord& record) {
  if (record.flags & kProjectFlagScheduledUpdate) return ScheduleMode::kUpdate;
  if (record.flags & kProjectFlagScheduledFull) return ScheduleMode::kFull;
  return ScheduleMode::kNone;
}

const char* ScheduleModeWord(ScheduleMode mode) {
  switch (mode) {
    case ScheduleMode::kUpdate: return "update";
    case ScheduleMode::kFull: return "full";
    case ScheduleMode::kNone: break;
  }
  return "none";
}

ScheduleCheck ApplyScheduleChange(const ScheduleChange& change, ProjectRecord* record) {
  ProjectRecord r = *record;
  const ScheduleMode mode = change.mode.value_or(ScheduleModeOf(r));
  // Both bits are cleared first, so the record never ends up with the two modes set together.
  r.flags &= static_cast<uint16_t>(~(kProjectFlagScheduledUpdate | kProjectFlagScheduledFull));
  if (mode == ScheduleMode::kUpdate) r.flags |= kProjectFlagScheduledUpdate;
  if (mode == ScheduleMode::kFull) r.flags |= kProjectFlagScheduledFull;
  // Mode None is stored ahead of the password, day and time checks; other fields in the change are
  // ignored.
  if (mode == ScheduleMode::kNone) {
    *record = r;
    return ScheduleCheck::kAccepted;
  }
  // True only when the encrypt bit is set and the store-password bit is not.
  if ((r.flags & (kProjectFlagEncrypt | kProjectFlagStorePassword)) == kProjectFlagEncrypt) {
    return ScheduleCheck::kNeedsStoredPassword;
  }
  if (change.days) r.schedule_days = *change.days & 0x7F;
  // An interval takes precedence when the change carries both kinds; 3 hours is stored as 10800
  // seconds.
  if (change.every_hours) {
    if (*change.every_hours < 1 || *change.every_hours > 12) return ScheduleCheck::kBadInterval;
    r.schedule_kind = kScheduleEvery;
    r.schedule_seconds = *change.every_hours * 3600;
  } else if (change.at_minutes) {
    if (*change.at_minutes >= 1440) return ScheduleCheck::kBadWindow;
    r.schedule_kind = 0;
    r.schedule_seconds = *change.at_minutes * 60;
  }
  if (change.from_minutes) r.window_from = *change.from_minutes;
  if (change.to_minutes) r.window_to = *change.to_minutes;
  // Tests the resulting window, including values the record already held, and for kind At too.
  // 1440 is refused because the day's end is written as 0.
  if (r.window_from >= 1440 || r.window_to >= 1440) return ScheduleCheck::kBadWindow;
  *record = r;
  return (r.schedule_days & 0x7F) == 0 ? ScheduleCheck::kAcceptedWithoutDays : ScheduleCheck::kAccepted;
}

std::u16string_view ScheduleCheckText(ScheduleCheck check) {
  switch (check) {
    case ScheduleCheck::kAcceptedWithoutDays: return u"No day selected";
    case ScheduleCheck::kNeedsStoredPassword: return u"You must enable \"Store Password\" to schedule encrypted backups";
    case ScheduleCheck::kBadInterval: return u"Invalid interval (hours). Range is 1-12";
    case ScheduleCheck::kBadWindow: return u"Invalid time";
    case ScheduleCheck::kAccepted: break;
  }
  return u"";
}

}  // namespace talvo
