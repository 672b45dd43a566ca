#pragma once
// Writing one object-store database as a database capture (sysdata/database_capture_format.h),
// and comparing a database with a stored capture.
//
// Both run on the operation's worker thread; `progress` may be null.

#include <array>
#include <cstdint>
#include <string_view>

#include "base/error_code.h"
#include "core/operation_progress.h"
#include "platform/objstore/database_info.h"
#include "sysdata/capture_stream.h"

namespace talvo {

namespace platform {
class Device;
}

// Where a database lives: its volume's path and the volume identifier the item keeps
// (all zero: the default volume), and the database's OID.
struct DatabaseAddress {
  std::u16string_view volume_path;
  std::array<uint8_t, 16> volume_id;
  platform::Oid oid = 0;
};

// Writes the capture of the database. With `batch_progress` the progress advances in
// batches of 16384 bytes (and by the rest at the end); otherwise it is only asked whether
// to stop. With `unprotect` (message databases) the protected values are stored with their
// plain form scrambled beside them, when it can be had.
// Errors: the store's (volume not mounted, information unreadable, open, seek or read
// failing), the stream's, the stop code.
[[nodiscard]] ErrorCode CaptureDatabase(platform::Device& device, CaptureWriter* stream, const DatabaseAddress& where,
                                        bool batch_progress, bool unprotect, OperationProgress* progress);

// Captures the database afresh against `stored`. The database's and the records' OIDs
// are not compared. *equal when no other byte differs and nothing is left over; a
// difference gives false and 0; the capture's errors are returned as they are.
[[nodiscard]] ErrorCode CompareDatabase(platform::Device& device, CaptureReader* stored, const DatabaseAddress& where,
                                        bool unprotect, bool* equal, OperationProgress* progress = nullptr);

}  // namespace talvo
