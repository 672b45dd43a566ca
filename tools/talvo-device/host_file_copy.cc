/*
 * Copies a host file into the device through a temporary file beside the target, so an existing
 * target stays untouched until the data is complete. The content goes over in blocks, then the
 * host's modification time is set in device local time, and after the close the old target is
 * deleted and the temporary file moved into its place. On failure the temporary file is removed,
 * and trouble reading the host file comes back as kReadFault.
 */
#include "tools/talvo-device/host_file_copy.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "core/device_paths.h"
#include "platform/clock/clock.h"

namespace talvo::devtool {
namespace {

namespace fs = std::filesystem;

FileTime HostTimeToFileTime(fs::file_time_type t) {
  const auto sys = std::chrono::file_clock::to_sys(t);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count();
  return UnixSecondsToFileTime(ns / 1000000000, static_cast<uint32_t>(ns % 1000000000));
}

}  // namespace

ErrorCode CopyHostFileIntoDevice(platform::FileSystem& files, const std::string& host, std::u16string_view target) {
  std::error_code ec;
  const fs::file_time_type host_time = fs::last_write_time(host, ec);
  std::ifstream in(host, std::ios::binary);
  if (!in) return err::kReadFault;
  // For "\Docs\a.txt" this gives "\Docs\~put~a.txt".
  const std::u16string temp =
      std::u16string(target.substr(0, target.rfind(u'\\') + 1)) + u"~put~" + std::u16string(LeafName(target));
  std::unique_ptr<platform::File> file;
  if (ErrorCode e = files.CreateFile(temp, platform::kGenericWrite, platform::kShareNone,
                                     platform::CreateDisposition::kCreateAlways, 0, &file)) {
    return e;
  }
  std::vector<char> buffer(1 << 16);
  ErrorCode e = 0;
  while (e == 0 && in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<uint32_t>(in.gcount());
    uint32_t written = 0;
    // The last block is usually short and sets the stream's fail state, yet its bytes still have
    // to be written.
    if (got > 0) e = file->Write(buffer.data(), got, &written);
  }
  // Reaching the end also sets failbit, so only badbit tells a real read error.
  const bool read_failed = in.bad();
  if (e == 0 && !ec) {
    const FileTime local = platform::UtcToLocal(HostTimeToFileTime(host_time));
    e = file->SetTimes(nullptr, &local, &local);
  }
  if (e == 0) e = file->Close();
  // Releases the unshared handle even when an error skipped Close, before the file is moved or
  // deleted.
  file.reset();
  if (e == 0 && !read_failed) {
    platform::FindData existing;
    if (files.GetInfo(target, &existing) == 0) e = files.DeleteFile(target);
    if (e == 0) e = files.MoveFile(temp, target);
  }
  if (e != 0 || read_failed) {
    (void)files.DeleteFile(temp);  // best effort; the copy's error is reported
    return read_failed ? err::kReadFault : e;
  }
  return err::kOk;
}

}  // namespace talvo::devtool
