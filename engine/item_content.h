#pragma once
// The content of a device item as an archive entry holds it: a file's bytes, a registry
// root's capture; folders have none. Writing copies it into an entry; VerifyItem compares
// a stored entry with the device, which the change analysis of an update and the verify
// of a set both rely on.
//
// Threading: the operation's worker thread. `progress` may be null; when given, its stop
// code ends the work between pieces and is returned.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/error_code.h"
#include "core/operation_progress.h"
#include "project/backup_item.h"

namespace talvo {

class ZipArchive;
class ZipEntryStream;

// Copies the item's content into `stream` through `buffer`. With `advance_by_bytes` the
// progress moves with every piece copied; otherwise it is only asked whether to stop.
// *copied (may be null) counts the bytes written. Errors: the device's error for a file
// that cannot be opened or read (32 for one another program holds), the stream's error,
// the stop code, 50 for kinds whose content cannot be taken yet (databases).
ErrorCode WriteItemContent(const BackupItem& item, ZipEntryStream* stream, uint8_t* buffer, size_t size,
                           OperationProgress* progress, bool advance_by_bytes, uint64_t* copied);

// Compares the item with the entry `entry_name` of `archive`: folders are equal when they
// exist, files byte for byte (two halves of `buffer`), registry roots by a fresh capture.
// 0x200003E9 equal, 0x20000065 different, or the error that kept the comparison from
// being made (the entry's, the device file's, the stop code).
ErrorCode VerifyItem(const BackupItem& item, ZipArchive* archive, std::u16string_view entry_name,
                     std::u16string_view password, uint8_t* buffer, size_t size, OperationProgress* progress);

}  // namespace talvo
