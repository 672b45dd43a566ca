#pragma once
// The registry capture: the content of one registry root as a flat stream of records,
// with no header, count or terminator; it ends where its archive entry ends. Integers
// are unsigned 32-bit little-endian, names UTF-8 without a terminator.
//
//   key record:   nameLength, valueCount, the key path ("" for the root, else "\A\B")
//   value record: nameLength, type, dataSize, the value name, the data bytes
//
// Each key record is followed by its valueCount value records. Keys come in ascending
// order of their whole paths, compared code unit by code unit after folding to lower
// case (so "\A-C" comes before "\A\B"); the values of a key in the same order of their
// names. The order is what lets a root be compared with its stored capture in one pass.
//
// A writer hands the records to its stream in pieces: the 8-byte key head, the path, the
// 12-byte value head, the name, the data; pieces of no bytes are not written. Streams
// that follow the records as they arrive rely on those boundaries.

#include <cstdint>

#include "base/error_code.h"

namespace talvo {

inline constexpr uint32_t kCaptureKeyHeadSize = 8;
inline constexpr uint32_t kCaptureValueHeadSize = 12;

// The longest key path in UTF-8 bytes, the longest key name read from the registry and
// the longest value name, in UTF-16 code units.
inline constexpr uint32_t kMaxCaptureKeyPathBytes = 16382;
inline constexpr uint32_t kMaxRegistryKeyNameChars = 255;
inline constexpr uint32_t kMaxRegistryValueNameChars = 16383;
// A value name of the longest length takes at most this many UTF-8 bytes (three per
// code unit; a surrogate pair takes four bytes for two units).
inline constexpr uint32_t kMaxCaptureValueNameBytes = 3 * kMaxRegistryValueNameChars;

// Progress of a capture is reported in batches of at least this many bytes.
inline constexpr uint32_t kCaptureProgressBatch = 65535;

// The conversion between UTF-16 and UTF-8 met input it cannot translate.
inline constexpr ErrorCode kNoUnicodeTranslation = 1113;

}  // namespace talvo
