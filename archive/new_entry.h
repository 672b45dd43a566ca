#pragma once
// The checks and the record of an entry about to be written, shared by the archive's
// AddEntry and by entries written into memory ahead of their archive.
//
// Pure apart from the device clock (the time of an entry whose info gives none);
// thread-safe.

#include <memory>
#include <string>
#include <string_view>

#include "archive/zip_entry.h"
#include "archive/zip_entry_stream.h"
#include "base/error_code.h"

namespace talvo {

struct NewEntry {
  std::unique_ptr<ZipEntry> entry;  // record built, header offset 0
  std::string name_utf8;
  EntryWriteOptions options;
  bool encryption_pending = false;  // declared empty but may grow: encrypted if it does
};

// Errors: 206 a name over 259 UTF-8 bytes, 87 an empty name or a bad level, 1324 a
// password over 255 bytes (128 for AES).
[[nodiscard]] ErrorCode MakeNewEntry(std::u16string_view name, const ZipFileInfo& info, std::u16string_view password,
                       int level, bool compute_crc, bool aes, NewEntry* out);

}  // namespace talvo
