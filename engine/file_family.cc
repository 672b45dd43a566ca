#include "engine/file_family.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "archive/file_stream.h"
#include "archive/zip_entry_stream.h"
#include "engine/file_restore.h"
#include "platform/device.h"
#include "project/folder_tree.h"
#include "project/item_kinds.h"

namespace talvo {
namespace {

uint32_t Piece(size_t size) { return static_cast<uint32_t>(std::min<size_t>(size, 0x7FFFFFFF)); }

bool IsFolderKind(uint32_t kind) {
  const uint32_t category = KindCategory(kind);
  return category == kKindFolder || category == kKindMessageFolder;
}

// Reads until `size` bytes have come or the data has ended.
template <typename Stream>
ErrorCode ReadUpTo(Stream* stream, uint8_t* buffer, uint32_t size, uint32_t* got) {
  *got = 0;
  while (*got < size) {
    uint32_t n = 0;
    const ErrorCode error = stream->Read(buffer + *got, size - *got, &n);
    *got += n;
    if (error != err::kOk) return error;
    if (n == 0) break;
  }
  return err::kOk;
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
    if (got == 0) break;
    error = stream->Write(work.buffer, got);
    if (error != err::kOk) return error;
    *copied += got;
    if (advance_by_bytes) AdvanceProgress(work.progress, got);
    error = StopCodeOf(work.progress);
    if (error != err::kOk) return error;
  }
  return file->Close();
}

ErrorCode CompareFile(const BackupItem& item, ZipEntryStream* entry, const ItemWork& work, bool* equal) {
  std::unique_ptr<FileStream> file;
  ErrorCode error = FileStream::OpenForReading(work.device, item.path, &file);
  if (error != err::kOk) return error;
  const uint32_t half = Piece(work.size / 2);
  uint8_t* stored = work.buffer;
  uint8_t* device = work.buffer + half;
  *equal = true;
  for (;;) {
    uint32_t stored_got = 0;
    uint32_t device_got = 0;
    error = ReadUpTo(entry, stored, half, &stored_got);
    if (error != err::kOk) return error;
    error = ReadUpTo(file.get(), device, half, &device_got);
    if (error != err::kOk) return error;
    if (stored_got != device_got || std::memcmp(stored, device, stored_got) != 0) {
      *equal = false;
      return err::kOk;
    }
    if (stored_got == 0) return err::kOk;
    error = StopCodeOf(work.progress);
    if (error != err::kOk) return error;
  }
}

bool DeviceHasPath(platform::Device& device, std::u16string_view path) {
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
