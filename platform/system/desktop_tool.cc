#include "platform/system/desktop_tool.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

extern "C" char** environ;

namespace talvo::platform {
namespace {

std::mutex g_tools_mutex;
std::vector<pid_t> g_tools;  // guarded by g_tools_mutex: started without waiting, not yet reaped

}  // namespace

bool HasDesktopSession() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

bool StartDesktopTool(const std::vector<std::string>& argv, bool wait) {
  {
    std::lock_guard<std::mutex> lock(g_tools_mutex);
    // The tools started before have ended by now, as a rule; they are reaped here.
    std::erase_if(g_tools, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
  }
  if (argv.empty() || !HasDesktopSession()) return false;
  std::vector<std::string> copies = argv;
  std::vector<char*> args;
  for (std::string& a : copies) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  if (wait) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
  }
  std::lock_guard<std::mutex> lock(g_tools_mutex);
  g_tools.push_back(pid);
  return true;
}

}  // namespace talvo::platform
