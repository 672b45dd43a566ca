#pragma once
// How talvo-device shows device values: times, sizes, attributes.

#include <cstdint>
#include <string>

#include "base/filetime.h"

namespace talvo::devtool {

// "2026-03-07 10:05:02" for a FILETIME (shown as it is: local times stay local).
std::string FormatTime(FileTime time);
// "11010048 bytes (10.50 MB)".
std::string FormatBytes(uint64_t bytes);
// One letter per attribute in a fixed place, '-' when clear: d (folder), r (read-only),
// h (hidden), s (system), a (archive), R (in ROM), t (temporary or mounted volume).
std::string AttributeLetters(uint32_t attributes);

}  // namespace talvo::devtool
