/*
 * Compares two backup sets in two passes. The first turns the entries of the first set into items
 * marked as missing in the second; the second pass looks up each entry of the other set, then
 * replaces that mark with a comparison result or adds an item missing in the first. An item that
 * no second entry matches simply keeps its mark, so no third pass is needed. The second set's file
 * information is kept beside the items, keyed by their addresses. One archive of the first set
 * stays open between items, while the walk supplies those of the second.
 */
#include "restore/compare_sets_operation.h"

#include <memory>

#include "archive/zip_archive.h"
#include "base/text.h"
#include "core/device_paths.h"
#include "core/trace_log.h"
#include "engine/operation_driver.h"
#include "engine/stream_compare.h"
#include "platform/device.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/set_archives.h"
#include "project/set_walk.h"
#include "restore/differences_operation.h"
#include "restore/integrity_operation.h"
#include "restore/verify_support.h"

namespace talvo {
namespace {

// The first set's archive of the item being compared, kept open while consecutive items
// lie in the same cluster (a large-file archive holds one item and is never kept).
class FirstSetArchive {
 public:
  explicit FirstSetArchive(std::u16string_view set_path) : set_path_(set_path) {}
  ~FirstSetArchive() { Close(); }

  // The archive handed out still belongs to this object and is valid until the next For or Close.
  ErrorCode For(const BackupItem& item, ZipArchive** archive) {
    *archive = nullptr;
    // Items in clusters 3, 3 and 4 open cluster 3 once, then close it and open 4. An own archive
    // on either side rules out reuse even when the numbers agree.
    const bool same = archive_ && !item.own_archive && !own_archive_ && number_ == item.archive_id;
    if (!same) {
      Close();
      const ErrorCode opened = CreateZip(ArchivePath(item, set_path_), false, &archive_);
      if (opened != err::kOk) return opened;
      number_ = item.archive_id;
      own_archive_ = item.own_archive != 0;
    }
    *archive = archive_.get();
    return err::kOk;
  }

  void Close() {
    if (archive_) archive_->Close();
    archive_.reset();
  }

