#include "engine/verify_item.h"

#include "archive/zip_archive.h"
#include "core/trace_log.h"

namespace talvo {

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
  archive->CloseEntry(entry);
  if (error != err::kOk) {
    TraceLog::log(0, u"Verify(%s) ERR 0x%x", entry_name, error);
    return error;
  }
  TraceLog::log(2, u"%s %s\n", equal ? u"==" : u"!=", entry_name);
  return equal ? err::kItemDone : err::kItemDiffers;
}

}  // namespace talvo
