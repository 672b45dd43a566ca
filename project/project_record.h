#pragma once
// The 168-byte project record as it is stored: little-endian fields in the order of
// ProjectRecord, the password field as 32 UTF-16 code units. Pure functions, any thread.

#include <cstddef>
#include <cstdint>

#include "project/project.h"

namespace talvo {

inline constexpr size_t kProjectRecordSize = 168;
inline constexpr size_t kProjectPasswordOffset = 104;

// The record as stored (little-endian), and back. The password field goes as it is.
void EncodeProjectRecord(const ProjectRecord& record, uint8_t bytes[kProjectRecordSize]);
void DecodeProjectRecord(const uint8_t bytes[kProjectRecordSize], ProjectRecord* record);

// The record of a project that has no usable stored one: compression "Fastest", flags
// 0x0002, everything else 0.
ProjectRecord DefaultProjectRecord();

}  // namespace talvo
