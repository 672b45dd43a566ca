#pragma once
// WinZip AES encryption of an entry's data: salt and password verifier in clear, the
// data enciphered in counter mode, then the 10-byte authentication code.

#include <string_view>

#include "archive/aes_crypto.h"
#include "archive/entry_layer.h"

namespace talvo {

// Makes a salt, derives the keys and writes salt and verifier through `below`. 1323 for
// an empty password, -100 for one over 128 bytes.
[[nodiscard]] ErrorCode WriteAesHeader(EntryLayer* below, std::string_view password, AesContext* context);
// Reads salt and verifier through `below`, derives the keys and tests the verifier:
// 1323 for an empty or wrong password, 0x2000012E when they are cut short.
[[nodiscard]] ErrorCode CheckAesHeader(EntryLayer* below, std::string_view password, AesContext* context);

class AesLayer final : public EntryLayer {
 public:
  // With the header written or checked. `region` is the entry's whole data region:
  // salt, verifier, data and code. When the data has been read to its end, the code
  // that follows is compared; a mismatch is a data error (0x2000012F).
  [[nodiscard]] static ErrorCode ForWriting(std::unique_ptr<EntryLayer> below, std::string_view password,
                              std::unique_ptr<EntryLayer>* out);
  [[nodiscard]] static ErrorCode ForReading(std::unique_ptr<EntryLayer> below, std::string_view password,
                              uint64_t region, std::unique_ptr<EntryLayer>* out);

  [[nodiscard]] ErrorCode Write(const uint8_t* data, size_t size) override;
  [[nodiscard]] ErrorCode Read(uint8_t* buffer, size_t size, size_t* got) override;
  // Writing: appends the authentication code.
  [[nodiscard]] ErrorCode Finish() override;

 private:
  explicit AesLayer(std::unique_ptr<EntryLayer> below) : EntryLayer(std::move(below)) {}
  [[nodiscard]] ErrorCode CheckAuthCode();

  AesContext context_;
  bool writing_ = false;
  uint64_t data_left_ = 0;  // reading: ciphertext bytes still to come
  bool code_checked_ = false;
};

}  // namespace talvo
