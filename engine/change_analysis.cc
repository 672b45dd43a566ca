#include "engine/change_analysis.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "archive/entry_record.h"
#include "archive/peek_first_entry.h"
#include "archive/zip_archive.h"
#include "base/format.h"
#include "base/text.h"
#include "core/device_paths.h"
#include "core/trace_log.h"
#include "engine/entry_settings.h"
#include "engine/verify_item.h"
#include "engine/progress_display.h"
#include "platform/device.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/set_archives.h"

namespace talvo {
namespace {

// The items of one list by path (without regard to case) and stored kind. It keeps the
// folded path's hash beside each item rather than a folded copy of every path.
class ItemIndex {
 public:
  explicit ItemIndex(const std::vector<BackupItem*>& items) { Add(items); }
  void Add(const std::vector<BackupItem*>& items) {
    by_hash_.reserve(by_hash_.size() + items.size());
    for (BackupItem* item : items) by_hash_.push_back(Keyed{HashNoCase(item->path), item});
    // Among items of one path the first added is found first, as it was listed.
    std::stable_sort(by_hash_.begin(), by_hash_.end(),
                     [](const Keyed& a, const Keyed& b) { return a.path_hash < b.path_hash; });
  }
  BackupItem* Find(std::u16string_view path, uint32_t stored_kind) const {
    const uint64_t hash = HashNoCase(path);
    auto it = std::lower_bound(by_hash_.begin(), by_hash_.end(), hash,
                               [](const Keyed& k, uint64_t h) { return k.path_hash < h; });
    for (; it != by_hash_.end() && it->path_hash == hash; ++it) {
      BackupItem* item = it->item;
      if (StoredKind(item->kind) == stored_kind && !IsInaccessibleKind(item->kind) && EqualsNoCase(item->path, path)) {
        return item;
      }
    }
    return nullptr;
  }

