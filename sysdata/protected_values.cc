/*
 * Opens and protects message property values through the device's data protection, and scrambles
 * their plain form with a chained XOR. The property id gives the kind and the kind gives the
 * entropy, so a value must be opened with the kind it was protected with.
 */
#include "sysdata/protected_values.h"

#include "platform/protect/data_protection.h"
#include "platform/protect/messaging_entropy.h"

namespace talvo {
namespace {

// The two mask bytes of the scramble, for even and odd positions.
constexpr uint8_t kMaskEven = 0x5A;
constexpr uint8_t kMaskOdd = 0xC3;

// Adds the four length bytes modulo 256: a size of 300 (0x012C) gives 0x2D. Scrambling keeps the
// size, so both directions start alike.
uint8_t StartValue(size_t size) {
  const uint32_t length = static_cast<uint32_t>(size);
  return static_cast<uint8_t>((length & 0xFF) + ((length >> 8) & 0xFF) + ((length >> 16) & 0xFF) + (length >> 24));
}

}  // namespace

uint32_t ProtectionKindOf(uint16_t id) {
  switch (id) {
    case 0x8141:
    case 0x8211:
    case 0x8212:
    case 0x8304: return 1;
    case 0x8125:
    case 0x8126: return 2;
    default: return 0;
  }
}

ErrorCode UnprotectValue(platform::Device& device, uint32_t kind, const std::vector<uint8_t>& stored,
                         std::vector<uint8_t>* plain) {
  const std::vector<uint8_t> entropy = platform::MessagingEntropy(kind);
  return platform::UnprotectDeviceData(device, stored.data(), stored.size(), entropy.data(), entropy.size(), plain);
}

ErrorCode ProtectValue(platform::Device& device, uint32_t kind, const std::vector<uint8_t>& plain,
                       std::vector<uint8_t>* stored) {
  const std::vector<uint8_t> entropy = platform::MessagingEntropy(kind);
  return platform::ProtectDeviceData(device, plain.data(), plain.size(), entropy.data(), entropy.size(), stored);
}

// For {0x10, 0x20} the start is 2: 0x10 ^ 0x02 ^ 0x5A = 0x48, then 0x20 ^ 0x48 ^ 0xC3 = 0xAB.
void ScrambleValue(std::vector<uint8_t>* bytes) {
  uint8_t running = StartValue(bytes->size());
  for (size_t i = 0; i < bytes->size(); ++i) {
    uint8_t& b = (*bytes)[i];
    b = static_cast<uint8_t>(b ^ running ^ (i % 2 == 0 ? kMaskEven : kMaskOdd));
    running = b;
  }
}

void UnscrambleValue(std::vector<uint8_t>* bytes) {
  uint8_t running = StartValue(bytes->size());
  for (size_t i = 0; i < bytes->size(); ++i) {
    uint8_t& b = (*bytes)[i];
    // Saved before the byte is overwritten, because the chain runs over scrambled bytes, not plain
    // ones.
    const uint8_t scrambled = b;
    b = static_cast<uint8_t>(b ^ running ^ (i % 2 == 0 ? kMaskEven : kMaskOdd));
    running = scrambled;
  }
}

}  // namespace talvo
