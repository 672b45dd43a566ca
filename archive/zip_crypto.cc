/*
 * Turns a password into three running keys and XORs the key stream drawn from them over data in
 * place. StreamByte reads the keys without changing them and UpdateKeys then advances them with
 * the plain byte, so the two directions stay in step only if no byte is skipped or repeated. The
 * header functions run the same cipher over the first twelve bytes, which leaves the keys ready
 * for the data.
 */
#include "archive/zip_crypto.h"

#include <zlib.h>

#include "core/random.h"

namespace talvo {
namespace {

const z_crc_t* CrcTable() {
  static const z_crc_t* table = get_crc_table();
  return table;
}

inline uint32_t CrcStep(uint32_t crc, uint8_t byte) {
  return CrcTable()[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

inline void UpdateKeys(ZipCryptoKeys* k, uint8_t plain) {
  k->key0 = CrcStep(k->key0, plain);
  k->key1 = (k->key1 + (k->key0 & 0xFF)) * 134775813u + 1;
  k->key2 = CrcStep(k->key2, static_cast<uint8_t>(k->key1 >> 24));
}

inline uint8_t StreamByte(const ZipCryptoKeys& k) {
  // With t at most 0xFFFF, the product still fits in 32 bits.
  const uint32_t t = (k.key2 | 2) & 0xFFFF;
  return static_cast<uint8_t>(((t * (t ^ 1)) >> 8) & 0xFF);
}

}  // namespace

ZipCryptoKeys InitZipCryptoKeys(std::string_view password) {
  ZipCryptoKeys keys{0x12345678u, 0x23456789u, 0x34567890u};
  for (char c : password) UpdateKeys(&keys, static_cast<uint8_t>(c));
  return keys;
}

void ZipCryptoCipher(ZipCryptoKeys* keys, uint8_t* data, size_t length, bool encrypt) {
  ZipCryptoKeys k = *keys;
  if (encrypt) {
    for (size_t i = 0; i < length; ++i) {
      const uint8_t plain = data[i];
      data[i] = plain ^ StreamByte(k);
      UpdateKeys(&k, plain);
    }
  } else {
    for (size_t i = 0; i < length; ++i) {
      // The keys must advance with the recovered byte, not the stored one, to match what
      // encryption fed them.
      const uint8_t plain = data[i] ^ StreamByte(k);
      data[i] = plain;
      UpdateKeys(&k, plain);
    }
  }
  *keys = k;
}

ZipCryptoHeader BuildZipCryptoHeader(ZipCryptoKeys* keys, uint16_t check) {
  ZipCryptoHeader header{};
  for (int i = 0; i < 10; ++i) header[i] = static_cast<uint8_t>(NextRandom() >> 7);
  header[10] = static_cast<uint8_t>(check);
  header[11] = static_cast<uint8_t>(check >> 8);
  ZipCryptoCipher(keys, header.data(), header.size(), true);
  return header;
}

ErrorCode TestZipCryptoHeader(ZipCryptoKeys* keys, ZipCryptoHeader header, uint16_t check) {
  ZipCryptoCipher(keys, header.data(), header.size(), false);
  // One byte is compared, so success does not prove the password: about one wrong password in 256
  // matches too.
  return header[11] == static_cast<uint8_t>(check >> 8) ? err::kOk : err::kWrongPassword;
}

}  // namespace talvo
