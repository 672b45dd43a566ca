/*
 * Streams files between the device and archive entries, and treats folders as items without
 * content. Each of the three operations checks for a folder kind first, so a folder never reaches
 * the code that opens a file. Writing copies through work.buffer in a loop here, while comparing
 * and restoring pass the open entry on to CompareStreams and RestoreFile.
 */
#include "engine/file_family.h"

#include <algorithm>
#include <memory>

#include "archive/file_stream.h"
#include "archive/zip_entry_stream.h"
#include "engine/file_restore.h"
#include "engine/stream_compare.h"
#include "platform/device.h"
#include "project/folder_tree.h"
#include "project/item_kinds.h"

namespace talvo {
namespace {

// The stream calls count in 32 bits, so a larger buffer is used only up to 0x7FFFFFFF bytes.
uint32_t Piece(size_t size) { return static_cast<uint32_t>(std::min<size_t>(size, 0x7FFFFFFF)); }

bool IsFolderKind(uint32_t kind) {
  const uint32_t category = KindCategory(kind);
  return category == kKindFolder || category == kKindMessageFolder;
}

ErrorCode CopyFile(const BackupItem& item, ZipEntryStream* stream, const ItemWork& work, bool advance_by_bytes,
                   uint64_t* copied) {
  std::unique_ptr<FileStream> file;
  ErrorCode error = FileStream::OpenForReading(work.device, item.path, &file);
  if (error != err::kOk) return error;
  for (;;) {
    uint32_t got = 0;
    error = file->Read(work.buffer, Piece(work.size), &got);
    if (error != err::kOk) return error;
    // A read of 0 bytes marks the end; an empty file ends here at once with *copied still 0.
    if (got == 0) break;
    error = stream->Write(work.buffer, got);
    if (error != err::kOk) return error;
    *copied += got;
    if (advance_by_bytes) AdvanceProgress(work.progress, got);
    // Asked after the piece is counted, so *copied is right even when a stop ends the copy.
    error = StopCodeOf(work.progress);
    if (error != err::kOk) return error;
  }
  // A failing close fails the copy too, although all bytes were written.
  return file->Close();
}

ErrorCode CompareFile(const BackupItem& item, ZipEntryStream* entry, const ItemWork& work, bool* equal) {
  std::unique_ptr<FileStream> file;
  const ErrorCode error = FileStream::OpenForReading(work.device, item.path, &file);
  if (error != err::kOk) return error;
  return CompareStreams(entry, file.get(), work.buffer, work.size, work.progress, equal);
}

bool DeviceHasPath(platform::Device& device, std::u16string_view path) {
  // A trailing backslash is dropped for the lookup, but a lone backslash stays, as the path would
  // otherwise be empty.
  if (path.size() > 1 && path.back() == u'\\') path.remove_suffix(1);
  uint32_t attributes = 0;
  return device.files().GetAttributes(path, &attributes) == err::kOk;
}

}  // namespace

ErrorCode FileFamily::WriteToEntry(const BackupItem& item, ZipEntryStream* stream, const ItemWork& work,
                                   bool advance_by_bytes, uint64_t* copied) const {
  *copied = 0;
  if (IsFolderKind(item.kind)) return err::kOk;
  return CopyFile(item, stream, work, advance_by_bytes, copied);
}

ErrorCode FileFamily::CompareWithEntry(const BackupItem& item, ZipEntryStream* entry, const ItemWork& work,
                                       bool* equal) const {
  // The entry is not read: existence alone decides, and a lookup that fails for whatever reason
  // counts as different, not as an error.
  if (IsFolderKind(item.kind)) {
    *equal = DeviceHasPath(work.device, item.path);
    return err::kOk;
  }
  return CompareFile(item, entry, work, equal);
}

ErrorCode FileFamily::RestoreFromEntry(const BackupItem& item, ZipEntryStream* entry,
                                       const ItemRestoreRequest& request, const ItemWork& work,
                                       ItemRestoreOutcome* outcome) const {
  if (IsFolderKind(item.kind)) return CreateFolderAndParents(work.device, request.target_path);
  return RestoreFile(request.target_path, entry, request.stored, work, &outcome->reset_needed);
}

}  // namespace talvo
