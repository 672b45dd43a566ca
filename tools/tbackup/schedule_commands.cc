/*
 * Implements the `schedule` and `next` commands over the project files, the shared schedule code
 * and the device's notification service. RunSchedule turns its options into a ScheduleChange,
 * applies it to the loaded project record, saves the project and then sets the alarm again;
 * without a change it goes straight to showing the record. RunNext loads the listed projects and
 * picks the earliest run among them. Both read the alarm back from the notification service, so
 * the alarm they print is the registered one and not a computed one.
 */
#include "tools/tbackup/schedule_commands.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/text.h"
#include "core/options.h"
#include "platform/device.h"
#include "platform/notify/notification_service.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "schedule/alarms.h"
#include "schedule/launcher_file.h"
#include "schedule/next_run_time.h"
#include "schedule/schedule_settings.h"
#include "tools/tbackup/error_words.h"
#include "tools/tbackup/json_writer.h"
#include "tools/tbackup/project_ref.h"
#include "tools/tbackup/set_command_support.h"

namespace talvo::cli {
namespace {

using Takes = OptionSpec::Takes;

// The index is the bit number in a day mask: mo is bit 0 and su is bit 6, so mo,we,fr is 1 + 4 +
// 16 = 0x15. Parsing, text and JSON output share this order.
constexpr const char* kDayWords[7] = {"mo", "tu", "we", "th", "fr", "sa", "su"};

// "mo,we,fr", or one of the words all, weekdays, weekend, none.
bool ParseDays(const std::string& text, uint8_t* days) {
  // The comma operator stores the mask and then returns true. 0x7F sets bits 0 to 6, 0x1F the five
  // from mo to fr, 0x60 bits 5 and 6 for sa and su.
  if (text == "all") return *days = 0x7F, true;
  if (text == "weekdays") return *days = 0x1F, true;
  if (text == "weekend") return *days = 0x60, true;
  if (text == "none") return *days = 0, true;
  uint8_t mask = 0;
  size_t start = 0;
  // With <= an empty text or a trailing comma still yields one empty word, which matches no day
  // and is refused: for "mo," the second round starts at 3, the text's size.
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    const std::string word = ToUtf8(ToLower(FromUtf8(text.substr(start, comma - start))));
    bool found = false;
    for (int d = 0; d < 7; ++d) {
      if (word == kDayWords[d]) {
        mask |= static_cast<uint8_t>(1u << d);
        found = true;
      }
    }
    // One unknown word refuses the whole list, and *days keeps its old value since it is written
    // only after the loop. A day given twice just sets the same bit again.
    if (!found) return false;
    start = comma + 1;
  }
  *days = mask;
  return true;
}

// Reverse of ParseDays for a list: 0x15 gives "mo,we,fr". An empty mask gives "none", which
// ParseDays reads back as 0; a full mask is spelled out and not shortened to "all".
std::string DaysText(uint8_t days) {
  std::string text;
  for (int d = 0; d < 7; ++d) {
    if ((days & (1u << d)) == 0) continue;
    if (!text.empty()) text += ',';
    text += kDayWords[d];
  }
  return text.empty() ? "none" : text;
}

// "HH:MM" to minutes after midnight; "24:00" (the end of a window) when `allow_24`.
bool ParseClock(const std::string& text, bool allow_24, uint32_t* minutes) {
  const size_t colon = text.find(':');
  // The hour may have one or two characters, the minutes need exactly two: "7:05" has its colon at
  // 1 and size 4 and passes, "07:5" has size 4 where 5 is needed.
  if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() != colon + 3) return false;
  if (text.find_first_not_of("0123456789:") != std::string::npos) return false;
  const uint32_t hours = static_cast<uint32_t>(std::stoul(text.substr(0, colon)));
  const uint32_t mins = static_cast<uint32_t>(std::stoul(text.substr(colon + 1)));
  if (mins > 59) return false;
  // Only 24:00 itself passes here; 24:30, or 24:00 without allow_24, falls through to the test for
  // hours above 23 and is refused.
  if (hours == 24 && mins == 0 && allow_24) return *minutes = 1440, true;
  if (hours > 23) return false;
  *minutes = hours * 60 + mins;
  return true;
}

std::string ClockText(uint32_t minutes) { return ToUtf8(Format(u"%02u:%02u", minutes / 60, minutes % 60)); }

// The program's alarm in the notification service: its time, or kNoScheduledTime.
FileTime RegisteredAlarm() {
  std::vector<platform::NotificationEntry> entries;
  if (platform::CurrentDevice()->notifications().List(&entries) != err::kOk) return kNoScheduledTime;
  for (const auto& e : entries) {
    if (IsLauncherPath(e.trigger.application)) return e.start_local;
  }
  return kNoScheduledTime;
}

