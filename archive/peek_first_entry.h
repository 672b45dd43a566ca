#pragma once
// Learns which file a one-entry archive holds from its first local header alone,
// without reading the directory.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "base/filetime.h"

namespace talvo {

struct PeekedEntry {
  std::u16string name;
  uint32_t crc = 0;
  uint32_t size = 0;
  FileTime modified = 0;
  bool encrypted = false;
};

// Reads the first 290 bytes of the archive at `path`. 0x2000012F unless they begin with
// a local header that has a name and a non-zero compressed size; file errors as they
// come (2, 32, ...).
[[nodiscard]] ErrorCode PeekFirstEntry(std::u16string_view path, PeekedEntry* out);

}  // namespace talvo
