#pragma once
// Runs the real tbackup binary of the build as a separate process, stdin from /dev/null
// (no terminal) or a given text, with stdout and stderr captured apart.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/device.h"
#include "tests/support/run_tool.h"

extern char** environ;

namespace talvo::cli {

inline constexpr const char* kTbackupBinary = TALVO_BIN_DIR "/tbackup";

struct ProcessResult {
  int rc = -1;  // the exit code; -signal when killed
  std::string out;
  std::string err;
};

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The processes run on the host clock: moving the device's clock offset on by two minutes
// gives each run a set name of its own. `offset` keeps the seconds moved so far.
inline void NextMinutesForProcesses(platform::Device& device, int64_t* offset) {
  *offset += 120;
  platform::DeviceConfig config = device.config();
  config.SetInt("device", "clock_offset_seconds", *offset);
  (void)device.UpdateConfig(config);
}

// `tbackup ARGS...`; `input` is what stdin gives.
inline ProcessResult RunTbackupProcess(const std::vector<std::string>& args, const std::string& input = "") {
  const std::string dir = testing::MakeTempDir("tbackup-run");
  const std::string in = dir + "/in", out = dir + "/out", err = dir + "/err";
  std::ofstream(in, std::ios::binary) << input;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argv{kTbackupBinary};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (const auto& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
  pointers.push_back(nullptr);
  ProcessResult r;
  pid_t pid = 0;
  if (posix_spawn(&pid, kTbackupBinary, &actions, nullptr, pointers.data(), environ) == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  r.out = ReadHostFile(out);
  r.err = ReadHostFile(err);
  std::filesystem::remove_all(dir);
  return r;
}

}  // namespace talvo::cli
