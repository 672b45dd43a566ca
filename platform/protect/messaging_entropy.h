#pragma once
// The optional entropy with which the device's messaging components protect their
// stored secrets (account passwords, service credentials). Whoever protects or opens
// such a value on this device uses these texts.

#include <cstdint>
#include <string_view>
#include <vector>

namespace talvo::platform {

// Kind 1: 28 characters, used without terminator (56 bytes).
inline constexpr std::u16string_view kMessagingAccountEntropy = u"Talvo messaging account keys";
// Kind 2: 36 characters, used with its terminator (74 bytes).
inline constexpr std::u16string_view kMessagingServiceEntropy = u"Talvo messaging service credentials.";

static_assert(kMessagingAccountEntropy.size() == 28);
static_assert(kMessagingServiceEntropy.size() == 36);

// The entropy bytes of kind 1 or 2 (UTF-16LE).
inline std::vector<uint8_t> MessagingEntropy(uint32_t kind) {
  const std::u16string_view text = kind == 1 ? kMessagingAccountEntropy : kMessagingServiceEntropy;
  std::vector<uint8_t> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  if (kind != 1) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

}  // namespace talvo::platform
