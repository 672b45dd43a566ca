#pragma once
// The database capture: how one object-store database is stored in an archive entry.
// All integers little-endian, no alignment.
//
//   header (228 bytes)  format version (4, now 2; captures of the second variant lack it),
//                       the database's OID at backup time (4), its 220-byte information
//                       record (platform/objstore/database_info.h)
//   per record          record OID (4), property count (2), variable bytes (4: over the
//                       record's strings (characters + 1) x 2, over its blobs their size),
//                       then the properties by identifier:
//     property          tag (4); for a blob its protection kind (4) and, for kind 1 or 2,
//                       the scrambled plain value (length 4, bytes); data length (4), data
//                       (numbers in their type's size, strings without terminator, blobs
//                       as stored: a protected value in its protected form)

#include <cstdint>

namespace talvo {

inline constexpr uint32_t kDatabaseCaptureVersion = 2;
inline constexpr uint32_t kDatabaseCaptureHeaderSize = 228;
inline constexpr uint32_t kDatabaseRecordHeadSize = 10;
// Per property in the size estimate and the progress: tag and data length.
inline constexpr uint32_t kDatabasePropertyOverhead = 8;
// The capture writer reports progress in batches of at least this many bytes.
inline constexpr uint32_t kDatabaseProgressBatch = 16384;

}  // namespace talvo
