#pragma once
// The deep integrity check of a backup set (operation kind 12): every entry of every
// archive is read to its end through its entry stream, which recomputes the CRC-32 of
// the data and checks it, with the size, against what the archive records. Each entry
// becomes an item with its code: 0x200003E9 intact, 23 for data that fails its CRC,
// 0x2000012F for damaged deflate data or a wrong AES code, 1323 for a wrong password, or
// another error of opening or reading it. An archive that cannot be opened at all (cut
// short, its directory damaged) becomes an item of no kind named by its path from "smll"
// on, or by its file name for a large-file archive, with the error as its code; so does
// an entry whose name names no item, when it fails.
//
// The quick check, which compares the CRC values in the archive directories with the
// set's "project.crc" without reading data, is CheckSetChecksum (project/set_checksum.h);
// the integrity command runs it first.
//
// Threading: see engine/operation.h. The entries are read on helper threads (as many as
// CompressionThreads, engine/compression_threads.h) and the items made on the worker in
// the walk's order (restore/parallel_set_walk.h), so the result is that of one thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "core/operation_progress.h"
#include "engine/operation.h"
#include "project/backup_item.h"

namespace talvo {

class ZipArchive;

inline constexpr std::u16string_view kDeepCheckQuestion =
    u"Integrity check failed.\nBackup set may be corrupted.\n\nContinue with deep CRC check?";
inline constexpr std::u16string_view kValidSetMessage =
    u"Valid backup set\n\nAll files stored in the backup passed a CRC check, which means there are no data errors.";
inline constexpr std::u16string_view kIntegrityCheckFailedText = u"Unable to check integrity";

class IntegrityOperation final : public Operation {
 public:
  IntegrityOperation() : Operation(OperationKind::kIntegrityCheck) {}

  std::u16string set_path;  // ends in a backslash
  std::u16string password;  // the set's

  // 0, the stop code, or an error of listing the set.
  [[nodiscard]] ErrorCode Run(OperationDriver& driver) override;

  ItemList items;  // sorted by path
  uint32_t processed = 0;
  uint64_t elapsed = 0;

  // Whether every entry passed.
  bool AllPassed() const;
};

// Reads one entry of `archive` to its end: 0x200003E9 or the error of opening, reading or
// closing it. `buffer` holds `size` bytes of work space.
ErrorCode CheckEntry(ZipArchive* archive, std::u16string_view name, std::u16string_view password,
                     uint8_t* buffer, uint32_t size, OperationProgress* progress);

}  // namespace talvo
