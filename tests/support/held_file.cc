/*
 * Keeps a file open for as long as a child process lives: the constructor starts it and polls its
 * report file, and Release() ends it.
 */
#include "tests/support/held_file.h"

#include <unistd.h>

#include <fstream>

namespace talvo::testing {

HeldFile::HeldFile(const std::string& device_root, const std::string& device_path, uint32_t access,
                   uint32_t share) {
  const std::string report = device_root + "/peer.out";
  // An old report would be read as this peer's answer.
  std::remove(report.c_str());
  const std::string cmd = std::string("exec ") + TALVO_BIN_DIR "/platform_test_peer '" + device_root + "' hold '" +
                          device_path + "' " + std::to_string(access) + " " + std::to_string(share) + " > '" +
                          report + "'";
  // With exec the peer replaces the shell, so pclose() waits for the peer itself.
  pipe_ = popen(cmd.c_str(), "w");
  if (pipe_ == nullptr) return;
  // The peer prints "open <code>" once it has tried.
  for (int i = 0; i < 2000; ++i) {
    std::ifstream in(report);
    std::string line;
    if (std::getline(in, line) && line.rfind("open ", 0) == 0) {
      held_ = line == "open 0";
      return;
    }
    usleep(5000);
  }
}

HeldFile::~HeldFile() { Release(); }

void HeldFile::Release() {
  if (pipe_ != nullptr) pclose(pipe_);
  // Makes a second Release(), such as the destructor's, do nothing.
  pipe_ = nullptr;
  held_ = false;
}

}  // namespace talvo::testing
