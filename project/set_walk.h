#pragma once
// The set walk: one loop over every entry of every archive of a backup set, on which the
// set's checksum, verify, compare, the integrity check, restore, removal and the FTP
// mirror are built. Large-file archives lie in the set folder, cluster archives in its
// subfolder "smll"; other files there are passed over.
//
// Threading: the operation's worker thread.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/zip_archive.h"
#include "archive/zip_entry.h"
#include "base/error_code.h"
#include "core/operation_progress.h"

namespace talvo {

// The walk's total: the number of files listed, growing by the entries beyond the first
// of each archive opened. Told to whoever sizes the progress bar.
using SetWalkTotalCallback = std::function<void(uint64_t total)>;

inline constexpr size_t kSetWalkBufferSize = 65536;

struct SetEntryVisit {
  // The open archive; null for an archive that could not be opened (integrity check only).
  ZipArchive* archive = nullptr;
  // The entry's name; for an archive that could not be opened its path from "smll" on
  // ("smll\20000000.zip") or, for a large-file archive, its file name.
  std::u16string_view name;
  ZipFileInfo info;
  size_t index = 0;  // of the entry in the archive's list
  uint32_t archive_number = 0;
  bool large_file_archive = false;
  // Why the archive could not be opened (only with a null archive).
  ErrorCode error = 0;
  uint8_t* buffer = nullptr;  // kSetWalkBufferSize bytes of work space for the callback
  OperationProgress* progress = nullptr;
};

// Returns 0 to go on with the next entry; anything else ends the work on this archive,
// and 12000 or 0x20000070 end the walk. A callback may remove the entry it was given.
// Mapping the entry name to a device item is the callback's work: one that does not
// map is passed over by returning 0.
using SetEntryCallback = std::function<ErrorCode(const SetEntryVisit& visit)>;

// A file of the set as the walk lists it: the large-file folder's files first, then the
// clusters of "smll", each in the order the folder lists them.
struct SetFile {
  std::u16string path;
  std::u16string name;
  bool is_archive = false;          // named like an archive; other files are passed over
  bool large_file_archive = false;  // in the set folder itself
};

// The files the walk goes through; a folder that is not there lists nothing. The error of
// listing a folder other than 2, 3 and 18.
ErrorCode ListSetFiles(std::u16string_view set_folder, std::vector<SetFile>* out);

// Walks the set. 0 when every archive's work ended with 0 (also for a set without
// files), else the first non-zero result of an archive; 12000 or 0x20000070 at once; an
// error of listing a folder other than 2, 3 and 18. An archive that cannot be opened is
// passed over, except for the integrity check (`integrity_check`), whose callback is
// told about it once. The progress (may be null) advances by one per listed file and is
// asked for its stop code after every entry.
ErrorCode ForEachSetEntry(std::u16string_view set_folder, const SetEntryCallback& callback,
                          OperationProgress* progress, bool integrity_check,
                          const SetWalkTotalCallback& on_total = {});

}  // namespace talvo
