/*
 * Captures a live registry root afresh into a stream that compares it with the stored capture as
 * the data arrive, and leaves the outcome in the report section's status.
 */
#include "sysdata/registry_set_compare.h"

#include "archive/zip_archive.h"
#include "core/trace_log.h"
#include "project/registry_items.h"
#include "sysdata/registry_capture.h"
#include "sysdata/registry_compare_stream.h"

namespace talvo {

ErrorCode CompareRegistryRootWithSet(ZipArchive* archive, std::u16string_view entry_name,
                                     std::u16string_view password, BackupItem* item, RegistryDiffSection* section,
                                     OperationProgress* progress) {
  const RegistryRootInfo* root = RegistryRootForKind(item->kind);
  if (root == nullptr) return err::kInvalidParameter;
  // Cleared before the entry is opened, so a failed open leaves an empty section and not the
  // entries of an earlier comparison.
  section->entries.clear();
  item->status = err::kItemUnchanged;
  ZipEntryStream* entry = nullptr;
  ErrorCode error = archive->OpenEntry(entry_name, password, &entry);
  if (error != err::kOk) {
    TraceLog::log(0, u"Cant open %s -> ERR 0x%x\n", entry_name, error);
    section->status = error;
    return error;
  }
  EntryCaptureReader stored(entry);
  RegistryCompareStream compare(&stored, section);
  error = CaptureRegistryRoot(root->root, &compare, progress);
  // The comparison is only finished after a capture that ran through; otherwise the capture's own
  // error stands.
  if (error == err::kOk) error = compare.Finish();
  // Running out of items counts as a normal end, so the section's status becomes 0.
  if (error == err::kNoMoreItems) error = err::kOk;
  (void)archive->CloseEntry(entry);  // a read-only entry: closing it tells nothing more
  TraceLog::log(1, u"RegDiff %s: %u entries -> 0x%x\n", root->short_name,
                static_cast<uint32_t>(section->entries.size()), error);
  section->status = error;
  return error;
}

}  // namespace talvo
