/*
 * Collects the items of a backup from the current device into one list. LoadItems guards the run
 * and turns memory failure into a code; LoadAll works out a category mask and calls the loaders
 * that it asks for. They share an exclusion list that grows on the way: the message and database
 * loaders add what the file walk must leave out, so they have to run before LoadFiles.
 */
#include "project/item_loader.h"

#include <new>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/card_list.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "project/exclusions.h"
#include "project/item_kinds.h"
#include "project/object_store_items.h"
#include "project/project.h"
#include "project/registry_items.h"
#include "project/selection.h"
#include "project/tree_walk.h"

namespace talvo {
namespace {

constexpr std::u16string_view kPimVolume = u"\\pim.vol";

void SetText(OperationProgress* progress, std::u16string_view text) {
  if (progress != nullptr) progress->SetText(text);
}

// A missing volume, or a folder of that name, is no error and adds nothing. The device is used
// without a null check, which LoadItems has already made.
ErrorCode LoadPim(ItemList* items) {
  platform::FindData data;
  if (platform::CurrentDevice()->files().GetInfo(kPimVolume, &data) != 0 ||
      (data.attributes & platform::kAttrDirectory)) {
    return 0;
  }
  BackupItem* item = items->Add(kPimVolume, kKindPim);
  if (item == nullptr) return err::kNotEnoughMemory;
  item->status = err::kAborted;
  item->info.mask = kInfoAttributes | kInfoTime;
  item->info.attributes = data.attributes;
  item->info.modified = data.last_write_time;
  item->info.size = data.size;
  return 0;
}

// Loads the selected paths of one entry. A path that an earlier folder path of the same
// entry already holds (or an equal one) is passed over, so that no item is loaded twice;
// on a card only paths on that card count, with the root spelled as the card names it.
ErrorCode LoadPaths(const std::vector<std::u16string>& paths, std::u16string_view card_root, ItemList* items,
                    const ExclusionList& exclusions, OperationProgress* progress) {
  std::vector<std::u16string> loaded;
  for (const std::u16string& selected : paths) {
    if (selected.empty()) continue;  // names nothing (a damaged file)
    std::u16string path = selected;
    if (!card_root.empty()) {
      if (!StartsWithNoCase(path, card_root)) {
        TraceLog::log(1, u"   NotOnCard %s\n", path);
        continue;
      }
      // Both have the same length, so only the spelling changes: with the root "\Storage Card\",
      // "\storage card\a" becomes "\Storage Card\a".
      path.replace(0, card_root.size(), card_root);
    }
    bool covered = false;
    for (const std::u16string& folder : loaded) {
      // Only a path ending in a backslash covers what lies below it: after "\Temp\" the path
      // "\temp\a.txt" is skipped, while "\Temp\a" does not cover "\Temp\ab". back() is valid
      // because empty paths never get into loaded.
      covered = covered || EqualsNoCase(folder, path) || (folder.back() == u'\\' && StartsWithNoCase(path, folder));
    }
    if (covered) continue;
    TraceLog::log(2, u"   Loading %s\n", path);
    if (ErrorCode e = LoadTree(path, kDeviceFileKinds, true, items, exclusions, true, progress)) return e;
    loaded.push_back(path);
  }
  return 0;
}

ErrorCode LoadFiles(const Selection& selection, uint32_t mask, ItemList* items, ExclusionList* exclusions,
                    OperationProgress* progress) {
  SetText(progress, u"Analyzing...Files");
  for (int i = 0; i < CardCount(); ++i) {
    const std::u16string root = CardRoot(i);
    // Cuts the backslash off both ends: "\Storage Card\" has 14 characters, and the 12 from index
    // 1 are the name that CardIndex looks up.
    const int entry = selection.CardIndex(std::u16string_view(root).substr(1, root.size() - 2));
    if ((mask & kCategoryCards) && entry >= 0) {
      const SelectionEntry& card = selection.entries[static_cast<size_t>(entry)];
      const ErrorCode e = card.paths.empty()
                              ? LoadTree(root, kDeviceFileKinds, true, items, *exclusions, true, progress)
                              : LoadPaths(card.paths, root, items, *exclusions, progress);
      if (e) return e;
    }
    // Added after the card's own walk, which it would otherwise exclude too, and for unselected
    // cards as well; the later walk from "\" then stays out of the cards.
    if (ErrorCode e = exclusions->AddExclusion(ExclusionKind::kPrefix, root)) return e;
  }
  if (!(mask & kCategoryFiles)) return 0;
  const int device = selection.DeviceIndex();
  // No entry, or one without paths, means all of internal storage.
  if (device >= 0 && !selection.entries[static_cast<size_t>(device)].paths.empty()) {
    return LoadPaths(selection.entries[static_cast<size_t>(device)].paths, u"", items, *exclusions, progress);
  }
  TraceLog::log(2, u"   Loading device root\n");
  return LoadTree(u"\\", kDeviceFileKinds, true, items, *exclusions, true, progress);
}

ErrorCode LoadAll(const Project& project, ItemList* items, bool use_selection, OperationProgress* progress) {
  Selection selection;
  uint32_t mask = kCategoryAll;
  if (use_selection) {
    TraceLog::log(2, u"  Load selection\n");
    if (ErrorCode e = LoadSelection(project, &selection)) return e;
    mask = SelectionMask(selection);
  }
  TraceLog::log(2, u"  Init exclude list\n");
  ExclusionList exclusions;
  if (ErrorCode e = BuildExclusions(&exclusions, false, false)) return e;

  // Selected cards need the file walk even when no internal files are wanted.
  const bool files = (mask & (kCategoryFiles | kCategoryCards)) != 0;
  if (mask & kCategoryPim) {
    TraceLog::log(2, u"  PIM\n");
    SetText(progress, u"Analyzing...PIM");
    if (ErrorCode e = LoadPim(items)) return e;
  }
  if ((mask & kCategoryMessages) || files) {
    TraceLog::log(2, u"  Messages\n");
    // With files alone (mask 0x0003) this is true: the loader then runs just to fill the
    // exclusions, so that message store files are not taken as plain files.
    const bool exclude_only = (mask & kCategoryMessages) == 0;
    if (ErrorCode e = LoadMessageItems(items, &exclusions, true, exclude_only, progress)) return e;
  }
  if ((mask & kCategoryDatabases) || files) {
    TraceLog::log(2, u"  Databases\n");
    const bool exclude_only = (mask & kCategoryDatabases) == 0;
    if (ErrorCode e = LoadDatabaseItems(items, &exclusions, true, exclude_only, progress)) return e;
  }
  if (mask & kCategoryRegistry) {
    TraceLog::log(2, u"  Registry\n");
    if (ErrorCode e = AddRegistryItems(mask, true, items)) return e;
  }
  if (files) {
    TraceLog::log(2, u"  Files\n");
    if (ErrorCode e = LoadFiles(selection, mask, items, &exclusions, progress)) return e;
  }
  if (use_selection) {
    // Marks the whole list, including items that were in it before the call.
    for (auto& item : *items) item->selected = 1;
  }
  return 0;
}

}  // namespace

ErrorCode LoadItems(const Project& project, ItemList* items, bool use_selection, OperationProgress* progress) {
  TraceLog::log(1, u"LoadingItems...\n");
  ErrorCode result;
  if (platform::CurrentDevice() == nullptr) {
    result = err::kNotReady;
  } else {
    // Items added before a failure stay in the list. Memory failure is the one exception caught
    // here.
    try {
      result = LoadAll(project, items, use_selection, progress);
    } catch (const std::bad_alloc&) {
      result = err::kNotEnoughMemory;
    }
  }
  TraceLog::logError(1, u"ItemsLoaded", result);
  return result;
}

}  // namespace talvo
