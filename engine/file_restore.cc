#include "engine/file_restore.h"

#include <algorithm>
#include <memory>

#include "archive/zip_entry_stream.h"
#include "core/device_paths.h"
#include "core/trace_log.h"
#include "engine/move_file_aside.h"
#include "platform/device.h"
#include "project/folder_tree.h"

namespace talvo {
namespace {

// Pieces of a copy; progress moves once per piece.
constexpr uint32_t kCopyPiece = 65536;
// The attribute bits a restored file gets back.
constexpr uint32_t kRestoredFileAttributes = 0x20A7;

std::u16string_view ParentOf(std::u16string_view path) {
  const size_t cut = path.rfind(u'\\');
  return cut == std::u16string_view::npos || cut == 0 ? std::u16string_view(u"\\") : path.substr(0, cut);
}

ErrorCode CreateNew(platform::FileSystem& files, std::u16string_view path, std::unique_ptr<platform::File>* file) {
  return files.CreateFile(path, platform::kGenericRead | platform::kGenericWrite, platform::kShareNone,
                          platform::CreateDisposition::kCreateNew, platform::kAttrNormal, file);
}

// Makes room for the new file once: the old one goes into the deletion folder, or the
// missing folders are created. *moved_to names where the old file went.
ErrorCode MakeRoom(platform::Device& device, std::u16string_view path, ErrorCode create_error,
                   std::u16string* moved_to) {
  uint32_t attributes = 0;
  const ErrorCode lookup = device.files().GetAttributes(path, &attributes);
  if (lookup == err::kFileNotFound || lookup == err::kPathNotFound) {
    return CreateFolderAndParents(device, ParentOf(path));
  }
  // A folder where the set has a file is left alone: moving it aside would take
  // everything in it.
  if (lookup == err::kOk && (attributes & platform::kAttrDirectory)) return err::kAccessDenied;
  if (lookup != err::kOk && create_error != err::kFileExists && create_error != err::kSharingViolation) {
    return create_error;
  }
  const ErrorCode moved = MoveFileAside(device, path, true, moved_to);
  if (moved != err::kOk) {
    TraceLog::log(0, u" ErrDelOldFile 0x%x", moved);
    return moved;
  }
  TraceLog::log(1, u" OldFileDeleted");
  return err::kOk;
}

// Copies exactly `size` bytes and then reads the entry to its end.
ErrorCode CopyEntry(ZipEntryStream* entry, platform::File* file, uint64_t size, const ItemWork& work) {
  const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(work.size, kCopyPiece));
  uint64_t left = size;
  while (left > 0) {
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(left, piece));
    uint32_t got = 0;
    ErrorCode error = entry->Read(work.buffer, want, &got);
    if (error != err::kOk) return error;
    if (got == 0) return err::kReadFault;
    uint32_t written = 0;
    error = file->Write(work.buffer, got, &written);
    if (error != err::kOk) return error;
    if (written != got) return err::kWriteFault;
    left -= got;
    AdvanceProgress(work.progress, got);
    if (const ErrorCode stop = StopCodeOf(work.progress)) return stop;
  }
  // The stream checks what it delivered only at its end; until then the data may still
  // turn out damaged.
  uint32_t extra = 0;
  return entry->Read(work.buffer, piece, &extra);
}

}  // namespace

ErrorCode RestoreFile(std::u16string_view path, ZipEntryStream* entry, const ItemInfo& stored,
                      const ItemWork& work, bool* reset_needed) {
  platform::Device& device = work.device;
  platform::FileSystem& files = device.files();
  std::unique_ptr<platform::File> file;
  std::u16string moved_to;
  ErrorCode error = CreateNew(files, path, &file);
  if (error != err::kOk) {
    error = MakeRoom(device, path, error, &moved_to);
    if (error == err::kOk) error = CreateNew(files, path, &file);
  }
  const bool created = error == err::kOk;

  if (error == err::kOk) error = CopyEntry(entry, file.get(), stored.size, work);
  if (error == err::kOk && (stored.mask & kInfoTime)) error = file->SetTimes(nullptr, nullptr, &stored.modified);
  if (file != nullptr) {
    const ErrorCode closed = file->Close();
    if (error == err::kOk) error = closed;
    file.reset();
  }
  if (error == err::kOk && (stored.mask & kInfoAttributes)) {
    error = files.SetAttributes(path, stored.attributes & kRestoredFileAttributes);
  }

  if (error != err::kOk) {
    // Nothing half-written stays; the old file goes back where it was.
    if (created) (void)MoveFileAside(device, path, false, nullptr);
    if (!moved_to.empty()) {
      const ErrorCode back = files.MoveFile(moved_to, path);
      if (back != err::kOk) TraceLog::log(0, u"CantPutBack %s -> %s 0x%x\n", moved_to, path, back);
    }
    return error;
  }
  if (!moved_to.empty() && MoveFileAside(device, moved_to, false, nullptr) != err::kOk) {
    TraceLog::log(0, u"ResetSet CantDelete %s\n", moved_to);
    *reset_needed = true;
  }
  return err::kOk;
}

}  // namespace talvo
