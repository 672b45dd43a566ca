#pragma once
// The records of the device's process table in run/process.db: the processes started
// through the device's shell or attached by a device program, their top-level windows,
// and the registry watches that post messages to windows. Records of processes that
// ended are dropped lazily; readers check liveness themselves.
//
// Internal to the process service. Threading: any thread (the connection serialises).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error_code.h"
#include "platform/process/host_process.h"
#include "platform/sqlite/sqlite_db.h"

namespace talvo::platform {

struct ProcessRecord {
  HostProcessId host;
  std::string token;         // the shell's mark in the program's environment; empty when attached
  std::u16string image;      // the device path of the executable
  std::u16string command_line;
  uint32_t parent = 0;       // the device process that started it, 0 for none
  int64_t started_utc = 0;   // FILETIME
  std::optional<uint32_t> terminate_code;  // set when the device terminated it
};

struct WindowRecord {
  uint32_t hwnd = 0;
  HostProcessId host;
  std::u16string class_name;
  std::u16string title;
  uint32_t owner = 0;
};

class ProcessStore {
 public:
  [[nodiscard]] static ErrorCode Open(const std::string& path, std::unique_ptr<ProcessStore>* out);

  [[nodiscard]] ErrorCode PutProcess(const ProcessRecord& record);
  // 2 when the table has no record for `pid`.
  [[nodiscard]] ErrorCode GetProcess(uint32_t pid, ProcessRecord* record);
  [[nodiscard]] ErrorCode ListProcesses(std::vector<ProcessRecord>* out);
  [[nodiscard]] ErrorCode SetTerminateCode(const HostProcessId& host, uint32_t code);
  // Removes the process and its windows.
  [[nodiscard]] ErrorCode DropProcess(const HostProcessId& host);

  [[nodiscard]] ErrorCode AddWindow(const WindowRecord& record, uint32_t* hwnd);
  [[nodiscard]] ErrorCode SetWindowTitle(uint32_t hwnd, const std::u16string& title);
  [[nodiscard]] ErrorCode DropWindow(uint32_t hwnd);
  [[nodiscard]] ErrorCode ListWindows(std::vector<WindowRecord>* out);

  // Forgets every process and window (a restart of the device).
  [[nodiscard]] ErrorCode Clear();

  SqliteDb& db() { return *db_; }

 private:
  std::unique_ptr<SqliteDb> db_;
};

}  // namespace talvo::platform
