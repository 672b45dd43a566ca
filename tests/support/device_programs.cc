/*
 * Puts host programs into a test device and gives tests a way to wait for what those programs do.
 * Waiting uses real time, since separate processes are involved.
 */
#include "tests/support/device_programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/text.h"

namespace talvo::testing {

void InstallProgram(platform::Device& device, const std::string& host_program, std::u16string_view device_path) {
  // Starting at 1 passes over the leading separator: \A\B\c.exe creates \A, then \A\B. Results are
  // dropped because a folder may already exist.
  for (size_t at = device_path.find_first_of(u"\\/", 1); at != std::u16string_view::npos;
       at = device_path.find_first_of(u"\\/", at + 1)) {
    (void)device.files().CreateDirectory(device_path.substr(0, at));
  }
  std::string host;
  ASSERT_EQ(device.files().HostPath(device_path, &host), 0u) << ToUtf8(device_path);
  std::error_code ec;
  // link() fails on an existing name, and copying over an older hard link would write into the
  // host program it shares.
  std::filesystem::remove(host, ec);
  // A hard link when the build and the device share a file system, else a copy.
  if (link(host_program.c_str(), host.c_str()) != 0) {
    std::filesystem::copy_file(host_program, host, std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
  }
  chmod(host.c_str(), 0755);
}

bool WaitUntil(const std::function<bool()>& condition, int real_limit_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(real_limit_ms);
  // The condition is tested before the clock, so it runs at least once even with a limit of 0.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace talvo::testing
