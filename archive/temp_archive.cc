#include "archive/temp_archive.h"

#include <atomic>

#include "base/format.h"
#include "core/trace_log.h"
#include "platform/device.h"

namespace talvo {
namespace {

constexpr int kTempNames = 100;

// Where the next search for a free name begins: the archives still being written hold
// the numbers just before it, so the search usually ends at its first try instead of
// probing every name in use (each probe resolves a name in a folder that may hold many).
std::atomic<unsigned> g_next_temp_number{0};

std::u16string TempName(std::u16string_view folder, int number) {
  return std::u16string(folder) + Format(u"REXP%03d.zip", number);
}

bool NameTaken(ErrorCode error) {
  return error == err::kAlreadyExists || error == err::kFileExists;
}

}  // namespace

std::u16string FolderOfPath(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? std::u16string()
                                            : std::u16string(path.substr(0, slash + 1));
}

ErrorCode CreateTempArchive(std::u16string_view folder, size_t buffer_size, std::u16string* path,
                            std::unique_ptr<BufferedFileStream>* out) {
  const unsigned start = g_next_temp_number.load(std::memory_order_relaxed);
  for (int i = 0; i < kTempNames; ++i) {
    const int n = static_cast<int>((start + static_cast<unsigned>(i)) % kTempNames);
    const std::u16string candidate = TempName(folder, n);
    const ErrorCode error = BufferedFileStream::Open(
        candidate, true, platform::kShareNone, platform::CreateDisposition::kCreateNew,
        buffer_size, out);
    if (error == err::kOk) {
      g_next_temp_number.store(static_cast<unsigned>(n + 1) % kTempNames, std::memory_order_relaxed);
      *path = candidate;
      return err::kOk;
    }
    if (!NameTaken(error)) return error;
  }
  return err::kInvalidName;
}

ErrorCode ReplaceWithTemp(std::u16string_view temp, std::u16string_view target) {
  platform::FileSystem& fs = platform::CurrentDevice()->files();
  uint32_t attributes = 0;
  ErrorCode error = fs.GetAttributes(target, &attributes);
  if (error == err::kFileNotFound) return fs.MoveFile(temp, target);
  if (error != err::kOk) return error;

  const std::u16string folder = FolderOfPath(target);
  std::u16string aside;
  for (int n = 0; n < kTempNames && aside.empty(); ++n) {
    const std::u16string candidate = TempName(folder, n);
    // If temp is REXP000.zip in the same folder, that name is refused and the target goes to
    // REXP001.zip when that is free.
    error = fs.MoveFile(target, candidate);
    if (error == err::kOk) {
      aside = candidate;
    } else if (!NameTaken(error)) {
      return error;
    }
  }
  if (aside.empty()) return err::kInvalidName;
  error = fs.MoveFile(temp, target);
  if (error != err::kOk) {
    (void)fs.MoveFile(aside, target);  // putting the old one back; the move's error is the one to report
    return error;
  }
  const ErrorCode delete_error = fs.DeleteFile(aside);
  // The new file already has its name, so a leftover old copy is logged and not returned as a
  // failure.
  if (delete_error != err::kOk) {
    TraceLog::log(0, u"DeleteFile(%s) -> ERR 0x%x\n", aside, delete_error);
  }
  return err::kOk;
}

}  // namespace talvo