 private:
  std::u16string set_path_;
  std::unique_ptr<ZipArchive> archive_;
  uint32_t number_ = 0;
  bool own_archive_ = false;
};

// Equal (0x200003E9), different (0x20000065), or the error of either copy.
ErrorCode CompareCopies(ZipArchive* first, std::u16string_view first_name, std::u16string_view first_password,
                        ZipArchive* second, std::u16string_view second_name, std::u16string_view second_password,
                        uint8_t* buffer, OperationProgress* progress) {
  ZipEntryStream* a = nullptr;
  ErrorCode error = first->OpenEntry(first_name, first_password, &a);
  if (error != err::kOk) return error;
  ZipEntryStream* b = nullptr;
  error = second->OpenEntry(second_name, second_password, &b);
  if (error != err::kOk) {
    // The first entry is already open here and has to be closed on this way out too.
    first->CloseEntry(a);
    return error;
  }
  bool equal = false;
  error = CompareStreams(a, b, buffer, kSetWalkBufferSize, progress, &equal);
  // Both entries are closed even after a failed comparison. The error reported is the
  // comparison's, then the first close's, then the second's.
  const ErrorCode closed_a = first->CloseEntry(a);
  const ErrorCode closed_b = second->CloseEntry(b);
  if (error == err::kOk) error = closed_a != err::kOk ? closed_a : closed_b;
  // Checked before `equal`, so copies count as equal only when both were read and closed without
  // an error.
  if (error != err::kOk) return error;
  return equal ? err::kItemDone : err::kItemDiffers;
}

}  // namespace

const ZipFileInfo* CompareSetsOperation::Second(const BackupItem& item) const {
  // The key is the address, so the item must be one of this operation's own and not a copy. Null
  // means that no entry of the second set matched it; the pointer lasts until the next Run clears
  // the map.
  const auto it = second_.find(&item);
  return it == second_.end() ? nullptr : &it->second;
}

ErrorCode CompareSetsOperation::Run(OperationDriver& driver) {
  ProgressDisplay* progress = driver.progress();
  items.Clear();
  // Cleared together with the items, because its keys point to them.
  second_.clear();
  processed = 0;
  // A current device must exist, as the pointer is dereferenced without a test.
  platform::Device& device = *platform::CurrentDevice();
  TraceLog::log(1, u"\n*** CompareSets ***\n1: %s\n2: %s\n", first_set, second_set);
  if (progress != nullptr) progress->SetText(u"Analyzing first backup set...");
  const FileTime start = DeviceNow(device);

  TraceLog::log(1, u"\nLoading Set1\n");
  ErrorCode result = ForEachSetEntry(
      first_set,
      [&](const SetEntryVisit& visit) -> ErrorCode {
        std::u16string path;
        const uint32_t kind = ParseEntryName(visit.name, &path);
        // A name that does not parse to an item kind is passed over without ending the walk; the
        // second pass does the same.
        if (kind == 0) return err::kOk;
        BackupItem* item = AddItemForEntry(&items, visit, path, kind);
        if (item == nullptr) return err::kNotEnoughMemory;
        item->selected = 1;
        item->status = err::kMissingInSecondSet;
        return err::kOk;
      },
      progress, false, ShowWalkOn(progress));

  // Only a stop ends the run here. After another error the second set is still compared with
  // whatever was loaded, and the error is kept for the result.
  if (!IsStopCode(result)) {
    if (progress != nullptr) progress->SetText(u"Comparing both backup sets...");
    TraceLog::log(1, u"\nComparing with Set2\n");
    // Built after the first pass has filled the list, so that it covers all items loaded from the
    // first set.
    const ItemLookup lookup(items);
    FirstSetArchive first(first_set);
    // "\Backup\A" and "\backup\a\" count as the same set.
    const bool same_set = EqualsNoCase(WithTrailingBackslash(first_set), WithTrailingBackslash(second_set));
    const ErrorCode second = ForEachSetEntry(
        second_set,
        [&](const SetEntryVisit& visit) -> ErrorCode {
          std::u16string path;
          const uint32_t kind = ParseEntryName(visit.name, &path);
          if (kind == 0) return err::kOk;
          BackupItem* item = lookup.Find(path, kind);
          if (item == nullptr) {
            BackupItem* added = AddItemForEntry(&items, visit, path, kind);
            if (added == nullptr) return err::kNotEnoughMemory;
            added->selected = 1;
            added->status = err::kMissingInFirstSet;
            return err::kOk;
          }
          // Stored before the contents are compared, so the second set's time and size are
          // available even when a copy cannot be read.
          second_[item] = visit.info;
          item->date_state = DateState(visit.info.modified, visit.info.size, item->info.modified, item->info.size);
          // A folder has no contents to compare, so its presence in both sets is enough, and its
          // content state is left alone.
          if (KindCategory(item->kind) == kKindFolder) {
            item->status = err::kItemDone;
            return err::kOk;
          }
          ErrorCode code = err::kOk;
          if (same_set) {
            // A set compared with itself: its archives cannot be open twice, and each
            // copy equals itself when it can be read.
            code = CheckEntry(visit.archive, visit.name, second_password, visit.buffer, kSetWalkBufferSize, progress);
          } else {
            ZipArchive* archive = nullptr;
            code = first.For(*item, &archive);
            if (code == err::kOk) {
              // The name in the first set is rebuilt from the item's kind and path, while the
              // second set's name comes straight from the walk.
              code = CompareCopies(archive, EntryNameForItem(StoredKind(item->kind), item->path), first_password,
                                   visit.archive, visit.name, second_password, visit.buffer, progress);
            }
          }
          item->status = code;
          // A copy that could not be read also counts as different here; the status tells the two
          // cases apart.
          item->content_state = code == err::kItemDone ? kStateEqual : kStateDifferent;
          // Other errors stay with their item and the walk goes on to the next entry.
          return IsStopCode(code) ? code : err::kOk;
        },
        progress, false, ShowWalkOn(progress));
    // An error of the first pass is not replaced by the outcome of the second.
    if (result == err::kOk) result = second;
  }
  // Counts the items of both sets, also after a stop, when some of them still carry their first
  // mark.
  processed = static_cast<uint32_t>(items.size());
  elapsed = DeviceNow(device) - start;
  TraceLog::logError(1, u"**EndCompare**", result);
  return result;
}

}  // namespace talvo
