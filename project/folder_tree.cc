#include "project/folder_tree.h"

#include <memory>
#include <string>
#include <vector>

#include "core/device_paths.h"
#include "platform/device.h"

namespace talvo {
namespace {

// Counts what DeleteTree removes: every file and folder, the folder itself included.
size_t CountTree(platform::FileSystem& files, const std::u16string& folder, int depth) {
  if (depth > 64) return 1;
  size_t count = 1;
  std::unique_ptr<platform::FindHandle> find;
  platform::FindData data;
  for (ErrorCode e = files.FindFirst(JoinPath(folder, u"*"), &find, &data); e == 0; e = find->Next(&data)) {
    count += (data.attributes & platform::kAttrDirectory) ? CountTree(files, JoinPath(folder, data.name), depth + 1) : 1;
  }
  return count;
}

struct DeleteSteps {
  const FolderDeleteStep* step = nullptr;
  size_t done = 0;
  size_t total = 0;
  ErrorCode stop = 0;
  // After each removal: the caller's stop code, or 0 to go on.
  bool Stopped() {
    ++done;
    if (step != nullptr && stop == 0) stop = (*step)(done, total);
    return stop != 0;
  }
};

ErrorCode DeleteTree(platform::FileSystem& files, const std::u16string& folder, int depth, DeleteSteps* steps) {
  // Folders nest far less deeply on the device; the limit only guards the stack.
  if (depth > 64) return err::kFilenameTooLong;
  ErrorCode first = 0;
  auto note = [&first](ErrorCode e) {
    if (first == 0 && e != 0) first = e;
  };
  std::unique_ptr<platform::FindHandle> find;
  platform::FindData data;
  ErrorCode e = files.FindFirst(JoinPath(folder, u"*"), &find, &data);
  std::vector<platform::FindData> entries;
  while (e == 0) {
    entries.push_back(data);
    e = find->Next(&data);
  }
  if (e == err::kPathNotFound || e == err::kFileNotFound) return 0;
  if (e != err::kNoMoreFiles) note(e);
  for (const platform::FindData& entry : entries) {
    const std::u16string path = JoinPath(folder, entry.name);
    if (entry.attributes & platform::kAttrDirectory) {
      note(DeleteTree(files, path, depth + 1, steps));
      if (steps->stop != 0) return steps->stop;
      continue;
    }
    ErrorCode d = files.DeleteFile(path);
    if (d == err::kAccessDenied && (entry.attributes & platform::kAttrReadOnly)) {
      (void)files.SetAttributes(path, entry.attributes & ~platform::kAttrReadOnly);
      d = files.DeleteFile(path);
    }
    note(d);
    if (steps->Stopped()) return steps->stop;
  }
  note(files.RemoveDirectory(folder));
  if (steps->Stopped() && first == 0) return steps->stop;
  return first;
}

uint64_t Measure(platform::FileSystem& files, const std::u16string& folder, int depth) {
  if (depth > 64) return 0;
  uint64_t bytes = 0;
  std::unique_ptr<platform::FindHandle> find;
  platform::FindData data;
  // Any error ends the loop, the normal end as well as a failed listing, and the sum so far is
  // returned.
  for (ErrorCode e = files.FindFirst(JoinPath(folder, u"*"), &find, &data); e == 0; e = find->Next(&data)) {
    if (data.attributes & platform::kAttrDirectory) {
      bytes += Measure(files, JoinPath(folder, data.name), depth + 1);
    } else {
      bytes += data.size;
    }
  }
  return bytes;
}

// Creates the folders on the path from the first component on (or from the second, which
// leaves a location root alone); every existing component must be a folder.
ErrorCode CreateFolders(platform::FileSystem& files, std::u16string_view path, bool create_root) {
  const std::u16string target = WithoutTrailingBackslash(path);
  if (target.empty() || target[0] != u'\\') return err::kBadPathname;
  if (target.size() == 1) return 0;
  // For "\Temp\a\b" root_end is 5. With create_root the parts are "\Temp", "\Temp\a" and
  // "\Temp\a\b"; without it "\Temp" must already be a folder and at starts at 7, so creation
  // begins with "\Temp\a".
  const size_t root_end = target.find(u'\\', 1);
  uint32_t attributes = 0;
  size_t at = root_end;
  if (!create_root) {
    const std::u16string root = target.substr(0, root_end);
    if (files.GetAttributes(root, &attributes) != 0 || !(attributes & platform::kAttrDirectory)) {
      return err::kPathNotFound;
    }
    if (root_end == std::u16string::npos) return 0;
    at = target.find(u'\\', root_end + 1);
  }
  for (;; at = target.find(u'\\', at + 1)) {
    const std::u16string part = target.substr(0, at);
    const ErrorCode e = files.CreateDirectory(part);
    if (e != 0 && e != err::kAlreadyExists && e != err::kFileExists) return e;
    if (e != 0) {
      // Something is there: it must be a folder to go on.
      if (files.GetAttributes(part, &attributes) != 0 || !(attributes & platform::kAttrDirectory)) {
        return err::kAlreadyExists;
      }
    }
    // With npos, substr takes the whole path, so the last pass creates the target itself before
    // the loop ends.
    if (at == std::u16string::npos) break;
  }
  return 0;
}

}  // namespace

ErrorCode CreateFolderPath(std::u16string_view path) {
  platform::Device* device = platform::CurrentDevice();
  if (device == nullptr) return err::kNotReady;
  return CreateFolders(device->files(), path, false);
}

ErrorCode CreateFolderAndParents(platform::Device& device, std::u16string_view path) {
  return CreateFolders(device.files(), path, true);
}

ErrorCode MeasureFolder(std::u16string_view path, uint64_t* bytes) {
  *bytes = 0;
  platform::Device* device = platform::CurrentDevice();
  if (device == nullptr) return err::kNotReady;
  const std::u16string folder = WithoutTrailingBackslash(path);
  uint32_t attributes = 0;
  // Checked here because Measure gives 0 for a missing folder just as for an empty one.
  if (device->files().GetAttributes(folder, &attributes) != 0 || !(attributes & platform::kAttrDirectory)) {
    return err::kPathNotFound;
  }
  *bytes = Measure(device->files(), folder, 0);
  return 0;
}

ErrorCode DeleteFolderTree(std::u16string_view path) {
  platform::Device* device = platform::CurrentDevice();
  if (device == nullptr) return err::kNotReady;
  DeleteSteps steps;
  return DeleteTree(device->files(), WithoutTrailingBackslash(path), 0, &steps);
}

ErrorCode DeleteFolderTree(std::u16string_view path, const FolderDeleteStep& step) {
  platform::Device* device = platform::CurrentDevice();
  if (device == nullptr) return err::kNotReady;
  const std::u16string folder = WithoutTrailingBackslash(path);
  DeleteSteps steps;
  steps.step = &step;
  steps.total = CountTree(device->files(), folder, 0);
  return DeleteTree(device->files(), folder, 0, &steps);
}

}  // namespace talvo
