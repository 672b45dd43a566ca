#pragma once
// Writing a stored registry capture back into a registry root of the current device.
//
// Runs on the operation's worker thread. `progress` may be null.

#include "base/error_code.h"
#include "platform/win_constants.h"
#include "sysdata/capture_stream.h"
#include "core/operation_progress.h"

namespace talvo {

// Reads the capture from `stream` and writes every key and value into `root`, except
// the keys of the restore skip rule, whose records are read and passed over. A key that
// cannot be created, and a value that cannot be set, is tried again after 10 ms, up to
// 10 times; a key that still fails ends the restore, a value that still fails is logged
// and left out. With `remove_stale`, the live registry is collected first and, once the
// whole capture has been written, every value and key it does not hold is deleted
// (never inside the skipped subtrees).
//
// Errors: the stop code of `progress`; the collection's error ("CantReadOldRegistry",
// nothing written); 30 for a capture that is cut short or damaged, 1113 for names that
// are not UTF-8, 8 when memory runs out; the registry's error for a key that cannot be
// created. After an error what was written stays and nothing is deleted.
ErrorCode RestoreRegistryRoot(platform::RegRoot root, CaptureReader* stream, bool remove_stale,
                              OperationProgress* progress);

}  // namespace talvo
