#pragma once
// Traditional ZIP encryption of an entry's data: the 12-byte encryption header first,
// then every byte enciphered with the same running keys.

#include <string_view>

#include "archive/entry_layer.h"
#include "archive/zip_crypto.h"

namespace talvo {

// Sets up the keys from the password and writes the enciphered header (check = the
// entry's DOS time) through `below`. 1323 for an empty password.
[[nodiscard]] ErrorCode WriteZipCryptoHeader(EntryLayer* below, std::string_view password, uint16_t check,
                               ZipCryptoKeys* keys);
// Reads the header through `below` and tests it: 1323 for an empty or wrong password,
// 0x2000012E when the header is cut short.
[[nodiscard]] ErrorCode CheckZipCryptoHeader(EntryLayer* below, std::string_view password, uint16_t check,
                               ZipCryptoKeys* keys);

class ZipCryptoLayer final : public EntryLayer {
 public:
  // With the header written or checked.
  [[nodiscard]] static ErrorCode ForWriting(std::unique_ptr<EntryLayer> below, std::string_view password,
                              uint16_t check, std::unique_ptr<EntryLayer>* out);
  [[nodiscard]] static ErrorCode ForReading(std::unique_ptr<EntryLayer> below, std::string_view password,
                              uint16_t check, std::unique_ptr<EntryLayer>* out);

  [[nodiscard]] ErrorCode Write(const uint8_t* data, size_t size) override;
  [[nodiscard]] ErrorCode Read(uint8_t* buffer, size_t size, size_t* got) override;

 private:
  ZipCryptoLayer(std::unique_ptr<EntryLayer> below, ZipCryptoKeys keys)
      : EntryLayer(std::move(below)), keys_(keys) {}

  ZipCryptoKeys keys_;
};

}  // namespace talvo
