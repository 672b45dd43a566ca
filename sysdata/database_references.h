#pragma once
// The database steps around a restore that work on whole volumes: listing a volume's
// databases, telling whether a database is on the device, and rewriting the properties
// that refer to other records once every database is back under new identifiers.
//
// Threading: the operation's worker thread.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error_code.h"
#include "sysdata/oid_map.h"

namespace talvo {

namespace platform {
class Device;
}

// (volume path, database name)
using VolumeDatabase = std::pair<std::u16string, std::u16string>;

// Appends every database of the volume. The store's error (2 for a missing volume), 8.
[[nodiscard]] ErrorCode ListVolumeDatabases(platform::Device& device, std::u16string_view volume_path,
                                            std::vector<VolumeDatabase>* list);

// Whether the volume holds a database of that name (false also when the volume is missing).
bool DatabaseExists(platform::Device& device, std::u16string_view volume_path, std::u16string_view name);

// Rewrites, in every record of the database, the properties its reference-table row names:
// a 32-bit unsigned value, or each 32-bit element of a blob, that `map` knows. A database of
// no row is left alone. Errors: the store's (a failed seek or write ends the pass).
[[nodiscard]] ErrorCode UpdateDatabaseReferences(platform::Device& device, std::u16string_view volume_path,
                                                 std::u16string_view name, const OidMap& map);

}  // namespace talvo
