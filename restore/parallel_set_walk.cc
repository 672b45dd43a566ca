/*
 * Checks the entries of a set's archives on helper threads and replays the outcomes on the calling
 * thread in listing order. ForEachCheckedSetEntry lists the set and starts a pool whose jobs each
 * run ReadArchive on one archive; it then takes the results one by one and passes them to
 * ReplayArchive, which calls the callback. An entry that arrives without a code is checked during
 * the replay. With fewer than two threads the plain walk does everything.
 */
#include "restore/parallel_set_walk.h"

#include <memory>
#include <string>
#include <vector>

#include "archive/zip_archive.h"
#include "core/device_paths.h"
#include "engine/ordered_helpers.h"
#include "project/set_archives.h"
#include "restore/helper_progress.h"

namespace talvo {
namespace {

// As a callback's result these end the whole walk; another error ends only the archive it came
// from.
bool IsCancelCode(ErrorCode e) { return e == err::kAborted || e == err::kOperationAbortedByCall; }

// Archives a helper may be ahead of the walk's thread.
constexpr size_t kArchivesAheadPerHelper = 4;

struct CheckedEntry {
  std::u16string name;
  ZipFileInfo info;
  size_t index = 0;
  std::optional<ErrorCode> code;  // none: left to the walk's thread
};

// What reading one archive gave: why it could not be opened, or its entries up to the
// first whose information could not be read.
struct CheckedArchive {
  // Must be looked at first: when it is not 0, the count and the list below were never filled.
  ErrorCode opened = err::kOk;
  // The archive's own count, which exceeds entries.size() when the listing broke off early; the
  // walk's total uses this one.
  size_t entry_count = 0;
  std::vector<CheckedEntry> entries;
};

SetEntryVisit VisitOf(const SetFile& file, uint8_t* buffer, OperationProgress* progress) {
  SetEntryVisit visit;
  visit.archive_number = ArchiveNumber(file.name);
  visit.large_file_archive = file.large_file_archive;
  visit.buffer = buffer;
  visit.progress = progress;
  return visit;
}

// Opens the archive and checks its entries; after a stop code, the rest is left to the
// walk's thread, which meets the stop itself.
CheckedArchive ReadArchive(const SetFile& file, const SetEntryCheck& check, bool on_helper, uint8_t* buffer,
                           OperationProgress* progress) {
  CheckedArchive out;
  std::unique_ptr<ZipArchive> archive;
  out.opened = CreateZip(file.path, false, &archive);
  if (out.opened != err::kOk) return out;
  out.entry_count = archive->entry_count();
  SetEntryVisit visit = VisitOf(file, buffer, progress);
  visit.archive = archive.get();
  bool stopped = false;
  for (size_t i = 0; i < archive->entry_count(); ++i) {
    CheckedEntry entry;
    if (archive->GetEntryInfo(i, &entry.name, &entry.info) != err::kOk) break;
    entry.index = i;
    // Entries after a stop are still listed, only without a code. With five entries and a stop at
    // index 2, entries 0 and 1 keep their codes and 2 to 4 have none.
    if (!stopped) {
      visit.name = entry.name;
      visit.info = entry.info;
      visit.index = i;
      entry.code = check(visit, on_helper);
      if (entry.code && IsCancelCode(*entry.code)) {
        entry.code.reset();
        stopped = true;
      }
    }
    out.entries.push_back(std::move(entry));
  }
  (void)archive->Close();  // read only: nothing to lose
  return out;
}

// Hands one archive's entries to the callback as the plain walk would; the archive's
// result.
ErrorCode ReplayArchive(const SetFile& file, const CheckedArchive& read, const SetEntryCheck& check,
                        const CheckedEntryCallback& callback, ProgressDisplay* progress, bool integrity_check,
                        uint8_t* buffer, const SetWalkTotalCallback& on_total, uint64_t* total) {
  SetEntryVisit visit = VisitOf(file, buffer, progress);
  if (read.opened != err::kOk) {
    // Without the integrity check an archive that cannot be opened is passed over and does not
    // become the walk's error.
    if (!integrity_check) return err::kOk;
    std::u16string name = file.name;
    if (!file.large_file_archive) name = std::u16string(kClusterFolderName) + u"\\" + file.name;
    visit.name = name;
    visit.error = read.opened;
    return callback(visit, read.opened);
  }
  // The listing already counted the archive as one file, so 10 files of which one holds 5 entries
  // make 14. The test also keeps an empty archive from wrapping the unsigned subtraction.
  if (read.entry_count > 1) {
    *total += read.entry_count - 1;
    if (on_total) on_total(*total);
  }
  std::unique_ptr<ZipArchive> own;  // opened for the checks left to this thread
  ErrorCode result = err::kOk;
  for (const CheckedEntry& entry : read.entries) {
    visit.name = entry.name;
    visit.info = entry.info;
    visit.index = entry.index;
    ErrorCode code = err::kOk;
    if (entry.code) {
      code = *entry.code;
    } else {
      // Opened at the first entry that needs it and reused for the rest of the archive. If the
      // open fails, its error becomes this entry's code.
      if (own == nullptr) code = CreateZip(file.path, false, &own);
      if (own != nullptr) {
        visit.archive = own.get();
        code = check(visit, false).value_or(err::kOk);
        visit.archive = nullptr;
      }
    }
    result = callback(visit, code);
    // Asked only after the callback succeeded, so the callback's own error is not replaced by a
    // stop code.
    if (result == err::kOk) result = StopCodeOf(progress);
    if (result != err::kOk) break;
  }
  if (own != nullptr) (void)own->Close();
  return result;
}

}  // namespace

ErrorCode ForEachCheckedSetEntry(std::u16string_view set_folder, const SetEntryCheck& check,
                                 const CheckedEntryCallback& callback, ProgressDisplay* progress,
                                 bool integrity_check, const SetWalkTotalCallback& on_total, unsigned threads,
                                 const std::function<ErrorCode()>& before) {
  if (threads < 2) {
    if (before) {
      if (const ErrorCode e = before()) return e;
    }
    return ForEachSetEntry(
        set_folder,
        [&](const SetEntryVisit& visit) -> ErrorCode {
          if (visit.archive == nullptr) return callback(visit, visit.error);
          const ErrorCode code = check(visit, false).value_or(err::kOk);
          // A copy, since the callback is promised a null archive while the check needed the real
          // one.
          SetEntryVisit shown = visit;
          shown.archive = nullptr;
          return callback(shown, code);
        },
        progress, integrity_check, on_total);
  }

  std::vector<SetFile> listed;
  const ErrorCode listing = ListSetFiles(set_folder, &listed);
  if (listing != err::kOk || listed.empty()) {
    // Runs even when there is nothing to walk, and its error is returned ahead of the listing's.
    if (before) {
      if (const ErrorCode e = before()) return e;
    }
    return listing;
  }
  std::vector<const SetFile*> archives;
  for (const SetFile& file : listed) {
    // These point into the listing, which must not change from here on. The position in this
    // vector is the job number: for an archive, a plain file and an archive, the jobs are 0 and 1.
    if (file.is_archive) archives.push_back(&file);
  }

  // One buffer per helper, and one for the walk's thread.
  std::vector<std::vector<uint8_t>> buffers(threads + 1);
  for (auto& buffer : buffers) buffer.resize(kSetWalkBufferSize);
  HelperProgress helper_progress(progress);
  // The jobs use the archives, buffers and helper progress by reference. Those are declared before
  // the pool so that, on any return, the pool is destroyed first.
  auto pool = OrderedHelpers<CheckedArchive>::Start(
      archives.size(), threads, kArchivesAheadPerHelper * threads,
      [&](size_t index, unsigned helper) {
        return ReadArchive(*archives[index], check, true, buffers[helper].data(), &helper_progress);
      });

  if (before) {
    if (const ErrorCode e = before()) return e;
  }
  uint64_t total = listed.size();
  if (on_total) on_total(total);
  uint8_t* own_buffer = buffers[threads].data();
  ErrorCode first = err::kOk;
  size_t next_archive = 0;
  for (const SetFile& file : listed) {
    if (file.is_archive) {
      CheckedArchive read;
      const size_t index = next_archive++;
      // Without a pool, or when it does not deliver this archive, the same reading is done here,
      // so the replay below need not know the difference.
      if (pool == nullptr || !pool->Take(index, &read)) {
        read = ReadArchive(file, check, false, own_buffer, progress);
      }
      const ErrorCode result = ReplayArchive(file, read, check, callback, progress, integrity_check, own_buffer,
                                             on_total, &total);
      // Only a cancel leaves at once. Otherwise the remaining archives are still walked and the
      // first error is returned at the end: results of 0, 23 and 1323 give 23.
      if (IsCancelCode(result)) return result;
      if (first == err::kOk) first = result;
    }
    // Files that are no archives count as well, since the total began with the whole listing.
    AdvanceProgress(progress, 1);
  }
  return first;
}

}  // namespace talvo
