#include "engine/verify_item.h"

#include "archive/zip_archive.h"
#include "core/trace_log.h"

namespace talvo {
namespace {

// Reads the rest of a stored copy found different: when the copy itself is damaged, its
// error (23 for a failed CRC) is the truth about it, not a difference from the device.
ErrorCode DrainEntry(ZipEntryStream* entry, const ItemWork& work) {
  for (;;) {
    uint32_t got = 0;
    const ErrorCode error = entry->Read(work.buffer, static_cast<uint32_t>(work.size), &got);
    if (error != err::kOk || got == 0) return error;
    if (const ErrorCode stop = StopCodeOf(work.progress)) return stop;
  }
}

}  // namespace

ErrorCode VerifyItem(const BackupItem& item, ZipArchive* archive, std::u16string_view entry_name,
                     std::u16string_view password, const ItemWork& work) {
  ZipEntryStream* entry = nullptr;
  ErrorCode error = archive->OpenEntry(entry_name, password, &entry);
  if (error != err::kOk) {
    TraceLog::log(2, u"Cant open %s -> ERR 0x%x\n", entry_name, error);
    return error;
  }
  bool equal = false;
  error = ItemFamilyFor(item.kind).CompareWithEntry(item, entry, work, &equal);
  if (error == err::kOk && !equal) error = DrainEntry(entry, work);
  archive->CloseEntry(entry);
  if (error != err::kOk) {
    TraceLog::log(0, u"Verify(%s) ERR 0x%x", entry_name, error);
    return error;
  }
  TraceLog::log(2, u"%s %s\n", equal ? u"==" : u"!=", entry_name);
  return equal ? err::kItemDone : err::kItemDiffers;
}

}  // namespace talvo
