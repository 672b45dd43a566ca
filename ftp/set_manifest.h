#pragma once
// The manifest entries of a backup set on the device: one per file stored in its
// archives, large-file archives of the set folder first, then the clusters of "smll",
// each archive's entries in its own order. An archive of the set folder whose file name
// is no archive number gives one "X" entry for the whole archive (its newest entry time,
// the sum of the sizes, a checksum over the entries' CRC values). Archives that cannot be
// opened are left out, as are those of "smll" named otherwise.
//
// Threading: the operation's worker thread.

#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "core/operation_progress.h"
#include "ftp/mirror_manifest.h"

namespace talvo {

// 0, the stop code of `progress` (may be null), or an error of listing the set.
ErrorCode ManifestOfSet(std::u16string_view set_path, OperationProgress* progress,
                        std::vector<ManifestEntry>* entries);

}  // namespace talvo