void JsonTimeOrNull(JsonWriter& j, FileTime t) {
  if (t == kNoScheduledTime) {
    j.Null();
  } else {
    j.Time(t);
  }
}

std::string TimeText(FileTime t) {
  if (t == kNoScheduledTime) return "none";
  return IsoLocalTime(t);
}

// Writes its keys into an object the caller has already opened and will close, so RunSchedule can
// add "alarm" behind them. Depending on the kind, either every_hours, from and to are written, or
// at.
void WriteScheduleJson(JsonWriter& j, const Project& p, FileTime next) {
  const ProjectRecord& r = p.record;
  const bool every = (r.schedule_kind & kScheduleEvery) != 0;
  j.Key("project");
  j.String(p.name());
  j.Key("mode");
  j.String(ScheduleModeWord(ScheduleModeOf(r)));
  j.Key("days");
  j.BeginArray();
  for (int d = 0; d < 7; ++d) {
    if (r.schedule_days & (1u << d)) j.String(kDayWords[d]);
  }
  j.EndArray();
  j.Key("kind");
  j.String(every ? "every" : "at");
  if (every) {
    j.Key("every_hours");
    // For this kind schedule_seconds is the interval, so 14400 is 4 hours; for the other kind it
    // is read as a time of day, 27000 being 450 minutes or 07:30.
    j.Unsigned(r.schedule_seconds / 3600);
    j.Key("from");
    j.String(ClockText(r.window_from));
    j.Key("to");
    // A window end of 0 means midnight at the end of the day; 1440 makes ClockText print 24:00 and
    // not 00:00.
    j.String(ClockText(r.window_to == 0 ? 1440 : r.window_to));
  } else {
    j.Key("at");
    j.String(ClockText((r.schedule_seconds % 86400) / 60));
  }
  j.Key("next_run");
  JsonTimeOrNull(j, next);
}

void PrintSchedule(CommandContext& ctx, const Project& p, FileTime next) {
  const ProjectRecord& r = p.record;
  const ScheduleMode mode = ScheduleModeOf(r);
  std::fprintf(ctx.out, "Project   %s\n", U8(p.name()).c_str());
  std::fprintf(ctx.out, "Mode      %s\n", ScheduleModeWord(mode));
  std::fprintf(ctx.out, "Days      %s\n", DaysText(r.schedule_days).c_str());
  if (r.schedule_kind & kScheduleEvery) {
    std::fprintf(ctx.out, "Every     %u hours from %s to %s\n", r.schedule_seconds / 3600,
                 ClockText(r.window_from).c_str(), ClockText(r.window_to == 0 ? 1440 : r.window_to).c_str());
  } else {
    std::fprintf(ctx.out, "At        %s\n", ClockText((r.schedule_seconds % 86400) / 60).c_str());
  }
  std::fprintf(ctx.out, "Next run  %s\n", TimeText(next).c_str());
}

// Sets the alarm as the main window does after its settings changed: over all projects,
// or none when the scheduler is switched off. The error of setting it.
ErrorCode ResetAlarm() {
  if (GlobalOptions().AllowSchedule == 0) return ClearAlarms();
  Projects().GetProjectList();
  return ScheduleAll(platform::CurrentDevice()->clock().LocalNow());
}

