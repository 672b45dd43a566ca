/*
 * Gives the tool's commands one shared way to reach the device and to report errors. The device is
 * opened, or created with sample content, when a command first asks for it, and is then kept and
 * made the process's current device until the context ends. The reporting methods write to the
 * error stream and return the exit code, so a command can report and return in one statement.
 * RunSubcommand picks a function from a command table by the first argument and passes it the rest
 * along with the context.
 */
#include "tools/talvo-device/tool_context.h"

#include <cstring>

#include "base/text.h"
#include "sample/sample_device.h"
#include "platform/system/system_messages.h"

namespace talvo::devtool {

ToolContext::ToolContext(std::string root, bool root_given, FILE* out, FILE* err)
    : root_(std::move(root)), root_given_(root_given), out_(out), err_(err) {}

ToolContext::~ToolContext() {
  // Runs before device_ is destroyed, so no pointer to a dead device stays behind. A current
  // device set by someone else is left in place.
  if (device_ && platform::CurrentDevice() == device_.get()) platform::SetCurrentDevice(nullptr);
}

platform::Device* ToolContext::OpenDevice() {
  if (device_) return device_.get();
  if (!platform::Device::Exists(root_)) {
    // A path the user named is never created here, since it may be a typing error. Only the
    // default root is filled on first use.
    if (root_given_) {
      FailMessage("no device at " + root_ + " (talvo-device create " + root_ + " makes one)");
      return nullptr;
    }
    // A new user's first start: the default device comes with something to back up.
    if (ErrorCode e = sample::CreateSampleDevice(root_, &device_)) {
      Fail("cannot create the device at " + root_ + " (remove what was made there and try again)", e);
      // Drops whatever a failed creation left behind; otherwise the next call would find device_
      // set and return it as a working device.
      device_.reset();
      return nullptr;
    }
    std::fprintf(err_, "talvo-device: created a new device with sample content at %s\n", root_.c_str());
  } else if (ErrorCode e = platform::Device::Open(root_, &device_)) {
    Fail("cannot open the device at " + root_, e);
    return nullptr;
  }
  // Set only after success, and once per context, as later calls return at the top.
  platform::SetCurrentDevice(device_.get());
  return device_.get();
}

int ToolContext::Fail(std::string_view what, ErrorCode code) {
  std::u16string text;
  if (platform::SystemMessageText(code, &text)) {
    // A string_view need not end in a zero byte, so its length is passed with %.*s.
    std::fprintf(err_, "talvo-device: %.*s: error %u: %s\n", static_cast<int>(what.size()), what.data(),
                 code, ToUtf8(text).c_str());
  } else {
    std::fprintf(err_, "talvo-device: %.*s: error %u\n", static_cast<int>(what.size()), what.data(), code);
  }
  return kExitFailure;
}

int ToolContext::FailMessage(std::string_view message) {
  std::fprintf(err_, "talvo-device: %.*s\n", static_cast<int>(message.size()), message.data());
  return kExitFailure;
}

int ToolContext::Usage(std::string_view message, std::string_view help_for) {
  // Returns the usage exit code, not the failure code of Fail and FailMessage, so scripts can tell
  // a wrong command line from a failed operation. help_for names the command whose help is
  // suggested; when empty, the general help is.
  std::fprintf(err_, "talvo-device: %.*s\n", static_cast<int>(message.size()), message.data());
  if (help_for.empty()) {
    std::fprintf(err_, "Try 'talvo-device --help'.\n");
  } else {
    std::fprintf(err_, "Try 'talvo-device %.*s --help'.\n", static_cast<int>(help_for.size()),
                 help_for.data());
  }
  return kExitUsage;
}

int RunSubcommand(const char* group, const char* group_help, const Command* commands, size_t count,
                  const std::vector<std::string>& args, ToolContext& context) {
  // A bare group name is a usage error, so its help goes to the error stream. Help that was asked
  // for goes to the output and counts as success.
  if (args.empty()) {
    std::fputs(group_help, context.err());
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    std::fputs(group_help, context.out());
    return kExitOk;
  }
  for (size_t i = 0; i < count; ++i) {
    if (args[0] == commands[i].name) {
      // The subcommand's own name is removed: for "reg get HKCU\A", RunGet receives only "HKCU\A".
      return commands[i].run(std::vector<std::string>(args.begin() + 1, args.end()), context);
    }
  }
  return context.Usage(std::string("unknown ") + group + " command '" + args[0] + "'", group);
}

}  // namespace talvo::devtool
