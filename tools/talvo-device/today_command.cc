// today: the small Today screen with the Talvo Backup item.

#include <unistd.h>

#include <QApplication>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "today/host/today_screen.h"
#include "tools/talvo-device/arguments.h"
#include "tools/talvo-device/commands.h"

namespace talvo::devtool {
namespace {

// --library and --screenshot take a value and --off is a plain flag; RunToday declares them to
// ParseArgs in that way and refuses arguments without an option.
constexpr const char* kTodayHelp =
    "usage: talvo-device today [--library FILE] [--off] [--screenshot FILE.png]\n"
    "\n"
    "Shows the device's Today screen with the Talvo Backup item: the last backup with its\n"
    "status and the next scheduled one. The item reads the device as the program leaves\n"
    "it and redraws when that changes; tapping it starts the installed program. --library\n"
    "names the item library (default: TBToday.so beside talvo-device); --off loads it as\n"
    "switched off in the Today settings; --screenshot draws the item once into FILE and\n"
    "ends.\n";

// The folder of this program.
std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink does not end the text with a zero byte, so the string below is built from the
  // returned length. If the link cannot be read, the current folder is used.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string p(path, static_cast<size_t>(n));
  // "/usr/bin/talvo-device" gives "/usr/bin", without the final slash; the caller adds it.
  return p.substr(0, p.rfind('/'));
}

int RunToday(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  std::string error;
  if (!ParseArgs(args, {"--library", "--screenshot"}, {"--off"}, &p, &error)) return context.Usage(error, "today");
  if (p.help) {
    std::fputs(kTodayHelp, context.out());
    return kExitOk;
  }
  if (!p.positional.empty()) return context.Usage("today takes no arguments", "today");
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  // The item opens the device itself, as a guest of the screen's process.
  setenv("TALVO_DEVICE", device->host_root().c_str(), 1);
  // Looked up beside the program, so the default does not depend on the folder the user starts it
  // from.
  const std::string library = p.Value("--library") ? *p.Value("--library") : ProgramFolder() + "/TBToday.so";
  // QApplication keeps references to argc and argv and may change them, so they must be writable
  // and outlive it. It gets only a program name, not the user's options.
  static int argc = 1;
  static char name[] = "talvo-device";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  // Declared after app so that it is destroyed first: widgets must not outlive the QApplication.
  std::unique_ptr<today::TodayScreen> screen;
  if (ErrorCode e = today::TodayScreen::Open(library, !p.Has("--off"), &screen)) {
    // With --off, having no window is the expected outcome and counts as success. Without --off
    // the same code is a failure.
    if (e == today::kNoItemWindow && p.Has("--off")) {
      std::fprintf(context.out(), "the item is switched off: no window\n");
      return kExitOk;
    }
    return context.Fail("today " + library, e);
  }
  // The event loop never runs on this path, so the screen is shown and refreshed explicitly before
  // it is grabbed.
  if (const std::string* shot = p.Value("--screenshot")) {
    screen->show();
    screen->Refresh();
    if (!screen->Grab().save(QString::fromStdString(*shot))) return context.FailMessage("cannot write " + *shot);
    return kExitOk;
  }
  screen->show();
  // Blocks until the application quits.
  return app.exec() == 0 ? kExitOk : kExitFailure;
}

}  // namespace

extern const Command kTodayCommand = {"today", "the Today screen with the Talvo Backup item", kTodayHelp, RunToday};

}  // namespace talvo::devtool
