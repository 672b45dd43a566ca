#pragma once
// Names of the archives of a backup set. Cluster archives, which pack many small items,
// live in the set's subfolder "smll"; each large file has an archive of its own in the set
// folder. Both are numbered 1, 2, 3, ... and named by the number as eight upper-case
// hexadecimal digits written least significant first, then ".zip" (1 -> 10000000.zip,
// 0x1A -> A1000000.zip).
//
// All functions are pure and thread-safe.

#include <cstdint>
#include <string>
#include <string_view>

namespace talvo {

struct BackupItem;

inline constexpr std::u16string_view kClusterFolderName = u"smll";

// "10000000.zip" for 1.
std::u16string ArchiveName(uint32_t number);
// The number of a file name or path written by ArchiveName: the eight characters before
// the last four, right to left as most to least significant digit ("0"-"9", "A"-"F").
// 0 for a shorter text or other characters there.
uint32_t ArchiveNumber(std::u16string_view name);
// Whether a file of a set folder or of its cluster folder is an archive: a hexadecimal
// number other than 0 as a C library conversion reads it (leading blanks, a sign and "0x"
// allowed) followed directly by ".zip", without regard to case. Everything else there
// (the set's descriptive files, "manifest.info", ...) is not.
bool IsArchiveFileName(std::u16string_view name);
// set folder\smll\NAME for a cluster archive, set folder\NAME for a large-file archive.
std::u16string ArchivePath(std::u16string_view set_path, uint32_t number, bool own_archive);
// The archive that holds an item: its archive number, in the cluster folder unless the
// item has an archive of its own.
std::u16string ArchivePath(const BackupItem& item, std::u16string_view set_path);

}  // namespace talvo
