/*
 * Turns each visit of the set walk into one BackupItem appended to the list or, where that fails,
 * a problem record for the caller. The walk supplies the entry's name and figures, and
 * ParseEntryName supplies its path and kind. A reported problem still returns kOk so that the walk
 * goes on to the next entry; running out of memory or a refused Add hands the walk an error
 * instead.
 */
#include "restore/set_items.h"

#include <memory>
#include <new>

#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/set_walk.h"

namespace talvo {
namespace {

// A name with a known kind prefix whose path does not map: it points outside the volume.
bool HasKnownPrefix(std::u16string_view name) {
  // The size test must come first, since name[2] and the two-letter prefix need three characters.
  return name.size() >= 3 && name[2] == u'\\' && KindForPrefix(name.substr(0, 2)) != 0;
}

}  // namespace

ErrorCode LoadSetItems(std::u16string_view set_path, ItemList* items, std::vector<SetProblem>* problems,
                       OperationProgress* progress) {
  auto report = [problems](std::u16string_view name, ErrorCode error) {
    if (problems != nullptr) problems->push_back(SetProblem{std::u16string(name), error});
  };
  const SetEntryCallback visit = [&](const SetEntryVisit& v) -> ErrorCode {
    if (v.archive == nullptr) {
      report(v.name, v.error);
      return err::kOk;
    }
    std::u16string path;
    const uint32_t kind = ParseEntryName(v.name, &path);
    if (kind == 0) {
      // A name without a known prefix is skipped with no report.
      if (HasKnownPrefix(v.name)) report(v.name, err::kBadPathname);
      return err::kOk;
    }
    std::unique_ptr<BackupItem> item(new (std::nothrow) BackupItem);
    if (item == nullptr) return err::kNotEnoughMemory;
    item->selected = 1;
    item->path = std::move(path);
    item->kind = kind;
    item->status = err::kAborted;
    item->info.mask = kInfoAttributes | kInfoTime;
    item->info.attributes = v.info.attributes & kStoredAttributeMask;
    item->info.modified = v.info.modified;
    item->info.size = v.info.size;
    item->info.crc = v.info.crc;
    item->archive_id = v.archive_number;
    item->own_archive = v.large_file_archive ? 1 : 0;
    return items->Add(std::move(item));
  };
  return ForEachSetEntry(set_path, visit, progress, true);
}

}  // namespace talvo
