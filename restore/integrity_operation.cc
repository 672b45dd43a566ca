/*
 * Turns every entry of a backup set into an item whose status says whether its data could be read
 * back intact. Run gives the walk two callbacks: the first may run on a helper thread and only
 * reads, through CheckEntry; the second runs on the worker thread and alone adds to the item list,
 * which therefore needs no lock. The list is sorted once the walk has ended.
 */
#include "restore/integrity_operation.h"

#include <algorithm>
#include <optional>

#include "archive/zip_archive.h"
#include "base/text.h"
#include "core/trace_log.h"
#include "engine/compression_threads.h"
#include "engine/operation_driver.h"
#include "platform/device.h"
#include "project/entry_names.h"
#include "project/set_walk.h"
#include "restore/parallel_set_walk.h"
#include "restore/verify_support.h"

namespace talvo {

ErrorCode CheckEntry(ZipArchive* archive, std::u16string_view name, std::u16string_view password, uint8_t* buffer,
                     uint32_t size, OperationProgress* progress) {
  ZipEntryStream* stream = nullptr;
  ErrorCode error = archive->OpenEntry(name, password, &stream);
  if (error != err::kOk) return error;
  for (;;) {
    uint32_t got = 0;
    error = stream->Read(buffer, size, &got);
    if (error != err::kOk || got == 0) break;
    // Asked after each buffer, so a long entry can be cancelled midway.
    error = StopCodeOf(progress);
    if (error != err::kOk) break;
  }
  // Reached from every way out of the loop, so an opened stream is closed even after a stop. The
  // close error counts only when reading went well, which keeps the first cause.
  const ErrorCode closed = archive->CloseEntry(stream);
  if (error == err::kOk) error = closed;
  return error == err::kOk ? err::kItemDone : error;
}

bool IntegrityOperation::AllPassed() const {
  // True for an empty list too, and silent about entries a stopped run never reached, so Run's
  // result matters as well.
  return std::all_of(items.begin(), items.end(), [](const auto& item) { return item->status == err::kItemDone; });
}

ErrorCode IntegrityOperation::Run(OperationDriver& driver) {
  ProgressDisplay* progress = driver.progress();
  items.Clear();
  processed = 0;
  platform::Device& device = *platform::CurrentDevice();
  TraceLog::log(1, u"\n*** IntegrityCheck ***\n%s\n", set_path);
  const FileTime start = DeviceNow(device);
  const ErrorCode result = ForEachCheckedSetEntry(
      set_path,
      [&](const SetEntryVisit& visit, bool) -> std::optional<ErrorCode> {
        return CheckEntry(visit.archive, visit.name, password, visit.buffer, kSetWalkBufferSize, visit.progress);
      },
      [&](const SetEntryVisit& visit, ErrorCode code) -> ErrorCode {
        if (visit.error != err::kOk) {
          BackupItem* item = AddItemForEntry(&items, visit, visit.name, 0);
          if (item == nullptr) return err::kNotEnoughMemory;
          item->status = visit.error;
          TraceLog::log(0, u"Integrity %s -> ERR 0x%x\n", visit.name, visit.error);
          return err::kOk;
        }
        std::u16string path;
        const uint32_t kind = ParseEntryName(visit.name, &path);
        // Must come before the item is made, or a cancelled entry would be listed as a failed one.
        if (IsStopCode(code)) return code;
        if (code != err::kItemDone) TraceLog::log(0, u"Integrity %s -> ERR 0x%x\n", visit.name, code);
        // An entry that names no item is nothing a restore would write; it is listed only
        // when it is damaged, as damage anywhere in the set is worth knowing.
        if (kind == 0 && code == err::kItemDone) return err::kOk;
        BackupItem* item = AddItemForEntry(&items, visit, kind != 0 ? path : std::u16string(visit.name), kind);
        if (item == nullptr) return err::kNotEnoughMemory;
        item->selected = 1;
        item->status = code;
        // A damaged entry also returns 0: its code lives in the item, and the walk goes on.
        return err::kOk;
      },
      progress, true, ShowWalkOn(progress), CompressionThreads());
  // Runs after a stop or error too, so a partial list is also in order; paths equal but for case
  // keep the walk's order.
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return CompareNoCase(a->path, b->path) < 0; });
  processed = static_cast<uint32_t>(items.size());
  elapsed = DeviceNow(device) - start;
  TraceLog::logError(1, u"**EndCheck**", result);
  return result;
}

}  // namespace talvo
