#pragma once
// Writing one file of a restore from its stored entry, also over a file that another
// program holds open: the old file is moved into the deletion folder first
// (engine/move_file_aside.h) and only deleted once the new one is complete. Whatever
// goes wrong before that point, the old file is back in its place and no partial file
// is left.
//
// Threading: any thread; two threads never write one path at once.

#include <string_view>

#include "base/error_code.h"
#include "engine/item_family.h"
#include "project/backup_item.h"

namespace talvo {

class ZipEntryStream;

// Writes `path` with exactly stored.size bytes of `entry`, then gives it the stored
// last-write time and attributes (those of the info mask). The entry is read to its
// end, so that a damaged entry (a data or CRC error found only there) never replaces the
// old file. Progress advances by the bytes written; the stop code of the progress ends
// the copy like an error. *reset_needed is set when the replaced file could not be
// deleted because it is still in use (it stays in the deletion folder).
//
// Errors: the device's (112 a full volume, 5 a folder in the file's place, ...), 30 when
// the entry ends before the size, 29 for a short write, the entry's error, the stop code.
[[nodiscard]] ErrorCode RestoreFile(std::u16string_view path, ZipEntryStream* entry, const ItemInfo& stored,
                                    const ItemWork& work, bool* reset_needed);

}  // namespace talvo
