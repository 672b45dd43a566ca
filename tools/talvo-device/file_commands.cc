// ls, put, get, rm, mkdir: the device's files, for scripts and tests. Everything goes
// through the device's file system, so share modes, attributes and times are the device's.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/device_paths.h"
#include "platform/clock/clock.h"
#include "tools/talvo-device/arguments.h"
#include "tools/talvo-device/commands.h"
#include "tools/talvo-device/host_file_copy.h"
#include "tools/talvo-device/tool_format.h"

namespace talvo::devtool {
namespace {

namespace fs = std::filesystem;
using platform::FindData;

constexpr const char* kLsHelp =
    "usage: talvo-device ls [-R] DEVICE_PATH\n"
    "\n"
    "Lists a device folder (or the entries that match a pattern with * and ?, or one\n"
    "file): attributes, size, last-write time in the device's local time, name.\n"
    "Attributes: d folder, r read-only, h hidden, s system, a archive, R in ROM,\n"
    "t temporary (mounted volumes such as storage cards).\n"
    "\n"
    "  -R   lists the folders below too, with full paths\n"
    "\n"
    "Device paths begin with a backslash: '\\My Documents', '\\Storage Card\\DCIM'.\n";

// What this says about replacing files and keeping times is carried out by CopyHostFileIntoDevice,
// so the two have to change together.
constexpr const char* kPutHelp =
    "usage: talvo-device put HOST_FILE DEVICE_PATH\n"
    "\n"
    "Copies a host file into the device. DEVICE_PATH names the new file, or a folder to\n"
    "copy into (a path ending in a backslash, or an existing folder). An existing file is\n"
    "replaced only once the copy is complete. The copy keeps the host file's\n"
    "modification time as its last-write time.\n";

constexpr const char* kGetHelp =
    "usage: talvo-device get DEVICE_PATH HOST_FILE\n"
    "\n"
    "Copies a device file to the host. HOST_FILE names the new file or an existing\n"
    "folder to copy into. The copy keeps the device file's last-write time.\n";

constexpr const char* kRmHelp =
    "usage: talvo-device rm [-r] DEVICE_PATH\n"
    "\n"
    "Deletes a device file, or an empty folder; with -r a folder and everything in it.\n"
    "Read-only files and files in ROM cannot be deleted (error 5).\n";

constexpr const char* kMkdirHelp =
    "usage: talvo-device mkdir [-p] DEVICE_PATH\n"
    "\n"
    "Creates a device folder; with -p also the folders on its way, and an existing\n"
    "folder is no error.\n";

// -1: go on; otherwise the exit code.
int Parse(const std::vector<std::string>& args, std::initializer_list<std::string_view> flags, size_t positional,
          const char* command, const char* help, ToolContext& context, ParsedArgs* p) {
  std::string error;
  if (!ParseArgs(args, {}, flags, p, &error)) return context.Usage(error, command);
  // Help is answered before the paths are counted, so it needs none.
  if (p->help) {
    std::fputs(help, context.out());
    return kExitOk;
  }
  // The count must match exactly. The message knows just one and two paths, which covers the
  // callers here; a command with another count would need new wording.
  if (p->positional.size() != positional) {
    return context.Usage(std::string(command) + (positional == 1 ? " needs one path" : " needs two paths"), command);
  }
  return -1;
}

// A device path from the command line: UTF-8, beginning with a backslash ('/' works as
// well and becomes one), without trailing backslashes except for the root.
bool DevicePath(const std::string& text, std::u16string* path) {
  // The emptiness test has to come before the look at the first character. "/My Documents/"
  // becomes "\My Documents", and "\\\" shrinks to "\" because the last remaining backslash is
  // kept. As the trailing ones are lost, RunPut looks at the original text to see whether a folder
  // was meant.
  if (!Utf8ToUtf16(text, path) || path->empty() || ((*path)[0] != u'\\' && (*path)[0] != u'/')) return false;
  for (char16_t& c : *path) {
    if (c == u'/') c = u'\\';
  }
  while (path->size() > 1 && path->back() == u'\\') path->pop_back();
  return true;
}

// Adds a separator only where one is missing, since the root already ends in one: "\" and "a" give
// "\a", while "\x" and "a" give "\x\a".
std::u16string Join(const std::u16string& folder, std::u16string_view name) {
  std::u16string out = folder;
  if (out.empty() || out.back() != u'\\') out += u'\\';
  out += name;
  return out;
}

// A path that does not exist, or cannot be queried, counts as no folder.
bool IsFolder(platform::FileSystem& files, const std::u16string& path) {
  FindData d;
  return files.GetInfo(path, &d) == 0 && (d.attributes & platform::kAttrDirectory);
}

// Expects UTC. Device times are local, so RunGet converts them with LocalToUtc first. Whole
// seconds and the nanoseconds within the second are added up separately and then moved from the
// system clock to the clock that the host's file times use.
fs::file_time_type FileTimeToHostTime(FileTime ft) {
  uint32_t ns = 0;
  const int64_t s = FileTimeToUnixSeconds(ft, &ns);
  const std::chrono::sys_time<std::chrono::nanoseconds> sys{std::chrono::seconds(s) + std::chrono::nanoseconds(ns)};
  return std::chrono::file_clock::from_sys(sys);
}

// --- ls

void PrintEntry(FILE* out, const FindData& d, const std::string& shown) {
  const bool folder = (d.attributes & platform::kAttrDirectory) != 0;
  std::fprintf(out, "%s %12s  %s  %s\n", AttributeLetters(d.attributes).c_str(),
               folder ? "<DIR>" : std::to_string(d.size).c_str(), FormatTime(d.last_write_time).c_str(), shown.c_str());
}

// The pattern selects the entries, while folder serves just to build full paths, so the two must
// belong together. Below the first level the pattern is always "*": with -R, a pattern such as
// "\A*" picks the starting entries and then everything under the matching folders is shown. An
// error in a subfolder is reported where it happens, so the caller gets only errors of the first
// level.
ErrorCode ListFolder(ToolContext& context, platform::FileSystem& files, const std::u16string& pattern,
                     const std::u16string& folder, bool recurse) {
  std::unique_ptr<platform::FindHandle> handle;
  FindData d;
  ErrorCode e = files.FindFirst(pattern, &handle, &d);
  // No match is an empty listing, not an error.
  if (e == err::kNoMoreFiles) return 0;
  if (e != 0) return e;
  std::vector<std::u16string> folders;
  do {
    const std::u16string full = Join(folder, d.name);
    PrintEntry(context.out(), d, ToUtf8(recurse ? full : d.name));
    // Subfolders are kept for later, so that a folder's own entries are printed together before
    // those of the folders below it.
    if (recurse && (d.attributes & platform::kAttrDirectory)) folders.push_back(full);
  } while (handle->Next(&d) == 0);
  for (const std::u16string& f : folders) {
    if (ErrorCode sub = ListFolder(context, files, Join(f, u"*"), f, true)) {
      context.Fail("ls " + ToUtf8(f), sub);  // one unreadable folder does not end the listing
    }
  }
  return 0;
}

int RunLs(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  if (int rc = Parse(args, {"-R"}, 1, "ls", kLsHelp, context, &p); rc >= 0) return rc;
  std::u16string path;
  if (!DevicePath(p.positional[0], &path)) return context.Usage("device paths begin with a backslash", "ls");
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  platform::FileSystem& files = device->files();
  const bool recurse = p.Has("-R");
  // Wildcards count only in the last part of the path; in an earlier part they do not lead to a
  // pattern search.
  const std::u16string leaf = std::u16string(LeafName(path));
  if (leaf.find_first_of(u"*?") != std::u16string::npos) {
    // For "\My Documents\*.doc" the last backslash is at 13, which leaves "\My Documents". For
    // "\*.doc" it is at 0 and leaves nothing, so the root is put in.
    const std::u16string folder = path.substr(0, path.rfind(u'\\'));
    if (ErrorCode e = ListFolder(context, files, path, folder.empty() ? u"\\" : folder, recurse)) {
      return context.Fail("ls " + p.positional[0], e);
    }
    return kExitOk;
  }
  FindData d;
  if (ErrorCode e = files.GetInfo(path, &d)) return context.Fail("ls " + p.positional[0], e);
  if (!(d.attributes & platform::kAttrDirectory)) {
    PrintEntry(context.out(), d, ToUtf8(recurse ? path : d.name));
    return kExitOk;
  }
  if (ErrorCode e = ListFolder(context, files, Join(path, u"*"), path, recurse)) {
    return context.Fail("ls " + p.positional[0], e);
  }
  return kExitOk;
}

// --- put

int RunPut(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  if (int rc = Parse(args, {}, 2, "put", kPutHelp, context, &p); rc >= 0) return rc;
  const std::string& host = p.positional[0];
  std::u16string target;
  if (!DevicePath(p.positional[1], &target)) return context.Usage("device paths begin with a backslash", "put");
  std::error_code ec;
  // The host file is checked before the device is opened, so a mistyped name does not touch the
  // device.
  if (!fs::is_regular_file(host, ec)) return context.FailMessage("put: " + host + " is no file");
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  platform::FileSystem& files = device->files();
  // The original argument is tested because DevicePath has removed trailing backslashes from
  // target. It cannot be empty here, as DevicePath refuses empty text. With "\Docs\" and a host
  // file a.txt the target becomes "\Docs\a.txt", whether or not the folder exists.
  if (p.positional[1].back() == '\\' || p.positional[1].back() == '/' || IsFolder(files, target)) {
    target = Join(target, FromUtf8(fs::path(host).filename().string()));
  }
  const ErrorCode e = CopyHostFileIntoDevice(files, host, target);
  // This code stands for trouble on the host side, so the message names the host file and not the
  // device path.
  if (e == err::kReadFault) return context.FailMessage("put: cannot read " + host);
  if (e != 0) return context.Fail("put " + ToUtf8(target), e);
  return kExitOk;
}

// --- get

int RunGet(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  if (int rc = Parse(args, {}, 2, "get", kGetHelp, context, &p); rc >= 0) return rc;
  std::u16string source;
  if (!DevicePath(p.positional[0], &source)) return context.Usage("device paths begin with a backslash", "get");
  fs::path host = p.positional[1];
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  platform::FileSystem& files = device->files();
  FindData info;
  // Fetched before the file is opened: it tells folders apart and supplies the name and the
  // last-write time for the copy.
  if (ErrorCode e = files.GetInfo(source, &info)) return context.Fail("get " + p.positional[0], e);
  if (info.attributes & platform::kAttrDirectory) return context.Fail("get " + p.positional[0], err::kAccessDenied);
  std::unique_ptr<platform::File> file;
  // Sharing for reading lets other readers in but keeps writers out while the copy runs.
  if (ErrorCode e = files.CreateFile(source, platform::kGenericRead, platform::kShareRead,
                                     platform::CreateDisposition::kOpenExisting, 0, &file)) {
    return context.Fail("get " + p.positional[0], e);
  }
  std::error_code ec;
  // Uses the name the device reports, not the spelling on the command line.
  if (fs::is_directory(host, ec)) host /= ToUtf8(info.name);
  // Written beside the target first, so that a failed copy leaves the old file alone.
  fs::path temp = host;
  // Appends to the file name and does not add a path component, so "a.txt" becomes
  // "a.txt.talvo-part" in the same folder and the rename stays within one file system.
  temp += ".talvo-part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return context.FailMessage("get: cannot write " + temp.string());
    std::vector<char> buffer(1 << 16);
    for (;;) {
      uint32_t got = 0;
      if (ErrorCode e = file->Read(buffer.data(), static_cast<uint32_t>(buffer.size()), &got)) {
        // Closed before the removal, because some hosts do not delete a file that is still open.
        out.close();
        fs::remove(temp, ec);
        return context.Fail("get " + p.positional[0], e);
      }
      // A successful read of zero bytes is the end of the file.
      if (got == 0) break;
      out.write(buffer.data(), got);
    }
    out.close();
    // Write errors stay set in the stream, and closing flushes what is still buffered, so this one
    // test after the close covers the whole copy.
    if (!out) {
      fs::remove(temp, ec);
      return context.FailMessage("get: cannot write " + temp.string());
    }
  }
  // Done after the stream is closed, as later writes would change the time again. A failure is
  // tolerated: the rename below overwrites ec before it is looked at.
  fs::last_write_time(temp, FileTimeToHostTime(platform::LocalToUtc(info.last_write_time)), ec);
  fs::rename(temp, host, ec);
  if (ec) {
    fs::remove(temp, ec);
    return context.FailMessage("get: cannot write " + host.string());
  }
  return kExitOk;
}

// --- rm

ErrorCode RemoveTree(platform::FileSystem& files, const std::u16string& folder) {
  std::unique_ptr<platform::FindHandle> handle;
  FindData d;
  ErrorCode e = files.FindFirst(Join(folder, u"*"), &handle, &d);
  if (e == 0) {
    do {
      const std::u16string full = Join(folder, d.name);
      e = (d.attributes & platform::kAttrDirectory) ? RemoveTree(files, full) : files.DeleteFile(full);
    } while (e == 0 && handle->Next(&d) == 0);
    if (e != 0) return e;
  } else if (e != err::kNoMoreFiles) {
    return e;
  }
  return files.RemoveDirectory(folder);
}

int RunRm(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  if (int rc = Parse(args, {"-r"}, 1, "rm", kRmHelp, context, &p); rc >= 0) return rc;
  std::u16string path;
  if (!DevicePath(p.positional[0], &path)) return context.Usage("device paths begin with a backslash", "rm");
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  platform::FileSystem& files = device->files();
  FindData d;
  ErrorCode e = files.GetInfo(path, &d);
  if (e == 0) {
    if (!(d.attributes & platform::kAttrDirectory)) {
      e = files.DeleteFile(path);
    } else if (path == u"\\" || (d.attributes & platform::kAttrTemporary)) {
      e = err::kAccessDenied;  // the root and mounted cards stay
    } else {
      // Without -r a folder that still has entries is left to RemoveDirectory to refuse.
      e = p.Has("-r") ? RemoveTree(files, path) : files.RemoveDirectory(path);
    }
  }
  return e ? context.Fail("rm " + p.positional[0], e) : kExitOk;
}

// --- mkdir

int RunMkdir(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  if (int rc = Parse(args, {"-p"}, 1, "mkdir", kMkdirHelp, context, &p); rc >= 0) return rc;
  std::u16string path;
  if (!DevicePath(p.positional[0], &path)) return context.Usage("device paths begin with a backslash", "mkdir");
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  platform::FileSystem& files = device->files();
  ErrorCode e = 0;
  if (p.Has("-p")) {
    // Creates each prefix in turn. The search starts at 1 to skip the leading backslash: for
    // "\A\B" it finds 2 and creates "\A", then finds nothing and creates the whole path.
    for (size_t at = path.find(u'\\', 1); e == 0; at = path.find(u'\\', at + 1)) {
      const std::u16string prefix = path.substr(0, at);
      e = files.CreateDirectory(prefix);
      // An existing folder is fine, but a file of the same name keeps the error and ends the loop.
      if (e == err::kAlreadyExists && IsFolder(files, prefix)) e = 0;
      // Must leave before the loop steps on: npos + 1 wraps to 0 and the search would start over.
      if (at == std::u16string::npos) break;
    }
  } else {
    e = files.CreateDirectory(path);
  }
  return e ? context.Fail("mkdir " + p.positional[0], e) : kExitOk;
}

}  // namespace

// extern gives these const objects external linkage, so the command table can be built in another
// source file.
extern const Command kLsCommand = {"ls", "list a device folder", kLsHelp, RunLs};
extern const Command kPutCommand = {"put", "copy a host file into the device", kPutHelp, RunPut};
extern const Command kGetCommand = {"get", "copy a device file to the host", kGetHelp, RunGet};
extern const Command kRmCommand = {"rm", "delete a device file or folder", kRmHelp, RunRm};
extern const Command kMkdirCommand = {"mkdir", "create a device folder", kMkdirHelp, RunMkdir};

}  // namespace talvo::devtool
