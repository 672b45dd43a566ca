#pragma once
// "project.crc" of a backup set: four bytes, a checksum over the CRC-32 values of every
// entry stored in the set's archives. The values are sorted in descending order and fed
// through the CRC-32 table one low byte each, starting from 0 without inversions, so the
// result does not depend on which archive holds which entry.
//
// Threading: any thread. Failures are the device's codes.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error_code.h"

namespace talvo {

class Prompter;

inline constexpr std::u16string_view kSetChecksumFileName = u"project.crc";

// The checksum of a list of CRC-32 values (0 for none). The list is taken by value
// because it is sorted.
uint32_t SetChecksum(std::vector<uint32_t> crcs);

ErrorCode WriteSetChecksum(std::u16string_view set_path, const std::vector<uint32_t>& crcs);
// The stored checksum; 13 when the file is not exactly 4 bytes, 2 when it is missing.
ErrorCode ReadSetChecksum(std::u16string_view set_path, uint32_t* checksum);

// The checksum of the set's entries as they are now, from the archive directories (no
// data is read); archives that cannot be opened are passed over. 0 or the walk's error.
ErrorCode ComputeSetChecksum(std::u16string_view set_path, uint32_t* checksum);
// Rewrites "project.crc" from the set's entries as they are now. Nothing is written when
// the walk fails; its error is returned.
ErrorCode RenewSetChecksum(std::u16string_view set_path);

// Whether the set's entries still give its stored checksum. On a mismatch, a missing or
// damaged "project.crc" or a failed walk, and only with a prompter, asks `question` (or
// the integrity question) and answers whether the user chose to go on; without a
// prompter a mismatch is false.
bool CheckSetChecksum(std::u16string_view set_path, Prompter* prompter, std::u16string_view question = {});

inline constexpr std::u16string_view kIntegrityQuestion =
    u"Integrity check failed.\nBackup set may be corrupted.\n\nContinue?";
inline constexpr std::u16string_view kIntegrityCaption = u"Backup Set Integrity";

}  // namespace talvo
