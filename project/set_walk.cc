/*
 * Turns a backup set into a single stream of entry visits. The set folder and its cluster
 * subfolder are listed in full first, then each listed archive is opened, walked entry by entry
 * through the caller's callback and closed before the next one. One work buffer and one running
 * total are shared by the archives, so a callback cannot count on buffer contents left by an
 * earlier visit.
 */
#include "project/set_walk.h"

#include <memory>
#include <string>
#include <vector>

#include "core/device_paths.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "project/set_archives.h"

namespace talvo {
namespace {

bool IsCancelCode(ErrorCode e) { return e == err::kAborted || e == err::kOperationAbortedByCall; }

// Lists the files of a folder; a folder that is not there lists nothing.
ErrorCode ListFiles(platform::FileSystem& files, const std::u16string& folder, bool large_file_archives,
                    std::vector<SetFile>* out) {
  std::unique_ptr<platform::FindHandle> find;
  platform::FindData data;
  ErrorCode e = files.FindFirst(JoinPath(folder, u"*"), &find, &data);
  while (e == 0) {
    if (!(data.attributes & platform::kAttrDirectory)) {
      out->push_back(SetFile{JoinPath(folder, data.name), data.name, IsArchiveFileName(data.name),
                                large_file_archives});
    }
    e = find->Next(&data);
  }
  // The search ends with kNoMoreFiles in the normal case, so that code means success here, as does
  // a missing folder.
  if (e == err::kFileNotFound || e == err::kPathNotFound || e == err::kNoMoreFiles) return 0;
  return e;
}

// Walks one archive's entries; the archive's result.
ErrorCode WalkArchive(const SetFile& file, const SetEntryCallback& callback, OperationProgress* progress,
                      bool integrity_check, uint8_t* buffer, const SetWalkTotalCallback& on_total, uint64_t* total) {
  SetEntryVisit visit;
  visit.archive_number = ArchiveNumber(file.name);
  visit.large_file_archive = file.large_file_archive;
  visit.buffer = buffer;
  visit.progress = progress;

  std::unique_ptr<ZipArchive> archive;
  const ErrorCode opened = CreateZip(file.path, false, &archive);
  if (opened != 0) {
    if (!integrity_check) return 0;
    // visit.name is only a view, so this local string must live until the callback has returned.
    std::u16string name = file.name;
    if (!file.large_file_archive) name = std::u16string(kClusterFolderName) + u"\\" + file.name;
    visit.name = name;
    visit.error = opened;
    return callback(visit);
  }

  visit.archive = archive.get();
  // The file itself is already counted in the total, so an archive of 5 entries in a set of 3
  // files raises it from 3 to 7.
  if (archive->entry_count() > 1) {
    *total += archive->entry_count() - 1;
    if (on_total) on_total(*total);
  }
  ErrorCode result = 0;
  std::u16string name;
  for (size_t i = 0; i < archive->entry_count();) {
    if (archive->GetEntryInfo(i, &name, &visit.info) != 0) break;
    visit.name = name;
    visit.index = i;
    result = callback(visit);
    // The stop code is asked for only after a 0, so it never replaces the callback's own error.
    if (result == 0) result = StopCodeOf(progress);
    if (result != 0) break;
    // The callback may have removed this entry: then the next one is at the same place.
    std::u16string now;
    ZipFileInfo ignored;
    // A different name at index i means the entry was removed and its successor moved up, so i
    // stays. If the last entry was removed, i equals the count and the loop ends.
    if (i < archive->entry_count() && archive->GetEntryInfo(i, &now, &ignored) == 0 && now != name) continue;
    ++i;
  }
  archive->Close();
  return result;
}

}  // namespace

ErrorCode ListSetFiles(std::u16string_view set_folder, std::vector<SetFile>* out) {
  platform::Device* device = platform::CurrentDevice();
  if (device == nullptr) return err::kNotReady;
  const std::u16string folder(set_folder);
  if (const ErrorCode e = ListFiles(device->files(), folder, true, out)) return e;
  if (const ErrorCode e = ListFiles(device->files(), JoinPath(folder, kClusterFolderName), false, out)) return e;
  TraceLog::log(1, u"%d files in backup folder\n", static_cast<int>(out->size()));
  return err::kOk;
}

ErrorCode ForEachSetEntry(std::u16string_view set_folder, const SetEntryCallback& callback,
                          OperationProgress* progress, bool integrity_check, const SetWalkTotalCallback& on_total) {
  std::vector<SetFile> listed;
  if (const ErrorCode e = ListSetFiles(set_folder, &listed)) return e;
  if (listed.empty()) return 0;

  uint64_t total = listed.size();
  if (on_total) on_total(total);
  std::vector<uint8_t> buffer(kSetWalkBufferSize);
  ErrorCode first = 0;
  for (const SetFile& file : listed) {
    if (file.is_archive) {
      const ErrorCode result =
          WalkArchive(file, callback, progress, integrity_check, buffer.data(), on_total, &total);
      if (IsCancelCode(result)) return result;
      // Later archives are still walked after an error: results 0, 13, 5 return 13.
      if (first == 0) first = result;
    }
    // Files that are not archives advance too, because the total counts them.
    AdvanceProgress(progress, 1);
  }
  return first;
}

}  // namespace talvo
