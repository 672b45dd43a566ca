/*
 * Runs host programs directly, without a shell, so arguments need no quoting. Output goes through
 * a temporary file and not a pipe, so a tool that prints a lot can't block on a full pipe while
 * the parent waits.
 */
#include "tests/support/run_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace talvo::testing {

int RunTool(const std::vector<std::string>& argv, std::string* output, const std::string& working_dir) {
  if (argv.empty()) return -1;
  char out_template[] = "/tmp/talvo-tool-XXXXXX";
  const int out_fd = mkstemp(out_template);
  if (out_fd < 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A tool that reads its input meets end of file at once and does not hang the test.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  // Both streams share one descriptor and its offset, so neither overwrites the other.
  posix_spawn_file_actions_adddup2(&actions, out_fd, 2);
  if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = -1;
  if (rc == 0) {
    // A signal can interrupt the wait; trying again keeps the child from being left unreaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  close(out_fd);
  if (output) {
    std::ifstream in(out_template, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    *output = ss.str();
  }
  unlink(out_template);
  if (rc != 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FindTool(std::initializer_list<const char*> names) {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  // Names come before folders: the first name wins wherever it is on PATH, even if a later name is
  // in an earlier folder.
  for (const char* name : names) {
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
      const std::string candidate = dir + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return "";
}

std::string MakeTempDir(const std::string& tag) {
  std::string base = std::filesystem::temp_directory_path().string() + "/talvo-" + tag + "-XXXXXX";
  std::vector<char> buf(base.begin(), base.end());
  // mkdtemp() needs a terminated buffer and writes the final name into it.
  buf.push_back(0);
  if (!mkdtemp(buf.data())) return "";
  return buf.data();
}

}  // namespace talvo::testing
