#pragma once
// Traditional PKWARE ZIP encryption (APPNOTE's "traditional" method): three 32-bit keys
// stepped through the CRC-32 table, one key-stream byte per data byte, and a 12-byte
// encryption header before the data whose last byte lets a reader test the password.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/error_code.h"

namespace talvo {

struct ZipCryptoKeys {
  uint32_t key0 = 0;
  uint32_t key1 = 0;
  uint32_t key2 = 0;
};

// The keys after feeding every byte of the UTF-8 password.
ZipCryptoKeys InitZipCryptoKeys(std::string_view password);
// Enciphers (`encrypt`) or deciphers `data` in place, advancing the keys.
void ZipCryptoCipher(ZipCryptoKeys* keys, uint8_t* data, size_t length, bool encrypt);

using ZipCryptoHeader = std::array<uint8_t, 12>;

// The enciphered header of a new entry: ten bytes from the program's random generator,
// then the low and high byte of `check` (the entry's DOS time).
ZipCryptoHeader BuildZipCryptoHeader(ZipCryptoKeys* keys, uint16_t check);
// Deciphers a header read from an entry and tests its last byte against the high byte of
// `check`: 0, or 1323 (wrong password).
[[nodiscard]] ErrorCode TestZipCryptoHeader(ZipCryptoKeys* keys, ZipCryptoHeader header, uint16_t check);

}  // namespace talvo
