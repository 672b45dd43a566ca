#include "engine/move_file_aside.h"

#include <atomic>

#include "base/format.h"
#include "core/device_folders.h"
#include "platform/device.h"
#include "project/folder_tree.h"

namespace talvo {
namespace {

// Where the next search for a free name starts. It wraps, so that a long run that has
// used the high names still finds the low ones that a reset has freed.
std::atomic<int> next_name{0};

// Attribute bits given back to a file whose deletion failed.
constexpr uint32_t kRestoredAttributeMask = 0x31A7;

ErrorCode DeleteWithoutReadOnly(platform::FileSystem& files, std::u16string_view path) {
  ErrorCode error = files.DeleteFile(path);
  if (error != err::kAccessDenied) return error;
  uint32_t attributes = 0;
  if (files.GetAttributes(path, &attributes) != err::kOk || (attributes & platform::kAttrReadOnly) == 0) {
    return error;
  }
  if (files.SetAttributes(path, attributes & ~platform::kAttrReadOnly) != err::kOk) return error;
  error = files.DeleteFile(path);
  if (error != err::kOk) {
    // Best effort: the file keeps its error either way.
    (void)files.SetAttributes(path, attributes & kRestoredAttributeMask);
  }
  return error;
}

}  // namespace

std::u16string DeletionFolder() { return WindowsFolder() + std::u16string(kDeletionFolderName); }

ErrorCode MoveFileAside(platform::Device& device, std::u16string_view path, bool move, std::u16string* moved_to) {
  platform::FileSystem& files = device.files();
  if (moved_to != nullptr) moved_to->clear();
  if (!move) return DeleteWithoutReadOnly(files, path);

  const std::u16string folder = DeletionFolder();
  if (const ErrorCode error = CreateFolderAndParents(device, folder)) return error;
  for (int tried = 0; tried < kDeletionNames; ++tried) {
    const int n = next_name.fetch_add(1) % kDeletionNames;
    const std::u16string candidate = folder + Format(u"REXP%03d.tmp", n);
    uint32_t attributes = 0;
    if (files.GetAttributes(candidate, &attributes) != err::kFileNotFound) continue;
    const ErrorCode error = files.MoveFile(path, candidate);
    if (error == err::kAlreadyExists) continue;  // taken meanwhile
    if (error != err::kOk) return error;
    if (moved_to != nullptr) *moved_to = candidate;
    return err::kOk;
  }
  return err::kNoMoreFiles;
}

}  // namespace talvo
