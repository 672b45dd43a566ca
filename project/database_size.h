#pragma once
// The size of a database's capture, estimated from its records: 228 + per record 10 +
// per property 8 + its value's size (a blob's + 4). Exact when no value is protected.
//
// Threading: any thread.

#include <cstdint>

#include "base/error_code.h"
#include "platform/objstore/database_info.h"

namespace talvo {

namespace platform {
class Device;
}

// Reads every record of database `oid` in volume `volume` (opened with its first sort
// order when it has one). The store's error when the database cannot be read.
[[nodiscard]] ErrorCode EstimateDatabaseSize(platform::Device& device, const platform::VolumeId& volume,
                                             platform::Oid oid, uint64_t* size);

}  // namespace talvo
