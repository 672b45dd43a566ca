#pragma once
// The device's data protection: encryption bound to the device, for secrets that must
// not rest in the clear (stored passwords). A 256-bit key is kept in the device root
// (created on first use, readable by its owner only); data is sealed with AES-256-GCM,
// so a protected blob opens only on the device that made it and any change to it is
// detected.
//
// Blob layout: "TDP1", a 12-byte nonce, the ciphertext, a 16-byte tag.
//
// Errors: 13 for a blob that is damaged, not a blob, or made on another device; the
// file system's codes when the key cannot be read or created.
// Threading: any thread; creating the key is safe against other threads and processes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error_code.h"

namespace talvo::platform {

// Protects with the key of the current device.
[[nodiscard]] ErrorCode ProtectData(const void* data, size_t size, std::vector<uint8_t>* blob);
[[nodiscard]] ErrorCode UnprotectData(const void* blob, size_t size, std::vector<uint8_t>* data);
// True when the bytes have the form of a protected blob (whether or not they open).
bool LooksProtected(const void* blob, size_t size);

// The same with an explicit key file (a host path), for the device's own tools and tests.
// `entropy` (optional) is bound into the blob: opening it needs the same bytes again.
[[nodiscard]] ErrorCode ProtectDataWithKeyFile(const std::string& key_path, const void* data, size_t size,
                                 std::vector<uint8_t>* blob, const void* entropy = nullptr,
                                 size_t entropy_size = 0);
[[nodiscard]] ErrorCode UnprotectDataWithKeyFile(const std::string& key_path, const void* blob, size_t size,
                                   std::vector<uint8_t>* data, const void* entropy = nullptr,
                                   size_t entropy_size = 0);

class Device;
// Protection with the key of `device` and optional entropy, as the device's messaging
// components protect their stored secrets.
[[nodiscard]] ErrorCode ProtectDeviceData(Device& device, const void* data, size_t size, const void* entropy,
                            size_t entropy_size, std::vector<uint8_t>* blob);
[[nodiscard]] ErrorCode UnprotectDeviceData(Device& device, const void* blob, size_t size, const void* entropy,
                              size_t entropy_size, std::vector<uint8_t>* data);

// The name of the key file in the device root.
inline constexpr const char* kDataProtectionKeyFile = "data_protection.key";

}  // namespace talvo::platform
