#pragma once
// Reading the central directory of an existing archive: the end record in the last 22
// bytes, then one central record per entry, checked against the subset this program
// writes. Every read stays inside the file: a directory that claims more than the file
// holds is refused, never followed.

#include <memory>
#include <vector>

#include "archive/byte_stream.h"
#include "archive/zip_entry.h"

namespace talvo {

struct ZipDirectory {
  // Sorted by name (UTF-16 code units, case-sensitive); entries with equal names keep
  // their directory order.
  std::vector<std::unique_ptr<ZipEntry>> entries;
  uint64_t directory_start = 0;
  uint64_t end_record_pos = 0;
};

// Errors: 0x2000012F no end record in the last 22 bytes, inconsistent offsets, an empty
// or too long name, an extra field other than the AES one, a comment, a bad AES field;
// 0x2000012D a record without its signature; 0x2000012E a record cut short; 223 a file
// beyond the format's 4 GiB. An empty file is an archive without entries.
[[nodiscard]] ErrorCode ReadZipDirectory(ByteStream* in, ZipDirectory* out);

}  // namespace talvo
