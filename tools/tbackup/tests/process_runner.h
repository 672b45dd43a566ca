#pragma once
// Runs the real tbackup binary of the build as a separate process, stdin from a given
// text (no terminal), with stdout and stderr captured apart; or starts it, for a test
// that acts while it runs.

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

// A tbackup process started without waiting for it: stdin gives `input`, stdout and
// stderr go to the files `dir`/out and `dir`/err, which may be read while it runs.
struct RunningTbackup {
  pid_t pid = -1;
  std::string dir;
  std::string err_path() const { return dir + "/err"; }
};

inline RunningTbackup StartTbackupProcess(const std::vector<std::string>& args, const std::string& input = "") {
  RunningTbackup running;
  running.dir = testing::MakeTempDir("tbackup-run");
  const std::string in = running.dir + "/in", out = running.dir + "/out", err = running.err_path();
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
  if (posix_spawn(&running.pid, kTbackupBinary, &actions, nullptr, pointers.data(), environ) != 0) running.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return running;
}

// Waits for the process and gives what it printed; its folder goes.
inline ProcessResult WaitTbackupProcess(const RunningTbackup& running) {
  ProcessResult r;
  if (running.pid > 0) {
    int status = 0;
    while (waitpid(running.pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
  r.out = ReadHostFile(running.dir + "/out");
  r.err = ReadHostFile(running.err_path());
  std::filesystem::remove_all(running.dir);
  return r;
}

// `tbackup ARGS...`; `input` is what stdin gives.
inline ProcessResult RunTbackupProcess(const std::vector<std::string>& args, const std::string& input = "") {
  return WaitTbackupProcess(StartTbackupProcess(args, input));
}

}  // namespace talvo::cli
