// A device program for tests: started through the device's shell, it opens the device,
// attaches to the process table, creates windows and answers messages as its command
// line says, and records what it receives.
//
//   --class NAME --title TEXT   a top-level window (more than one pair: more windows)
//   --owned                     the windows after the first are owned by the first
//   --close obey|ignore         WM_CLOSE: destroy the window (default) or keep it
//   --quit obey|ignore          WM_QUIT: end the loop (default) or go on
//   --command-closes            WM_COMMAND 40002 closes the program
//   --log HOSTFILE              appends one line per message, and "start <command line>"
//   --exit N                    the exit code of an orderly end
//   --log-today                 on WM_WININICHANGE, logs "today NAME=ENABLED" for every
//                               Today item of the registry, as the Today screen reads them

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/device.h"
#include "platform/process/process_client.h"

using namespace talvo;
using namespace talvo::platform;

namespace {

std::string g_log;

void Log(const std::string& line) {
  if (g_log.empty()) return;
  const int fd = open(g_log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  (void)!write(fd, text.data(), text.size());
  close(fd);
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char k[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += k[b >> 4];
    out += k[b & 15];
  }
  return out;
}

void LogTodayItems(Device& device) {
  const std::u16string items = u"SOFTWARE\\Microsoft\\Today\\Items";
  RegKey key;
  if (device.registry().OpenKey(RegKey::Root(RegRoot::kLocalMachine), items, false, &key) != err::kOk) return;
  for (uint32_t i = 0;; ++i) {
    std::u16string name;
    if (device.registry().EnumKey(key, i, &name) != err::kOk) break;
    RegValue value;
    std::string enabled = "none";
    if (device.registry().GetValue(RegRoot::kLocalMachine, items + u"\\" + name, u"Enabled", &value) == err::kOk &&
        value.data.size() == 4) {
      enabled = std::to_string(value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                               static_cast<uint32_t>(value.data[3]) << 24);
    }
    Log("today " + ToUtf8(name) + "=" + enabled);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command_line = ToUtf8(ProcessClient::CommandLine(argc, argv));
  std::vector<std::string> tokens;
  std::istringstream in(command_line);
  for (std::string t; in >> t;) tokens.push_back(t);
  std::vector<std::pair<std::string, std::string>> windows;
  bool obey_close = true, obey_quit = true, command_closes = false, owned = false, log_today = false;
  int exit_code = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    const std::string next = i + 1 < tokens.size() ? tokens[i + 1] : "";
    if (t == "--class") {
      windows.emplace_back(next, "");
      ++i;
    } else if (t == "--title" && !windows.empty()) {
      windows.back().second = next;
      ++i;
    } else if (t == "--close") {
      obey_close = next != "ignore";
      ++i;
    } else if (t == "--quit") {
      obey_quit = next != "ignore";
      ++i;
    } else if (t == "--command-closes") {
      command_closes = true;
    } else if (t == "--log-today") {
      log_today = true;
    } else if (t == "--owned") {
      owned = true;
    } else if (t == "--log") {
      g_log = next;
      ++i;
    } else if (t == "--exit") {
      exit_code = std::atoi(next.c_str());
      ++i;
    }
  }
  std::unique_ptr<Device> device;
  if (Device::Open(Device::DefaultRoot(), &device) != err::kOk) return 90;
  std::unique_ptr<ProcessClient> client;
  if (ProcessClient::Attach(*device, &client) != err::kOk) return 91;
  Log("start " + command_line + "|" + ToUtf8(client->module_path()));
  uint32_t first = 0;
  for (const auto& [cls, title] : windows) {
    uint32_t hwnd = 0;
    if (client->CreateWindow(FromUtf8(cls), FromUtf8(title), owned ? first : 0, &hwnd) != err::kOk) return 92;
    if (first == 0) first = hwnd;
  }
  client->SetHandler([&](const WindowMessage& m, int64_t* result) {
    char line[160];
    std::snprintf(line, sizeof line, "msg %#x hwnd %#x wparam %llu lparam %lld%s%s", m.message, m.hwnd,
                  static_cast<unsigned long long>(m.wparam), static_cast<long long>(m.lparam),
                  m.broadcast ? " broadcast" : "", m.sent ? " sent" : "");
    Log(std::string(line) + (m.data.empty() ? "" : " data " + Hex(m.data)));
    switch (m.message) {
      case kWmClose: return !obey_close;
      case kWmQuit: return !obey_quit;
      case kWmCommand:
        if (command_closes && m.wparam == 40002) {
          for (uint32_t w : client->windows()) (void)client->DestroyWindow(w);
          client->PostQuitMessage(exit_code);
        }
        return true;
      case kWmCopyData: *result = static_cast<int64_t>(m.data.size()); return true;
      case kWmWinIniChange:
        if (log_today) LogTodayItems(*device);
        return false;
      default: return false;
    }
  });
  const int code = client->Run();
  Log("end");
  return code != 0 ? code : exit_code;
}
