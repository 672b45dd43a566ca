#pragma once
// Values of message databases that the device protected with its data protection: which
// properties they are, how they are opened and protected again (each kind with its own
// entropy), and the scramble under which their plain form rests in a capture.
//
// Threading: any thread; the device's data protection is thread-safe.

#include <cstdint>
#include <vector>

#include "base/error_code.h"

namespace talvo {

namespace platform {
class Device;
}

// The protection kind of a blob property of a message database: 1 or 2 for the protected
// values, 0 for every other property.
uint32_t ProtectionKindOf(uint16_t property_id);

// Opens a protected value of `kind` (1 or 2) with the device's key; the device's error
// when it does not open.
[[nodiscard]] ErrorCode UnprotectValue(platform::Device& device, uint32_t kind, const std::vector<uint8_t>& stored,
                                       std::vector<uint8_t>* plain);
[[nodiscard]] ErrorCode ProtectValue(platform::Device& device, uint32_t kind, const std::vector<uint8_t>& plain,
                                     std::vector<uint8_t>* stored);

// The reversible scramble of a plain value, in place. Each byte depends on the scrambled
// byte before it, the first on the value's length.
void ScrambleValue(std::vector<uint8_t>* bytes);
void UnscrambleValue(std::vector<uint8_t>* bytes);

}  // namespace talvo
