#pragma once
// A desktop session with a tool of the test's own: for as long as the object lives, the
// host has a display and the tool `name` comes first on the path; each run of it writes
// its arguments, each followed by "|", to a file, so that a test sees what the program
// asked the desktop to do.

#include <string>

namespace talvo::testing {

class FakeDesktopTool {
 public:
  // The tool's folder and record go below `scratch_folder` (a host folder).
  FakeDesktopTool(const std::string& scratch_folder, const std::string& name);
  ~FakeDesktopTool();  // the path and the display as they were
  FakeDesktopTool(const FakeDesktopTool&) = delete;
  FakeDesktopTool& operator=(const FakeDesktopTool&) = delete;

  // The arguments of the tool's last run, "" before any.
  std::string LastArguments() const;
  // Waits (up to 20 s of real time) until the tool has run.
  bool WaitForRun() const;

 private:
  std::string record_;
  std::string old_path_;
  std::string old_display_;
  bool had_display_ = false;
};

}  // namespace talvo::testing
