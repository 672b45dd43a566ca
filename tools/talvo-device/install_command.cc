// install: puts the programs into the device as its installer would: TalvoBackup,
// TBScheduler and the language modules into "\Program Files\Talvo Backup\", the help
// file into "\Windows\TBackup.htm", and the installation folder into the registry.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/registry_key.h"
#include "tools/talvo-device/arguments.h"
#include "tools/talvo-device/commands.h"
#include "tools/talvo-device/host_file_copy.h"

namespace talvo::devtool {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInstallHelp =
    "usage: talvo-device install [--from FOLDER]\n"
    "\n"
    "Installs Talvo Backup into the device: TalvoBackup.exe, TBScheduler.exe and the\n"
    "language modules (Lang\\Backup.*.mui) into \"\\Program Files\\Talvo Backup\\\", the help\n"
    "file into \"\\Windows\\TBackup.htm\", and the installation folder as \"InstallDir\" under\n"
    "HKLM\\Software\\Apps\\Talvo Backup. A first installation also sets \"FirstRun\", so that\n"
    "the program welcomes its user once. Installing again replaces the programs.\n"
    "\n"
    "  --from FOLDER  where the built programs are (default: the folder of talvo-device)\n";

// The closing backslash matters twice: file names are appended to this path directly, and
// MakeFolders() creates a folder only where a backslash follows its name. The value stored as
// InstallDir carries it too.
constexpr char16_t kInstallDir[] = u"\\Program Files\\Talvo Backup\\";

// Follows the link of the running executable, so the default does not depend on where the tool was
// started from. If the link cannot be read, the current folder is used.
std::string OwnFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

// Creates each folder on the path, outermost first. The search starts at 1 to pass over the
// leading backslash, and a folder counts only up to a backslash after it, so the path must end in
// one: "\Program Files\Talvo Backup\" creates "\Program Files", then "\Program Files\Talvo
// Backup".
ErrorCode MakeFolders(platform::FileSystem& files, std::u16string_view folder) {
  for (size_t at = folder.find(u'\\', 1); at != std::u16string_view::npos; at = folder.find(u'\\', at + 1)) {
    const ErrorCode e = files.CreateDirectory(folder.substr(0, at));
    // A folder that is already there counts as success, which lets several pieces share folders
    // and lets an installation be repeated.
    if (e != 0 && e != err::kAlreadyExists) return e;
  }
  return err::kOk;
}

struct Piece {
  std::string host;       // below the build's folder
  std::u16string target;  // device path
  bool required;
};

int RunInstall(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  std::string error;
  if (!ParseArgs(args, {"--from"}, {}, &p, &error)) return context.Usage(error, "install");
  if (p.help) {
    std::fputs(kInstallHelp, context.out());
    return kExitOk;
  }
  if (!p.positional.empty()) return context.Usage("install takes no arguments", "install");
  const std::string from = p.Value("--from") ? *p.Value("--from") : OwnFolder();

  std::vector<Piece> pieces = {
      {"TalvoBackup", std::u16string(kInstallDir) + u"TalvoBackup.exe", true},
      {"TBScheduler", std::u16string(kInstallDir) + u"TBScheduler.exe", false},
      {"TBackup.htm", u"\\Windows\\TBackup.htm", false},
  };
  std::error_code ec;
  // With the error code passed in, a missing Lang folder gives an empty range instead of an
  // exception, and the installation goes on without language modules.
  for (const auto& entry : fs::directory_iterator(fs::path(from) / "Lang", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("Backup.", 0) == 0 && entry.path().extension() == ".mui") {
      pieces.push_back({"Lang/" + name, std::u16string(kInstallDir) + u"Lang\\" + FromUtf8(name), true});
    }
  }
  // The device is opened only after the arguments are parsed, so wrong usage and --help end
  // without touching it.
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  platform::FileSystem& files = device->files();
  for (const Piece& piece : pieces) {
    const std::string host = (fs::path(from) / piece.host).string();
    // This is checked as each piece is reached. TalvoBackup comes first in the list, so a folder
    // without it fails before anything is copied.
    if (!fs::is_regular_file(host, ec)) {
      if (piece.required) return context.FailMessage("install: " + host + " is missing; build it first");
      std::fprintf(context.err(), "talvo-device: install: %s not built yet, left out\n", piece.host.c_str());
      continue;
    }
    // Cuts after the last backslash and keeps it, as MakeFolders() needs: "\Windows\TBackup.htm"
    // gives "\Windows\".
    const std::u16string folder = piece.target.substr(0, piece.target.rfind(u'\\') + 1);
    ErrorCode e = MakeFolders(files, folder);
    if (e == 0) e = CopyHostFileIntoDevice(files, host, piece.target);
    // A read fault concerns the host file, so the message names that path; other errors are
    // reported against the device path.
    if (e == err::kReadFault) return context.FailMessage("install: cannot read " + host);
    if (e != 0) return context.Fail("install " + ToUtf8(piece.target), e);
    std::fprintf(context.out(), "%s\n", ToUtf8(piece.target).c_str());
  }
  RegistryKey apps(u"Software\\Apps\\Talvo Backup");
  // Written after the files, so a copy that fails returns before InstallDir is set.
  if (!apps.open(u"", true) || !apps.setString(u"InstallDir", kInstallDir) || !apps.flush()) {
    return context.Fail("install: InstallDir", apps.last_error());
  }
  RegistryKey program(u"Software\\Talvo\\Backup");
  uint32_t first_run = 0;
  // FirstRun is set only when it cannot be read. An existing value, 0 included, stays as it is
  // when the programs are installed again.
  if (program.open(u"", true) && !program.getDword(u"FirstRun", &first_run)) program.setDword(u"FirstRun", 1);
  program.flush();
  return kExitOk;
}

}  // namespace

// A const object at namespace scope is local to its source file by default; extern makes it
// visible to the command table in main.cc.
extern const Command kInstallCommand = {"install", "install Talvo Backup into the device", kInstallHelp, RunInstall};

}  // namespace talvo::devtool
