#pragma once
// The change analysis of an update: before anything is stored, the archives already in
// the set are matched with the device items of the same path, and the stored copies that
// are still current are kept. Current items get status 0x200003E8 with their archive
// number and the CRC-32 of their entry, so that the storage phases skip them; an archive
// holding anything stale is deleted and its items are stored again.
//
// A cluster is kept only when every entry it holds, up to the first one with an unknown
// name, belongs to a selected item that has not changed: a deleted or deselected file, or
// one changed file, makes the whole cluster be rebuilt. A large-file archive is kept when
// its item has not changed; archives of items no longer selected are deleted.
//
// In removal mode (job->stored_copies) the same walks take the stored copies of the
// job's items out of their archives instead and leave everything else in place: what
// backing up only some items into a set, or removing items from it, needs. Each removed
// copy counts one in the item's work_count; the items keep their status.
//
// Threading: the operation's worker thread; the job's progress display may be asked to
// stop from another thread, which ends the analysis with its code.

#include <cstddef>
#include <cstdint>

#include "base/error_code.h"
#include "base/filetime.h"
#include "engine/backup_job.h"

namespace talvo {

// Analyses the cluster folder of the job's set against its small list. *highest is the
// highest cluster number found, whatever happened to the clusters. 0, the stop code, or
// an error of listing the folder. Clusters that cannot be opened are deleted and added to
// job->damaged, their items stored again (in removal mode they are left alone, and a
// cluster that cannot be rewritten ends the walk with its error, staying as it was).
[[nodiscard]] ErrorCode AnalyzeClusters(BackupJob* job, uint8_t* buffer, size_t size, uint32_t* highest);

// The same for the large-file archives of the set folder against the large list. An
// archive that cannot be opened, or whose first entry cannot be read, is added to
// job->damaged and its item, if any, is stored again; it is deleted once that is done
// (RemoveDamagedLargeArchives), or at once when its item is no longer selected.
[[nodiscard]] ErrorCode AnalyzeLargeFiles(BackupJob* job, uint8_t* buffer, size_t size, uint32_t* highest);

// After the large-file phase: deletes each damaged large-file archive whose item was
// stored anew, and those whose item nobody knows when every large item is stored or
// current. The others stay (they may be all that is left of their item) and are logged.
void RemoveDamagedLargeArchives(BackupJob* job);

// Files (and the PIM volume and message files) are compared by time unless the project
// compares content; everything else always by content.
bool ComparedByContent(uint32_t kind, bool content_update);
// Whether the job compares the item's content: the kinds always compared so, and a file
// whose time the archive cannot keep (before 1980 or after 2107: its stored time is
// clamped and says nothing), which is compared by size and then bytes.
bool ContentDecides(const BackupJob& job, const BackupItem& item);

// The stored copy's time is not earlier than the device's, in whole seconds, the device
// time rounded down to an even second (the archive keeps two-second steps).
bool StoredTimeIsCurrent(FileTime stored, FileTime device);

}  // namespace talvo
