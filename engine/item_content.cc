/*
 * Copies a device item's content into an archive entry, or compares it with a stored one, by the
 * class of content that ContentKindOf derives from the kind. Files pass through the caller's
 * buffer piece by piece; registry roots are captured or compared through a writer or reader
 * wrapped around the entry's stream. WriteItemContent expects an open stream, while VerifyItem
 * opens and closes the entry itself and folds the outcome into one code: done, differs, or an
 * error.
 */
#include "engine/item_content.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "archive/file_stream.h"
#include "archive/zip_archive.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "project/item_kinds.h"
#include "project/registry_items.h"
#include "sysdata/capture_stream.h"
#include "sysdata/registry_capture.h"

namespace talvo {
namespace {

// Passes the stop code on and keeps the bytes to itself, for work whose progress the
// caller counts in its own units.
class StopOnlyProgress final : public OperationProgress {
 public:
  explicit StopOnlyProgress(OperationProgress* inner) : inner_(inner) {}
  ErrorCode StopCode() override { return StopCodeOf(inner_); }
  void Advance(uint64_t) override {}

 private:
  OperationProgress* inner_;
};

enum class ContentKind { kNone, kFile, kRegistry, kUnsupported };

// The PIM volume and message files count as files here: their content is read by path, byte for
// byte.
ContentKind ContentKindOf(uint32_t kind) {
  switch (KindCategory(kind)) {
    case kKindFolder:
    case kKindMessageFolder:
      return ContentKind::kNone;
    case kKindFile:
    case kKindPim:
    case kKindMessageFile:
      return ContentKind::kFile;
    case kKindRegClassesRoot:
    case kKindRegCurrentUser:
    case kKindRegLocalMachine:
    case kKindRegUsers:
      return ContentKind::kRegistry;
    default:
      return ContentKind::kUnsupported;
  }
}

// Keeps the count within the 32 bits the stream calls use, whatever the size of the buffer.
uint32_t Piece(size_t size) { return static_cast<uint32_t>(std::min<size_t>(size, 0x7FFFFFFF)); }

// Reads until `size` bytes have come or the data has ended.
template <typename Stream>
ErrorCode ReadUpTo(Stream* stream, uint8_t* buffer, uint32_t size, uint32_t* got) {
  *got = 0;
  // One read may deliver less than asked, so the buffer is topped up: for 32768 bytes, reads of
  // 20000 and 12768 both go in before returning. A successful result below size therefore means
  // the data has ended.
  while (*got < size) {
    uint32_t n = 0;
    const ErrorCode error = stream->Read(buffer + *got, size - *got, &n);
    *got += n;
    if (error != err::kOk) return error;
    if (n == 0) break;
  }
  return err::kOk;
}

ErrorCode CopyFile(const BackupItem& item, ZipEntryStream* stream, uint8_t* buffer, size_t size,
                   OperationProgress* progress, bool advance_by_bytes, uint64_t* copied) {
  std::unique_ptr<FileStream> file;
  ErrorCode error = FileStream::OpenForReading(item.path, &file);
  if (error != err::kOk) return error;
  for (;;) {
    uint32_t got = 0;
    error = file->Read(buffer, Piece(size), &got);
    if (error != err::kOk) return error;
    if (got == 0) break;
    error = stream->Write(buffer, got);
    if (error != err::kOk) return error;
    *copied += got;
    if (advance_by_bytes) AdvanceProgress(progress, got);
    // Asked once per piece, after the piece is counted, so *copied is right even when a stop ends
    // the copy.
    error = StopCodeOf(progress);
    if (error != err::kOk) return error;
  }
  return file->Close();
}

ErrorCode CompareFile(const BackupItem& item, ZipEntryStream* entry, uint8_t* buffer, size_t size,
                      OperationProgress* progress, bool* equal) {
  std::unique_ptr<FileStream> file;
  ErrorCode error = FileStream::OpenForReading(item.path, &file);
  if (error != err::kOk) return error;
  // A 65536-byte buffer compares 32768 bytes per round. Two equal files of 40000 bytes take rounds
  // of 32768, 7232 and 0; were the device's file one byte longer, the second round would give 7232
  // against 7233 and end as different.
  const uint32_t half = Piece(size / 2);
  uint8_t* stored = buffer;
  uint8_t* device = buffer + half;
  *equal = true;
  for (;;) {
    uint32_t stored_got = 0;
    uint32_t device_got = 0;
    error = ReadUpTo(entry, stored, half, &stored_got);
    if (error != err::kOk) return error;
    error = ReadUpTo(file.get(), device, half, &device_got);
    if (error != err::kOk) return error;
    // Lengths are checked first, so memcmp sees only bytes that both sides filled in this round.
    if (stored_got != device_got || std::memcmp(stored, device, stored_got) != 0) {
      *equal = false;
      return err::kOk;
    }
    // Both sides ended in the same round with no difference found, so *equal is still true.
    if (stored_got == 0) return err::kOk;
    error = StopCodeOf(progress);
    if (error != err::kOk) return error;
  }
}

bool DeviceHasPath(std::u16string_view path) {
  // A lone backslash is kept, since dropping it would leave an empty path.
  if (path.size() > 1 && path.back() == u'\\') path.remove_suffix(1);
  uint32_t attributes = 0;
  return platform::CurrentDevice()->files().GetAttributes(path, &attributes) == err::kOk;
}

}  // namespace

ErrorCode WriteItemContent(const BackupItem& item, ZipEntryStream* stream, uint8_t* buffer, size_t size,
                           OperationProgress* progress, bool advance_by_bytes, uint64_t* copied) {
  // Lets the code below count without null checks when the caller wants no count.
  uint64_t local = 0;
  uint64_t* count = copied != nullptr ? copied : &local;
  *count = 0;
  switch (ContentKindOf(item.kind)) {
    case ContentKind::kNone:
      return err::kOk;
    case ContentKind::kFile:
      return CopyFile(item, stream, buffer, size, progress, advance_by_bytes, count);
    case ContentKind::kRegistry: {
      const RegistryRootInfo* root = RegistryRootForKind(item.kind);
      if (root == nullptr) return err::kInvalidParameter;
      EntryCaptureWriter writer(stream);
      StopOnlyProgress stop_only(progress);
      // The capture counts progress itself; without advance_by_bytes it gets the wrapper, which
      // lets only the stop code through. The count is then taken from the stream, also after an
      // error.
      const ErrorCode error =
          CaptureRegistryRoot(root->root, &writer, advance_by_bytes ? progress : &stop_only);
      *count = stream->uncompressed_count();
      return error;
    }
    case ContentKind::kUnsupported:
      break;
  }
  return err::kNotSupported;
}

ErrorCode VerifyItem(const BackupItem& item, ZipArchive* archive, std::u16string_view entry_name,
                     std::u16string_view password, uint8_t* buffer, size_t size, OperationProgress* progress) {
  ZipEntryStream* entry = nullptr;
  ErrorCode error = archive->OpenEntry(entry_name, password, &entry);
  if (error != err::kOk) {
    TraceLog::log(2, u"Cant open %s -> ERR 0x%x\n", entry_name, error);
    return error;
  }
  bool equal = false;
  switch (ContentKindOf(item.kind)) {
    // The entry has been opened by now although its content is not needed, so one that cannot be
    // opened is an error even when the folder exists.
    case ContentKind::kNone:
      equal = DeviceHasPath(item.path);
      break;
    case ContentKind::kFile:
      error = CompareFile(item, entry, buffer, size, progress, &equal);
      break;
    case ContentKind::kRegistry: {
      const RegistryRootInfo* root = RegistryRootForKind(item.kind);
      if (root == nullptr) {
        error = err::kInvalidParameter;
        break;
      }
      EntryCaptureReader reader(entry);
      // No comparison here moves the progress; it is only asked whether to stop.
      StopOnlyProgress stop_only(progress);
      error = CompareRegistryRoot(root->root, &reader, &equal, &stop_only);
      break;
    }
    case ContentKind::kUnsupported:
      // Databases cannot be compared until they can be captured: they count as different.
      equal = false;
      break;
  }
  // Reached on every path after a successful open, which is why the cases above break instead of
  // returning.
  archive->CloseEntry(entry);
  // Checked before equal, which means nothing once a comparison has broken off: CompareFile may
  // leave it true then.
  if (error != err::kOk) {
    TraceLog::log(0, u"Verify(%s) ERR 0x%x", entry_name, error);
    return error;
  }
  TraceLog::log(2, u"%s %s\n", equal ? u"==" : u"!=", entry_name);
  return equal ? err::kItemDone : err::kItemDiffers;
}

}  // namespace talvo
