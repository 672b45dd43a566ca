/*
 * Moves registry captures between a registry root and a zip entry. Each operation looks up the
 * root by the item's kind, failing with kInvalidParameter when there is none, then wraps the entry
 * stream in a capture writer or reader and leaves the work to the matching registry function.
 */
#include "engine/registry_family.h"

#include "archive/zip_entry_stream.h"
#include "engine/stop_only_progress.h"
#include "project/registry_items.h"
#include "sysdata/capture_stream.h"
#include "sysdata/registry_capture.h"
#include "sysdata/registry_restore.h"

namespace talvo {

ErrorCode RegistryFamily::WriteToEntry(const BackupItem& item, ZipEntryStream* stream, const ItemWork& work,
                                       bool advance_by_bytes, uint64_t* copied) const {
  *copied = 0;
  const RegistryRootInfo* root = RegistryRootForKind(item.kind);
  if (root == nullptr) return err::kInvalidParameter;
  EntryCaptureWriter writer(stream);
  StopOnlyProgress stop_only(work.progress);
  // When the caller does not advance by bytes, the wrapper swallows the capture's amounts but
  // still passes on the stop code, so the capture can be cancelled either way.
  const ErrorCode error = CaptureRegistryRoot(root->root, &writer, advance_by_bytes ? work.progress : &stop_only);
  *copied = stream->uncompressed_count();
  return error;
}

ErrorCode RegistryFamily::CompareWithEntry(const BackupItem& item, ZipEntryStream* entry, const ItemWork& work,
                                           bool* equal) const {
  *equal = false;
  const RegistryRootInfo* root = RegistryRootForKind(item.kind);
  if (root == nullptr) return err::kInvalidParameter;
  EntryCaptureReader reader(entry);
  StopOnlyProgress stop_only(work.progress);
  return CompareRegistryRoot(root->root, &reader, equal, &stop_only);
}

ErrorCode RegistryFamily::RestoreFromEntry(const BackupItem& item, ZipEntryStream* entry,
                                           const ItemRestoreRequest& request, const ItemWork& work,
                                           ItemRestoreOutcome*) const {
  const RegistryRootInfo* root = RegistryRootForKind(item.kind);
  if (root == nullptr) return err::kInvalidParameter;
  EntryCaptureReader reader(entry);
  // This gets the caller's progress itself, not the stop-only wrapper used for comparing, so
  // amounts reported during the restore count.
  return RestoreRegistryRoot(root->root, &reader, request.options.remove_stale, work.progress);
}

}  // namespace talvo
