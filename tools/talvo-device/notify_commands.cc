// notifyd and notify: the device's notification service, run and inspected.

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/notify/notification_runner.h"
#include "platform/notify/notification_service.h"
#include "tools/talvo-device/arguments.h"
#include "tools/talvo-device/commands.h"
#include "tools/talvo-device/tool_format.h"

namespace talvo::devtool {
namespace {

constexpr const char* kNotifydHelp =
    "usage: talvo-device notifyd [--once]\n"
    "\n"
    "Runs the device's notification service: when the device clock reaches an entry's\n"
    "time, its program is started with its arguments through the device's shell, and its\n"
    "bubble is recorded ('talvo-device notify list --bubbles' shows them). Runs until it\n"
    "is stopped; with --once it acts on the entries due now and ends.\n";

constexpr const char* kNotifyHelp =
    "usage: talvo-device notify COMMAND ...\n"
    "\n"
    "  notify list             the pending entries, soonest first: handle, local time,\n"
    "                          then 'run PROGRAM ARGUMENTS' and/or 'bubble TITLE: TEXT'\n"
    "  notify list --fired     what the service ran: due and fired time, program, result\n"
    "  notify list --bubbles   the bubbles shown: time, title, text\n"
    "  notify clear [--all]    removes every pending entry; with --all also the record\n"
    "                          of what was run and shown\n";

// Keeps one entry on one output line and its columns separated by tabs alone, by turning line
// breaks and tabs inside the text into spaces. Working on single bytes after the conversion is
// sound, since the bytes of a multi-byte UTF-8 character are all 0x80 or above and cannot match.
std::string OneLine(const std::u16string& text) {
  std::string s = ToUtf8(text);
  for (char& c : s) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return s;
}

int RunNotifyd(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  std::string error;
  if (!ParseArgs(args, {}, {"--once"}, &p, &error)) return context.Usage(error, "notifyd");
  if (p.help) {
    std::fputs(kNotifydHelp, context.out());
    return kExitOk;
  }
  // Checked before the device is opened, so a mistyped call does not start the service.
  if (!p.positional.empty()) return context.Usage("notifyd takes no arguments", "notifyd");
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  if (p.Has("--once")) {
    // The declaration inside the condition is true for a nonzero code, so the branch is taken on
    // failure only. The other calls in this file use the same form.
    if (ErrorCode e = platform::RunDueNotifications(*device)) return context.Fail("notifyd", e);
    return kExitOk;
  }
  // The loop takes a stop flag, but nothing in this function sets it. The command therefore lasts
  // until the process is ended from outside or the loop returns by itself.
  std::atomic<bool> stop{false};
  if (ErrorCode e = platform::RunNotificationLoop(*device, stop)) return context.Fail("notifyd", e);
  return kExitOk;
}

// Shared start of the notify subcommands. A result of 0 or more is an exit code and the caller
// must return it at once, which covers help already printed as well as wrong usage; -1 means that
// *p is filled and the work can begin. Testing for nonzero instead would confuse help, which gives
// kExitOk, with going on.
int ParseNotify(const std::vector<std::string>& args, std::initializer_list<std::string_view> flags,
                ToolContext& context, ParsedArgs* p) {
  std::string error;
  if (!ParseArgs(args, {}, flags, p, &error)) return context.Usage(error, "notify");
  if (p->help) {
    std::fputs(kNotifyHelp, context.out());
    return kExitOk;
  }
  if (!p->positional.empty()) return context.Usage("unexpected argument '" + p->positional[0] + "'", "notify");
  return -1;  // go on
}

// Prints one of three lists from the same service. Each branch reads its whole list before
// printing, so an error leaves no partial output.
int RunList(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  if (int rc = ParseNotify(args, {"--fired", "--bubbles"}, context, &p); rc >= 0) return rc;
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  platform::NotificationService& service = device->notifications();
  // Tested first, so --fired wins when --bubbles is given as well.
  if (p.Has("--fired")) {
    std::vector<platform::FiredNotification> fired;
    if (ErrorCode e = service.FiredLog(&fired)) return context.Fail("notify list", e);
    for (const auto& f : fired) {
      // The strings made for c_str() are temporaries that live until the end of this whole
      // statement, so the pointers stay valid during the call. A record without an application
      // shows "(bubble)" in the program's place.
      std::fprintf(context.out(), "%u\tdue %s\tfired %s\t%s %s\tresult %u\tpid %u\n", f.handle,
                   FormatTime(f.due_local).c_str(), FormatTime(f.fired_local).c_str(),
                   f.application.empty() ? "(bubble)" : OneLine(f.application).c_str(),
                   OneLine(f.arguments).c_str(), f.result, f.pid);
    }
    return kExitOk;
  }
  if (p.Has("--bubbles")) {
    std::vector<platform::ShownBubble> bubbles;
    if (ErrorCode e = service.Bubbles(&bubbles)) return context.Fail("notify list", e);
    for (const auto& b : bubbles) {
      std::fprintf(context.out(), "%u\t%s\t%s\t%s\n", b.handle, FormatTime(b.shown_local).c_str(),
                   OneLine(b.title).c_str(), OneLine(b.text).c_str());
    }
    return kExitOk;
  }
  std::vector<platform::NotificationEntry> entries;
  if (ErrorCode e = service.List(&entries)) return context.Fail("notify list", e);
  for (const auto& n : entries) {
    // An entry can start a program, show a bubble or do both. With both, the line has a tab
    // between the parts: "run PROGRAM ARGUMENTS", then "bubble TITLE: TEXT". With neither, the
    // last column is empty.
    std::string what;
    if (!n.trigger.application.empty()) what = "run " + OneLine(n.trigger.application) + " " + OneLine(n.trigger.arguments);
    // flags is a set of bits, so the dialog bit is masked out rather than compared with the whole
    // value.
    if (n.action.flags & platform::kNotificationDialog) {
      if (!what.empty()) what += "\t";
      what += "bubble " + OneLine(n.action.title) + ": " + OneLine(n.action.text);
    }
    std::fprintf(context.out(), "%u\t%s\t%s\n", n.handle, FormatTime(n.start_local).c_str(), what.c_str());
  }
  return kExitOk;
}

int RunClear(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  if (int rc = ParseNotify(args, {"--all"}, context, &p); rc >= 0) return rc;
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  // Whether --all was given is passed on as the argument of Clear(): false is the plain form for
  // pending entries, true includes the record of past ones.
  if (ErrorCode e = device->notifications().Clear(p.Has("--all"))) return context.Fail("notify clear", e);
  return kExitOk;
}

// Both rows carry the same help text, since ParseNotify() prints kNotifyHelp for either
// subcommand. The summary is left empty.
constexpr Command kNotifyCommands[] = {
    {"list", "", kNotifyHelp, RunList},
    {"clear", "", kNotifyHelp, RunClear},
};

// Leaves the choice of subcommand to RunSubcommand(). A new subcommand needs a row in the table
// and a line in kNotifyHelp, while the count follows from std::size.
int RunNotify(const std::vector<std::string>& args, ToolContext& context) {
  return RunSubcommand("notify", kNotifyHelp, kNotifyCommands, std::size(kNotifyCommands), args, context);
}

}  // namespace

extern const Command kNotifydCommand = {"notifyd", "runs the notification service: due programs and bubbles",
                                        kNotifydHelp, RunNotifyd};
extern const Command kNotifyCommand = {"notify", "lists and clears the notification service's entries",
                                       kNotifyHelp, RunNotify};

}  // namespace talvo::devtool