int RunSchedule(const CommandArgs& args, CommandContext& ctx) {
  ScheduleChange change;
  int modes = 0;
  if (args.Has("--update")) change.mode = ScheduleMode::kUpdate, ++modes;
  if (args.Has("--full")) change.mode = ScheduleMode::kFull, ++modes;
  if (args.Has("--none")) change.mode = ScheduleMode::kNone, ++modes;
  if (modes > 1) return ctx.Usage("--update, --full and --none exclude each other");
  if (args.Has("--at") && args.Has("--every")) return ctx.Usage("--at and --every exclude each other");
  if (args.Has("--at") && (args.Has("--from") || args.Has("--to"))) {
    return ctx.Usage("--from and --to belong to --every");
  }
  if (const std::string* v = args.Value("--days")) {
    uint8_t days = 0;
    if (!ParseDays(*v, &days)) {
      return ctx.Usage("--days " + *v + ": a list such as mo,tu,we,th,fr,sa,su, or all, weekdays, weekend, none");
    }
    change.days = days;
  }
  uint32_t minutes = 0;
  if (const std::string* v = args.Value("--at")) {
    if (!ParseClock(*v, false, &minutes)) return ctx.Usage("--at " + *v + ": a time of day HH:MM is needed");
    change.at_minutes = minutes;
  }
  if (const std::string* v = args.Value("--every")) {
    // Two digits at most keep std::stoul within range. Only the form is checked here: 45 passes,
    // and the interval is left to ApplyScheduleChange, whose kBadInterval ends in kExitUsage too.
    if (v->empty() || v->size() > 2 || v->find_first_not_of("0123456789") != std::string::npos) {
      return ctx.Usage("--every " + *v + ": Invalid interval (hours). Range is 1-12");
    }
    change.every_hours = static_cast<uint32_t>(std::stoul(*v));
  }
  if (const std::string* v = args.Value("--from")) {
    if (!ParseClock(*v, false, &minutes)) return ctx.Usage("--from " + *v + ": a time of day HH:MM is needed");
    change.from_minutes = static_cast<uint16_t>(minutes);
  }
  if (const std::string* v = args.Value("--to")) {
    if (!ParseClock(*v, true, &minutes)) return ctx.Usage("--to " + *v + ": a time of day HH:MM (or 24:00) is needed");
    // The record keeps the end of the day as 0, so 24:00 becomes 0 here and the output turns it
    // back into 1440. --to 00:00 arrives as the same value.
    change.to_minutes = static_cast<uint16_t>(minutes == 1440 ? 0 : minutes);
  }
  const bool changes = change.mode || change.days || change.at_minutes || change.every_hours || change.from_minutes ||
                       change.to_minutes;

  Project project;
  if (const int rc = LoadProjectOption(ctx, args, ProjectUse::kSetUp, &project)) return rc;
  const std::string name = U8(project.name());
  // Kept until the end: a failed alarm does not undo the saved schedule, so the schedule is still
  // printed before the command reports the error.
  ErrorCode alarm_error = err::kOk;
  if (changes) {
    // The change is made on the record in memory, and a refusal returns before SaveProject, so the
    // project's file keeps its schedule.
    const ScheduleCheck check = ApplyScheduleChange(change, &project.record);
    if (check != ScheduleCheck::kAccepted && check != ScheduleCheck::kAcceptedWithoutDays) {
      const ErrorCode code = check == ScheduleCheck::kNeedsStoredPassword ? err::kAccessDenied : err::kInvalidParameter;
      return ctx.FailMessage(check == ScheduleCheck::kBadInterval ? kExitUsage : kExitFailure, code,
                             "schedule of project " + name + " not changed: " + U8(ScheduleCheckText(check)));
    }
    if (check == ScheduleCheck::kAcceptedWithoutDays) {
      ctx.Note("project " + name + ": " + U8(ScheduleCheckText(check)) + "; it is never due");
    }
    // The file must be written before ResetAlarm, which goes through the project list and not
    // through this object. If saving fails, the alarm stays as it was.
    if (const ErrorCode e = SaveProject(project)) return ctx.Fail(e, "cannot save project " + name);
    alarm_error = ResetAlarm();
    if (GlobalOptions().AllowSchedule == 0) {
      ctx.Note("the scheduler is switched off in the options: no alarm is set");
    }
  }
  // This is the project's own next run, while the alarm is set over all projects, so the two times
  // may differ.
  const FileTime next = NextRunTime(project.record, platform::CurrentDevice()->clock().LocalNow());
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    WriteScheduleJson(j, project, next);
    j.Key("alarm");
    JsonTimeOrNull(j, RegisteredAlarm());
    j.EndObject();
    j.Finish();
  } else if (!ctx.quiet) {
    PrintSchedule(ctx, project, next);
    std::fprintf(ctx.out, "Alarm     %s\n", TimeText(RegisteredAlarm()).c_str());
  }
  if (alarm_error != err::kOk) return ctx.Fail(alarm_error, "the schedule was saved, but the alarm could not be set");
  return kExitOk;
}

