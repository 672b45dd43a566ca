#pragma once
// What every talvo-device command works with: where the device is, the output streams,
// the device itself (opened on first use), and the tool's error and usage reports.
//
// Exit codes: 0 success, 1 failure (the device refused or an operation failed), 2 usage
// (unknown command or option, missing or malformed argument).
//
// Threading: one context per process, used by the main thread only.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "platform/device.h"

namespace talvo::devtool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

class ToolContext {
 public:
  // `root` from --device, else Device::DefaultRoot(); `root_given` when it came from
  // --device or $TALVO_DEVICE rather than the per-user default.
  ToolContext(std::string root, bool root_given, FILE* out = stdout, FILE* err = stderr);
  ~ToolContext();

  const std::string& device_root() const { return root_; }
  bool root_given() const { return root_given_; }
  FILE* out() const { return out_; }
  FILE* err() const { return err_; }

  // The device, opened on first use and made current. The per-user default device is
  // created with sample content when it does not exist yet; a device named on the
  // command line or in the environment must exist. On failure the reason is printed and
  // the result is null.
  platform::Device* OpenDevice();

  // Prints "talvo-device: WHAT: error N: TEXT" and returns kExitFailure.
  int Fail(std::string_view what, ErrorCode code);
  // Prints "talvo-device: MESSAGE" and returns kExitFailure.
  int FailMessage(std::string_view message);
  // Prints "talvo-device: MESSAGE" and a pointer to `help_for`'s help; returns kExitUsage.
  int Usage(std::string_view message, std::string_view help_for = "");

 private:
  std::string root_;
  bool root_given_;
  FILE* out_;
  FILE* err_;
  std::unique_ptr<platform::Device> device_;
};

// One command of the tool (or one subcommand of a command group).
struct Command {
  const char* name;     // "card", "info", ...
  const char* summary;  // one line for the overview
  const char* help;     // the command's own --help text
  int (*run)(const std::vector<std::string>& args, ToolContext& context);
};

// Runs the subcommand of a group named by args[0] with the arguments after it; prints
// the group's help for "--help" or no arguments.
int RunSubcommand(const char* group, const char* group_help, const Command* commands, size_t count,
                  const std::vector<std::string>& args, ToolContext& context);

}  // namespace talvo::devtool
