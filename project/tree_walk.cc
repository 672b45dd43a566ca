/*
 * Turns one path into backup items, taking folders from a queue instead of recursing, so deep
 * trees cost no stack. Run decides between a single file and a folder; ListFolder sends the files
 * of one folder to AddFile and queues its subfolders, and AddUnlisted records a folder that gave
 * no listing. They all append to the caller's list, which keeps what was added before a stop or an
 * error. The card bit must be settled before the first item is added, because it becomes part of
 * each kind.
 */
#include "project/tree_walk.h"

#include <deque>
#include <memory>
#include <new>
#include <string>

#include "base/format.h"
#include "core/card_list.h"
#include "core/trace_log.h"
#include "platform/device.h"

namespace talvo {
namespace {

using platform::FindData;

bool IsMissingOrEmpty(ErrorCode e) {
  return e == err::kFileNotFound || e == err::kPathNotFound || e == err::kNoMoreFiles;
}

// Without attributes only the size is set and the mask stays as it was, so the mask tells whether
// attributes and time are filled in.
void TakeInfo(const FindData& data, bool with_attributes, BackupItem* item) {
  item->info.size = data.size;
  if (!with_attributes) return;
  item->info.mask = kInfoAttributes | kInfoTime;
  item->info.attributes = data.attributes;
  item->info.modified = data.last_write_time;
}

class Walk {
 public:
  Walk(WalkKinds kinds, bool recurse, ItemList* items, const ExclusionList& exclusions, bool with_attributes,
       OperationProgress* progress)
      : kinds_(kinds),
        recurse_(recurse),
        items_(items),
        exclusions_(exclusions),
        with_attributes_(with_attributes),
        progress_(progress),
        fs_(platform::CurrentDevice()->files()) {}

  ErrorCode Run(std::u16string_view path) {
    std::u16string start(path);
    SetCard(start);
    // A path without a trailing backslash may still be a folder. If GetInfo fails, the path is
    // treated as a folder too, so a missing "\Temp" ends up in AddUnlisted as "\Temp\".
    if (start.empty() || start.back() != u'\\') {
      FindData data;
      if (fs_.GetInfo(start, &data) == 0 && !(data.attributes & platform::kAttrDirectory)) {
        // For "\a\b.txt" the name is "b.txt"; without a backslash rfind gives npos, and npos + 1
        // is 0, so the whole path is the name.
        return AddFile(start, data, start.substr(start.rfind(u'\\') + 1));
      }
      start.push_back(u'\\');
      // Looked up again so that the card bit rests on the spelling with the backslash that the
      // walk uses.
      SetCard(start);
    }
    // The queue gets a copy, so `start` stays intact for the comparison that recognizes the
    // starting folder.
    std::deque<std::u16string> pending{start};
    while (!pending.empty()) {
      const std::u16string folder = std::move(pending.front());
      pending.pop_front();
      if (ErrorCode e = ListFolder(folder, folder == start, &pending)) return e;
    }
    return 0;
  }

 private:
  void SetCard(std::u16string_view start) {
    on_card_ = CardIndexForPath(start) >= 0;
    card_bit_ = on_card_ ? kKindOnCard : 0;
  }

  // The folder must end in a backslash, since the search pattern and the child paths are made by
  // plain appending.
  ErrorCode ListFolder(const std::u16string& folder, bool is_start, std::deque<std::u16string>* pending) {
    std::unique_ptr<platform::FindHandle> handle;
    FindData data;
    const ErrorCode listed = fs_.FindFirst(folder + u"*", &handle, &data);
    if (listed != 0) return AddUnlisted(folder, listed);
    // A `continue` in this loop jumps to its condition, so skipping an entry still fetches the
    // next one.
    do {
      // Asked before each entry, not once per folder, so a stop also takes effect in the middle of
      // a large folder.
      if (progress_ != nullptr) {
        if (ErrorCode stop = progress_->StopCode()) return stop;
      }
      if (data.attributes & platform::kAttrDirectory) {
        if ((data.attributes & platform::kAttrTemporary) && !(is_start && on_card_)) continue;
        std::u16string sub = folder + data.name + u"\\";
        if (exclusions_.IsExcluded(sub)) continue;
        if (recurse_) pending->push_back(std::move(sub));
        continue;
      }
      if (data.attributes & (platform::kAttrInRom | platform::kAttrTemporary)) continue;
      if (ErrorCode e = AddFile(folder + data.name, data, data.name)) return e;
    } while (handle->Next(&data) == 0);
    for (const std::u16string& link : handle->skipped_links()) TraceLog::log(0, u"Link skipped: %s%s\n", folder, link);
    return 0;
  }

  ErrorCode AddFile(const std::u16string& path, const FindData& data, std::u16string_view name) {
    // The attributes are tested here as well because Run passes a single file without going
    // through ListFolder.
    if ((data.attributes & (platform::kAttrInRom | platform::kAttrTemporary)) || exclusions_.IsExcluded(name) ||
        exclusions_.IsExcluded(path)) {
      return 0;
    }
    BackupItem* item = items_->Add(path, kinds_.file | card_bit_);
    if (item == nullptr) return err::kNotEnoughMemory;
    item->status = err::kAborted;
    TakeInfo(data, with_attributes_, item);
    return 0;
  }

  // A folder that could not be listed: an empty folder when it is missing or empty, else
  // an inaccessible one with the error.
  ErrorCode AddUnlisted(const std::u16string& folder, ErrorCode listed) {
    if (!IsMissingOrEmpty(listed)) {
      TraceLog::logError(1, Format(u"   NotAccessible %s", folder), listed);
      BackupItem* item = items_->Add(folder, kKindInaccessibleFolder | card_bit_);
      if (item == nullptr) return err::kNotEnoughMemory;
      item->status = listed;
      return 0;
    }
    BackupItem* item = items_->Add(folder, kinds_.empty_folder | card_bit_);
    if (item == nullptr) return err::kNotEnoughMemory;
    item->status = err::kAborted;
    FindData data;
    // The attributes are asked for without the trailing backslash, "\Temp\" as "\Temp"; the root
    // alone would become an empty path and is left out. A failed query still keeps the item.
    if (with_attributes_ && folder.size() > 1 &&
        fs_.GetInfo(std::u16string_view(folder).substr(0, folder.size() - 1), &data) == 0) {
      TakeInfo(data, true, item);
      item->info.size = 0;
    }
    return 0;
  }

  const WalkKinds kinds_;
  const bool recurse_;
  ItemList* items_;
  const ExclusionList& exclusions_;
  const bool with_attributes_;
  OperationProgress* progress_;
  uint32_t card_bit_ = 0;
  bool on_card_ = false;
  platform::FileSystem& fs_;
};

}  // namespace

ErrorCode LoadTree(std::u16string_view path, WalkKinds kinds, bool recurse, ItemList* items,
                   const ExclusionList& exclusions, bool with_attributes, OperationProgress* progress) {
  // Must come before the Walk is built, because its constructor dereferences the current device.
  if (platform::CurrentDevice() == nullptr) return err::kNotReady;
  // The path strings and the queue can throw when memory runs out; callers get the same code as
  // for an item that could not be added.
  try {
    Walk walk(kinds, recurse, items, exclusions, with_attributes, progress);
    return walk.Run(path);
  } catch (const std::bad_alloc&) {
    return err::kNotEnoughMemory;
  }
}

}  // namespace talvo
