#include "tests/support/fake_desktop_tool.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/device_programs.h"

namespace talvo::testing {

FakeDesktopTool::FakeDesktopTool(const std::string& scratch_folder, const std::string& name) {
  const std::string bin = scratch_folder + "/desktop-bin";
  record_ = scratch_folder + "/desktop-" + name + ".txt";
  EXPECT_TRUE(mkdir(bin.c_str(), 0755) == 0 || errno == EEXIST);
  {
    std::ofstream script(bin + "/" + name);
    script << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << record_ << ".part' && mv '" << record_ << ".part' '" << record_
           << "'\n";
  }
  EXPECT_EQ(chmod((bin + "/" + name).c_str(), 0755), 0);
  const char* path = std::getenv("PATH");
  old_path_ = path ? path : "";
  const char* display = std::getenv("DISPLAY");
  had_display_ = display != nullptr;
  old_display_ = display ? display : "";
  setenv("PATH", (bin + ":" + old_path_).c_str(), 1);
  setenv("DISPLAY", ":99", 1);
}

FakeDesktopTool::~FakeDesktopTool() {
  setenv("PATH", old_path_.c_str(), 1);
  if (had_display_) {
    setenv("DISPLAY", old_display_.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

std::string FakeDesktopTool::LastArguments() const { return ReadHostFile(record_); }

bool FakeDesktopTool::WaitForRun() const {
  return WaitUntil([&] { return !LastArguments().empty(); });
}

}  // namespace talvo::testing
