#include "platform/power/device_restart.h"

#include <algorithm>
#include <memory>

#include "base/text.h"
#include "platform/device.h"
#include "platform/fs/shell_folders.h"
#include "platform/power/power_service.h"
#include "platform/power/sim_card.h"
#include "platform/process/process_table.h"
#include "platform/services/service_manager.h"
#include "platform/shell/shell_service.h"

namespace talvo::platform {
namespace {

// The whole file as text in the device's code page; a shortcut is small.
ErrorCode ReadShortcut(FileSystem& files, const std::u16string& path, std::u16string* text) {
  std::unique_ptr<File> file;
  if (ErrorCode e = files.CreateFile(path, kGenericRead, kShareRead, CreateDisposition::kOpenExisting, 0, &file)) return e;
  // A single read takes at most 4096 bytes; the resize then drops the unused zero bytes so that
  // they do not become part of the text.
  std::string bytes(4096, '\0');
  uint32_t read = 0;
  if (ErrorCode e = file->Read(bytes.data(), static_cast<uint32_t>(bytes.size()), &read)) return e;
  bytes.resize(read);
  *text = AnsiToUtf16(bytes);
  return err::kOk;
}

void RunStartupShortcuts(Device& device, RestartReport* report) {
  std::u16string folder;
  if (GetSpecialFolder(device, kFolderStartup, &folder) != err::kOk) folder = u"\\Windows\\StartUp";
  std::vector<std::u16string> names;
  std::unique_ptr<FindHandle> find;
  FindData data;
  if (device.files().FindFirst(folder + u"\\*.lnk", &find, &data) != err::kOk) return;
  // The names are collected and the find handle is closed before a program starts, so a program
  // that changes the folder cannot disturb the walk. Sorting makes the start order independent of
  // the order in which the file system lists them.
  do {
    if (!(data.attributes & kAttrDirectory)) names.push_back(data.name);
  } while (find->Next(&data) == err::kOk);
  find.reset();
  std::sort(names.begin(), names.end());
  for (const std::u16string& name : names) {
    const std::u16string path = folder + u"\\" + name;
    std::u16string text, program, arguments;
    ErrorCode e = ReadShortcut(device.files(), path, &text);
    // From here each step runs only while e is still kOk, so e ends up as the first failure and
    // one bad shortcut does not stop the loop.
    if (e == err::kOk && !ParseShortcut(text, &program, &arguments)) e = err::kBadFormat;
    uint32_t pid = 0;
    if (e == err::kOk) e = device.processes().Start(program, arguments, &pid);
    if (report == nullptr) continue;
    if (e == err::kOk) {
      report->started.push_back(arguments.empty() ? program : program + u" " + arguments);
    } else {
      report->failed.emplace_back(path, e);
    }
  }
}

}  // namespace

// For example, 20#"\My Docs\a.exe" -x gives the program \My Docs\a.exe and the arguments -x. The
// digits are checked for being digits but not compared with the line's length, and with no digits
// at all the text starts at the hash.
bool ParseShortcut(std::u16string_view text, std::u16string* program, std::u16string* arguments) {
  const size_t hash = text.find(u'#');
  if (hash == std::u16string_view::npos) return false;
  for (size_t i = 0; i < hash; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
  }
  std::u16string_view line = text.substr(hash + 1);
  while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r' || line.back() == u'\0')) {
    line.remove_suffix(1);
  }
  size_t end;
  if (!line.empty() && line[0] == u'"') {
    end = line.find(u'"', 1);
    if (end == std::u16string_view::npos) return false;
    *program = std::u16string(line.substr(1, end - 1));
    ++end;
  } else {
    // Without a blank, find gives npos; min turns that into the line's length, which keeps the
    // later substr(end) in range and leaves the arguments empty.
    end = std::min(line.find(u' '), line.size());
    *program = std::u16string(line.substr(0, end));
  }
  if (program->empty()) return false;
  std::u16string_view rest = line.substr(end);
  while (!rest.empty() && rest[0] == u' ') rest.remove_prefix(1);
  *arguments = std::u16string(rest);
  return true;
}

ErrorCode RestartDevice(Device& device, RestartReport* report) {
  if (ErrorCode e = device.processes().EndAll()) return e;
  if (ErrorCode e = device.registry().Flush(RegKey::Root(RegRoot::kLocalMachine))) return e;
  if (ErrorCode e = device.services().OnRestart()) return e;
  if (ErrorCode e = device.sim().OnRestart()) return e;
  if (ErrorCode e = device.power().OnRestart()) return e;
  if (ErrorCode e = device.shell().OnRestart()) return e;
  device.ResetIdleTimer();
  RunStartupShortcuts(device, report);
  return err::kOk;
}

}  // namespace talvo::platform