 private:
  struct Keyed {
    uint64_t path_hash;
    BackupItem* item;
  };
  std::vector<Keyed> by_hash_;  // by path_hash
};

struct ListedArchive {
  std::u16string path;
  uint32_t number = 0;
};

// The archives of a folder that carry an archive number; 2, 3 and 18 mean none.
ErrorCode ListArchives(std::u16string_view folder, std::vector<ListedArchive>* out, uint32_t* highest) {
  platform::FileSystem& files = platform::CurrentDevice()->files();
  std::unique_ptr<platform::FindHandle> find;
  platform::FindData data;
  ErrorCode error = files.FindFirst(JoinPath(folder, u"*"), &find, &data);
  if (error == err::kFileNotFound || error == err::kPathNotFound || error == err::kNoMoreFiles) return err::kOk;
  while (error == err::kOk) {
    const uint32_t number = ArchiveNumber(data.name);
    if ((data.attributes & platform::kAttrDirectory) == 0 && number != 0 && IsArchiveFileName(data.name)) {
      out->push_back(ListedArchive{JoinPath(folder, data.name), number});
      if (number > *highest) *highest = number;
    }
    error = find->Next(&data);
  }
  return error == err::kNoMoreFiles ? err::kOk : error;
}

void DeleteArchive(std::u16string_view path) {
  const ErrorCode error = platform::CurrentDevice()->files().DeleteFile(path);
  TraceLog::log(1, u"DelArchive %s -> 0x%x\n", path, error);
}

// What the archive says of a stored copy, without reading its data.
struct StoredCopy {
  std::u16string_view name;  // the entry's
  FileTime modified = 0;
  uint32_t size = 0;
  bool encrypted = false;
};

// Whether the item's stored copy is current. A copy whose encryption is not what the job
// would give it (stored in the clear before the project encrypted) is never current, so
// that the set ends up under one password. `archive` (opened only when ContentDecides)
// may be null.
bool IsCurrent(const BackupJob& job, const BackupItem& item, const StoredCopy& stored, ZipArchive* archive,
               uint8_t* buffer, size_t size) {
  const bool would_encrypt =
      EntryQualifiesForEncryption(EntryInfoFor(item), !EntrySettingsFor(job.entries, item).password.empty());
  if (stored.encrypted != would_encrypt) return false;
  if (!ContentDecides(job, item)) return StoredTimeIsCurrent(stored.modified, item.info.modified);
  // A time the archive could not keep says nothing: the size and then the bytes decide.
  if (!ComparedByContent(item.kind, job.content_update) && stored.size != item.info.size) return false;
  if (archive == nullptr) return false;
  const ItemWork work{*job.device, buffer, size, job.progress};
  return VerifyItem(item, archive, stored.name, job.entries.password, work) == err::kItemDone;
}

void ShowShare(ProgressDisplay* progress, size_t done, size_t count) {
  if (progress != nullptr && count > 0) progress->SetPhasePercent(static_cast<int>(done * 100 / count));
}

// Takes every entry of a job item out of one archive; an archive left without entries is
// deleted. An archive that cannot be opened is left as it is: what cannot be read may
// still be someone's only copy. 0 or the error of rewriting or deleting the archive
// (which then stays as it was).
ErrorCode RemoveCopiesFrom(const ListedArchive& listed, const ItemIndex& index) {
  std::unique_ptr<ZipArchive> archive;
  const ErrorCode opened = CreateZip(listed.path, false, &archive);
  if (opened != err::kOk) {
    TraceLog::log(0, u"Remove: cannot open %s -> ERR 0x%x\n", listed.path, opened);
    return err::kOk;
  }
  std::vector<BackupItem*> removed;
  for (size_t i = 0; i < archive->entry_count();) {
    std::u16string name;
    std::u16string path;
    (void)archive->GetEntryInfo(i, &name, nullptr);  // i is below entry_count()
    const uint32_t kind = ParseEntryName(name, &path);
    BackupItem* item = kind != 0 ? index.Find(path, kind) : nullptr;
    if (item == nullptr) {
      ++i;
      continue;
    }
    if (removed.empty()) {
      if (const ErrorCode error = archive->BeginUpdate()) return error;
    }
    (void)archive->RemoveEntryAt(i);  // i is below entry_count() inside the update
    removed.push_back(item);
    TraceLog::log(2, u"Remove %s from %s\n", name, listed.path);
  }
  if (removed.empty()) return err::kOk;
  ErrorCode error = err::kOk;
  if (archive->entry_count() == 0) {
    archive->Close();
    archive.reset();
    error = platform::CurrentDevice()->files().DeleteFile(listed.path);
    TraceLog::log(1, u"DelArchive %s -> 0x%x\n", listed.path, error);
  } else {
    error = archive->CommitUpdate(true);
    archive->Close();
  }
  if (error == err::kOk) {
    for (BackupItem* item : removed) ++item->work_count;
  }
  return error;
}

// The removal mode of both analyses: the items of both lists are looked for in every
// archive of `folder`, since an item may have grown or shrunk across the 45000-byte line
// since it was stored.
ErrorCode RemoveStoredCopies(BackupJob* job, std::u16string_view folder, uint32_t* highest) {
  std::vector<ListedArchive> archives;
  ErrorCode error = ListArchives(folder, &archives, highest);
  if (error != err::kOk) return error;
  ItemIndex index(job->small);
  index.Add(job->large);
  size_t done = 0;
  for (const ListedArchive& listed : archives) {
    error = RemoveCopiesFrom(listed, index);
    if (error != err::kOk) {
      TraceLog::logError(0, listed.path, error);
      return error;
    }
    ShowShare(job->progress, ++done, archives.size());
    error = StopCodeOf(job->progress);
    if (error != err::kOk) return error;
  }
  return err::kOk;
}

}  // namespace

bool ComparedByContent(uint32_t kind, bool content_update) {
  switch (KindCategory(kind)) {
    case kKindFile:
    case kKindPim:
    case kKindMessageFile:
      return content_update;
    default:
      return true;
  }
}

bool StoredTimeIsCurrent(FileTime stored, FileTime device) {
  const uint64_t stored_seconds = stored / kFileTimeTicksPerSecond;
  const uint64_t device_seconds = (device / kFileTimeTicksPerSecond) & ~uint64_t{1};
  return stored_seconds >= device_seconds;
}

bool ContentDecides(const BackupJob& job, const BackupItem& item) {
  return ComparedByContent(item.kind, job.content_update) || !InDosTimeRange(item.info.modified);
}

ErrorCode AnalyzeClusters(BackupJob* job, uint8_t* buffer, size_t size, uint32_t* highest) {
  *highest = 0;
  std::vector<ListedArchive> archives;
  const std::u16string folder = JoinPath(job->set_path, kClusterFolderName);
  if (job->stored_copies == StoredCopies::kRemoveMatched) return RemoveStoredCopies(job, folder, highest);
  ErrorCode error = ListArchives(folder, &archives, highest);
  if (error != err::kOk) return error;
  const ItemIndex index(job->small);
  size_t done = 0;
  for (const ListedArchive& listed : archives) {
    std::unique_ptr<ZipArchive> archive;
    const ErrorCode opened = CreateZip(listed.path, false, &archive);
    if (opened != err::kOk) {
      // Its items are simply stored again; the report names it.
      TraceLog::logError(0, Format(u"DamagedArchive %s", listed.path), opened);
      DeleteArchive(listed.path);
      job->damaged.push_back(DamagedArchive{listed.path, opened, false, nullptr, true, false});
    } else {
      bool current = true;
      std::vector<BackupItem*> matched;
      for (size_t i = 0; i < archive->entry_count(); ++i) {
        std::u16string name;
        ZipFileInfo info;
        (void)archive->GetEntryInfo(i, &name, &info);  // i is below entry_count()
        std::u16string path;
        const uint32_t kind = ParseEntryName(name, &path);
        if (kind == 0) break;  // the entries after an unknown one are not looked at
        BackupItem* item = index.Find(path, kind);
        // An item stored twice keeps its first copy; the cluster with the second is rebuilt.
        if (item == nullptr || item->status == err::kItemUnchanged) {
          current = false;
          break;
        }
        item->archive_id = listed.number;
        item->own_archive = 0;
        item->info.crc = info.crc;
        const StoredCopy stored{name, info.modified, info.size, archive->entry(i).encrypted()};
        if (!IsCurrent(*job, *item, stored, archive.get(), buffer, size)) {
          current = false;
          break;
        }
        matched.push_back(item);
        item->status = err::kItemUnchanged;
      }
      archive.reset();
      if (!current) {
        for (BackupItem* item : matched) {
          item->status = err::kAborted;
          item->archive_id = 0;
        }
        DeleteArchive(listed.path);
      }
    }
    ShowShare(job->progress, ++done, archives.size());
    error = StopCodeOf(job->progress);
    if (error != err::kOk) return error;
  }
  return err::kOk;
}

ErrorCode AnalyzeLargeFiles(BackupJob* job, uint8_t* buffer, size_t size, uint32_t* highest) {
  *highest = 0;
  std::vector<ListedArchive> archives;
  if (job->stored_copies == StoredCopies::kRemoveMatched) return RemoveStoredCopies(job, job->set_path, highest);
  ErrorCode error = ListArchives(job->set_path, &archives, highest);
  if (error != err::kOk) return error;
  const ItemIndex index(job->large);
  std::vector<std::u16string> stale;
  size_t done = 0;
  for (const ListedArchive& listed : archives) {
    // The first local header names the item; the directory must open too, or the
    // archive is damaged (a copy cut short keeps its first header).
    PeekedEntry peeked;
    const ErrorCode peek_error = PeekFirstEntry(listed.path, &peeked);
    std::unique_ptr<ZipArchive> archive;
    const ErrorCode open_error = CreateZip(listed.path, false, &archive);
    StoredCopy stored{peeked.name, peeked.modified, peeked.size, peeked.encrypted};
    std::u16string name_from_directory;
    if (peek_error != err::kOk && open_error == err::kOk && archive->entry_count() > 0) {
      ZipFileInfo info;
      (void)archive->GetEntryInfo(0, &name_from_directory, &info);  // the archive has an entry
      stored.name = name_from_directory;
    }
    std::u16string path;
    const uint32_t kind = stored.name.empty() ? 0 : ParseEntryName(stored.name, &path);
    BackupItem* item = kind != 0 ? index.Find(path, kind) : nullptr;
    if (item != nullptr && item->status == err::kItemUnchanged) item = nullptr;  // a second copy
    if (peek_error != err::kOk || open_error != err::kOk) {
      const ErrorCode damage = open_error != err::kOk ? open_error : peek_error;
      TraceLog::logError(0, Format(u"DamagedArchive %s", listed.path), damage);
      DamagedArchive damaged{listed.path, damage, true, item, false, kind != 0};
      // Nothing selected needs what it held: it goes now, like any stale archive.
      if (kind != 0 && item == nullptr) {
        stale.push_back(listed.path);
        damaged.removed = true;
      }
      job->damaged.push_back(damaged);
    } else if (kind != 0) {
      if (item == nullptr) {
        stale.push_back(listed.path);
      } else {
        item->archive_id = listed.number;
        item->own_archive = 1;
        item->info.crc = peeked.crc;
        const bool opened_for_content = ContentDecides(*job, *item);
        const bool current =
            IsCurrent(*job, *item, stored, opened_for_content ? archive.get() : nullptr, buffer, size);
        if (current) {
          item->status = err::kItemUnchanged;
        } else {
          item->archive_id = 0;
          item->own_archive = 0;
          stale.push_back(listed.path);
        }
      }
    }
    archive.reset();
    ShowShare(job->progress, ++done, archives.size());
    error = StopCodeOf(job->progress);
    if (error != err::kOk) return error;
  }
  for (const std::u16string& path : stale) DeleteArchive(path);
  return err::kOk;
}

void RemoveDamagedLargeArchives(BackupJob* job) {
  bool all_stored = true;
  for (const BackupItem* item : job->large) {
    if (!IsInaccessibleKind(item->kind) && item->status != err::kItemDone && item->status != err::kItemUnchanged) {
      all_stored = false;
    }
  }
  for (DamagedArchive& damaged : job->damaged) {
    if (!damaged.large_file || damaged.removed) continue;
    // Its item stored anew, or, when nobody knows which item it held, every item.
    const bool replaced = damaged.item != nullptr ? damaged.item->status == err::kItemDone
                                                  : !damaged.item_known && all_stored;
    if (!replaced) {
      TraceLog::log(0, u"DamagedArchive kept %s\n", damaged.path);
      continue;
    }
    DeleteArchive(damaged.path);
    damaged.removed = true;
  }
}

}  // namespace talvo