int RunNext(const CommandArgs&, CommandContext& ctx) {
  const FileTime now = platform::CurrentDevice()->clock().LocalNow();
  ProjectList& list = Projects();
  list.GetProjectList();
  struct Row {
    std::u16string name;
    ScheduleMode mode;
    FileTime next;
    ErrorCode error;
  };
  std::vector<Row> rows;
  // Start value of the minimum search, which relies on kNoScheduledTime comparing later than real
  // times. A project without a run does not replace it.
  FileTime earliest = kNoScheduledTime;
  for (size_t i = 0; i < list.size(); ++i) {
    Project project;
    // A project that cannot be loaded keeps its row, with kNoScheduledTime and the error, so one
    // bad file neither hides the others nor fails the command.
    const ErrorCode e = LoadProject(list.path(i), nullptr, &project);
    Row row{list.name(i), ScheduleModeOf(project.record), kNoScheduledTime, e};
    if (e == err::kOk) row.next = NextRunTime(project.record, now);
    if (row.next < earliest) earliest = row.next;
    rows.push_back(row);
  }
  const FileTime alarm = RegisteredAlarm();
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("next_run");
    JsonTimeOrNull(j, earliest);
    j.Key("due");
    j.BeginArray();
    for (const Row& r : rows) {
      // Projects sharing the earliest time are all due: with runs at 02:00, 02:00 and 05:00 the
      // first two are listed. Without the first test, projects that have no run would match when
      // nothing is scheduled.
      if (earliest != kNoScheduledTime && r.next == earliest) j.String(r.name);
    }
    j.EndArray();
    j.Key("alarm");
    JsonTimeOrNull(j, alarm);
    j.Key("scheduler_on");
    j.Bool(GlobalOptions().AllowSchedule != 0);
    j.Key("projects");
    j.BeginArray();
    for (const Row& r : rows) {
      j.BeginObject();
      j.Key("name");
      j.String(r.name);
      j.Key("mode");
      j.String(ScheduleModeWord(r.mode));
      j.Key("next_run");
      JsonTimeOrNull(j, r.next);
      if (r.error != err::kOk) {
        j.Key("error");
        WriteErrorObject(j, r.error);
      }
      j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    j.Finish();
    return kExitOk;
  }
  if (ctx.quiet) return kExitOk;
  if (earliest == kNoScheduledTime) {
    std::fprintf(ctx.out, "No backup is scheduled\n");
  } else {
    std::string due;
    for (const Row& r : rows) {
      if (r.next == earliest) due += (due.empty() ? "" : ", ") + U8(r.name);
    }
    std::fprintf(ctx.out, "Next backup  %s (%s)\n", TimeText(earliest).c_str(), due.c_str());
  }
  std::fprintf(ctx.out, "Alarm        %s%s\n", TimeText(alarm).c_str(),
               GlobalOptions().AllowSchedule != 0 ? "" : " (the scheduler is switched off)");
  for (const Row& r : rows) {
    // The temporary strings behind these c_str() pointers live until the whole fprintf call is
    // done, which is what makes choosing between them with ?: valid.
    std::fprintf(ctx.out, "  %-22s %-6s %s\n", U8(r.name).c_str(), ScheduleModeWord(r.mode),
                 r.error != err::kOk ? ("cannot be loaded: " + ErrorWords(r.error)).c_str() : TimeText(r.next).c_str());
  }
  return kExitOk;
}

}  // namespace

// The static is built on the first call and lives until the program ends, so the reference stays
// valid. RunSchedule looks its options up by the names given here.
const Command& ScheduleCommand() {
  static const Command c{
      "schedule",
      "show or change a project's schedule",
      "[--update|--full|--none] [--days LIST] [--at HH:MM | --every N --from HH:MM --to HH:MM]",
      "Without changes, shows the project's schedule and its next run. A change is saved and\n"
      "the alarm for the next run over all projects is set again (unless the scheduler is\n"
      "switched off in the options). --update adds to the newest set, --full makes a new\n"
      "set, --none stops the schedule. --to 24:00 ends the window at midnight. An encrypted\n"
      "project is scheduled only with its password stored.\n",
      {kProjectOption,
       {"--update", "", Takes::kNothing, "", "scheduled backups update the newest set"},
       {"--full", "", Takes::kNothing, "", "scheduled backups make a new full set"},
       {"--none", "", Takes::kNothing, "", "no scheduled backups"},
       {"--days", "", Takes::kValue, "LIST", "mo,tu,we,th,fr,sa,su, or all, weekdays, weekend, none"},
       {"--at", "", Takes::kValue, "HH:MM", "once a day at this time"},
       {"--every", "", Takes::kValue, "N", "every N hours (1-12) inside the window"},
       {"--from", "", Takes::kValue, "HH:MM", "the first slot of the day"},
       {"--to", "", Takes::kValue, "HH:MM", "the window's end, exclusive (24:00: midnight)"}},
      0,
      0,
      &RunSchedule};
  return c;
}

const Command& NextCommand() {
  static const Command c{"next", "the next scheduled backup over all projects", "",
                         "Shows when the next scheduled backup is due and which projects run then, each\n"
                         "project's next run, and the alarm registered with the device.\n",
                         {}, 0, 0, &RunNext};
  return c;
}

}  // namespace talvo::cli
