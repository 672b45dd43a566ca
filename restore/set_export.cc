/*
 * Copies chosen items from a set's archives into a host folder. SelectForExport marks the items
 * and stores each one's relative path in extra_name, which ExportItems needs when it creates the
 * files. ExportItems sorts the items so that those of one archive follow each other, keeps one
 * archive open at a time, and streams each entry through a single shared buffer. A failed item
 * keeps its error as its status and the loop goes on; only a stop ends it early.
 */
#include "restore/set_export.h"

#include <memory>
#include <vector>

#include "archive/zip_archive.h"
#include "core/device_paths.h"
#include "core/trace_log.h"
#include "engine/progress_display.h"
#include "platform/fs/host_folder.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/set_archives.h"
#include "restore/item_patterns.h"
#include "restore/item_progress.h"
#include "restore/restore_order.h"

namespace talvo {
namespace {

constexpr uint32_t kExportBuffer = 65536;

bool IsFolderKind(uint32_t kind) { return (KindCategory(kind) & (kKindFolder | kKindMessageFolder)) != 0; }

// Copies the entry into a new host file; the file gets its name only when the entry
// has been read to its end without error.
ErrorCode ExportEntry(const BackupItem& item, ZipEntryStream* entry, platform::HostFolder& folder,
                      std::vector<uint8_t>* buffer, OperationProgress* progress) {
  // Folders carry no data to copy, so the entry is not read.
  if (IsFolderKind(item.kind)) return folder.CreateFolders(item.extra_name);
  std::unique_ptr<platform::HostFile> file;
  if (const ErrorCode e = folder.CreateFile(item.extra_name, &file)) return e;
  for (;;) {
    uint32_t got = 0;
    // Each early return in this loop drops the file without Commit, so a partly read entry never
    // appears under its final name.
    if (const ErrorCode e = entry->Read(buffer->data(), kExportBuffer, &got)) return e;
    if (got == 0) break;
    if (const ErrorCode e = file->Write(buffer->data(), got)) return e;
    AdvanceProgress(progress, got);
    if (const ErrorCode stop = StopCodeOf(progress)) return stop;
  }
  // Passes 0 as the time when the item's info has no valid modification time.
  return file->Commit((item.info.mask & kInfoTime) ? item.info.modified : 0);
}

}  // namespace

std::u16string ExportRelativePath(std::u16string_view pattern, std::u16string_view item_path) {
  // As many leading components as the folder that holds what the pattern names has (its
  // components may be patterns themselves).
  size_t depth = 0;
  if (pattern.size() > 1) {
    // Skips the leading backslash and counts the rest: "\My Documents\Personal" gives 1, so "My
    // Documents\" is cut from the item's path and "Personal\Diary.txt" remains.
    for (char16_t c : pattern.substr(1)) depth += c == u'\\' ? 1 : 0;
  }
  const std::u16string trimmed = WithoutTrailingBackslash(item_path);
  std::u16string_view path = trimmed;
  if (!path.empty() && path[0] == u'\\') path.remove_prefix(1);
  for (size_t i = 0; i < depth; ++i) {
    const size_t cut = path.find(u'\\');
    // Stops at the last component, so the item's own name is kept even when the pattern is deeper
    // than the path.
    if (cut == std::u16string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return std::u16string(path);
}

size_t SelectForExport(const std::vector<std::u16string>& patterns, ItemList* items,
                       std::vector<std::u16string>* unmatched) {
  const size_t selected = SelectItemsByPatterns(patterns, items, unmatched);
  std::vector<std::u16string> normalized;
  for (const std::u16string& p : patterns) normalized.push_back(NormalizeItemPattern(p));
  // No patterns means the whole set: "\" has depth 0, so items keep their full paths.
  if (normalized.empty()) normalized.push_back(u"\\");
  for (auto& item : *items) {
    if (item->selected == 0) continue;
    for (const std::u16string& p : normalized) {
      if (PatternNamesItem(p, *item)) {
        item->extra_name = ExportRelativePath(p, item->path);
        // The first matching pattern decides the path, so the order of the patterns matters when
        // several name the same item.
        break;
      }
    }
  }
  return selected;
}

ErrorCode ExportItems(std::u16string_view set_path, std::u16string_view password, std::vector<BackupItem*> items,
                      platform::HostFolder& folder, ProgressDisplay* progress) {
  // The vector is a by-value copy of pointers: sorting leaves the caller's order alone, while each
  // status written below reaches the caller's items.
  SortRestoreList(&items);
  if (progress != nullptr) {
    uint64_t total = 0;
    for (const BackupItem* item : items) total += item->info.size;
    progress->BeginOperation(total, items.size());
    progress->BeginPhase(total);
  }
  std::vector<uint8_t> buffer(kExportBuffer);
  std::unique_ptr<ZipArchive> archive;
  uint32_t open_number = 0;
  bool open_own = false;
  ErrorCode open_error = err::kOk;
  for (BackupItem* item : items) {
    const bool own = item->own_archive != 0;
    // The number alone does not identify an archive, since own and cluster archives are told apart
    // by the flag. After a failed open the pointer is null, so the next item tries to open its
    // archive again.
    if (archive == nullptr || own != open_own || item->archive_id != open_number) {
      if (archive != nullptr) (void)archive->Close();  // read only: nothing to lose
      archive.reset();
      open_number = item->archive_id;
      open_own = own;
      open_error = CreateZip(ArchivePath(set_path, open_number, own), false, &archive);
      if (open_error != err::kOk) archive.reset();
    }
    if (progress != nullptr) progress->SetText(kProgressPhaseText, item->path);
    ItemProgress item_progress(progress, item->info.size);
    // Starts from the archive's open error, which becomes the item's result when there is no
    // archive to read.
    ErrorCode error = open_error;
    if (archive != nullptr) {
      ZipEntryStream* entry = nullptr;
      error = archive->OpenEntry(EntryNameForItem(item->kind, item->path), password, &entry);
      if (error == err::kOk) {
        error = ExportEntry(*item, entry, folder, &buffer, &item_progress);
        const ErrorCode closed = archive->CloseEntry(entry);
        // The first error wins; a close error is used only when the export itself succeeded.
        if (error == err::kOk) error = closed;
      }
    }
    // On a stop, this item takes the stop code, and later items are left with the status they had.
    if (error == err::kAborted || error == err::kOperationAbortedByCall) {
      item->status = error;
      if (archive != nullptr) (void)archive->Close();
      return error;
    }
    // Failed items are finished too, so that the progress accounts for them as well.
    item_progress.Finish();
    if (error != err::kOk) TraceLog::log(0, u" Export %s -> ERR 0x%x\n", item->path, error);
    item->status = error == err::kOk ? err::kItemDone : error;
    if (progress != nullptr) progress->ItemDone(item->path, item->status);
  }
  if (archive != nullptr) (void)archive->Close();
  return err::kOk;
}

}  // namespace talvo
