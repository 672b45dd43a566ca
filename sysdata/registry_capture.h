#pragma once
// Writing one registry root of the current device as a registry capture (the format is
// described in sysdata/registry_capture_format.h), and comparing a root with a stored
// capture byte for byte.
//
// Both run on the operation's worker thread. `progress` may be null.

#include "base/error_code.h"
#include "platform/win_constants.h"
#include "sysdata/capture_stream.h"
#include "core/operation_progress.h"

namespace talvo {

// Writes the capture of `root` into `stream`, leaving out the keys of the capture skip
// list with everything below them. Two captures of an unchanged root are byte-identical.
// Progress advances in batches of at least 65535 bytes and by the rest at the end.
// Errors: the stop code of `progress`; the registry's error for a key that cannot be
// opened, counted or enumerated; 1113 for a name that cannot be put into UTF-8; 122 for
// a key path over 16382 UTF-8 bytes; the stream's error for a write it did not take.
ErrorCode CaptureRegistryRoot(platform::RegRoot root, CaptureWriter* stream,
                              OperationProgress* progress);

// Captures `root` afresh into a compare sink that reads `stored` in step. *equal is true
// when the capture ended without error and `stored` had no bytes left over; a difference
// (or a stored capture that ends early or cannot be read) gives false and 0. Any other
// error of the capture is returned as it is, and *equal is false.
ErrorCode CompareRegistryRoot(platform::RegRoot root, CaptureReader* stored, bool* equal,
                              OperationProgress* progress = nullptr);

}  // namespace talvo
