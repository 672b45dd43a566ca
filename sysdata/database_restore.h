#pragma once
// Recreating one object-store database from its capture. The capture is outside input:
// every length and count is checked against the record's declared sizes and the limits
// before anything is sized from it, and a damaged capture ends with 30 (or 0x20000074 for
// a newer format) without touching more than the database being restored.
//
// Runs on the operation's worker thread; `progress` may be null.

#include <string_view>

#include "base/error_code.h"
#include "core/operation_progress.h"
#include "sysdata/capture_stream.h"
#include "sysdata/oid_map.h"

namespace talvo {

namespace platform {
class Device;
}

struct DatabaseRestoreRequest {
  std::u16string_view volume_path;
  std::u16string_view name_override;  // empty: the name the capture holds
  bool batch_progress = false;        // advance the progress by the bytes read
  bool reprotect = true;              // protect the plain values again with this device's key
  bool new_format = true;             // false: a capture of the second variant (no version)
};

// The most variable bytes (strings and blobs) one record of a capture may declare.
inline constexpr uint32_t kMaxRecordVariableBytes = 64u << 20;

// Mounts (creating) the volume, empties the database of that name or creates it from the
// captured information, and writes the captured records as new records. The database's
// OID, and for databases of the reference table each record's, are entered into `map`
// (old -> new). Errors: 30 for a short or damaged capture or an unknown property type,
// 0x20000074 for a newer format, 8 out of memory, the store's error, the data protection's
// when a value cannot be protected again, the stop code. A failed restore leaves the
// records written so far.
[[nodiscard]] ErrorCode RestoreDatabase(platform::Device& device, CaptureReader* stream,
                                        const DatabaseRestoreRequest& request, OidMap* map,
                                        OperationProgress* progress);

}  // namespace talvo
