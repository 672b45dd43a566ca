/*
 * Puts traditional ZIP encryption between an entry's data and the layer below. The factories first
 * move the encryption header through that lower layer and, only if this works, build the layer
 * with the keys as the header left them. Write and Read carry those keys on from call to call, so
 * data has to pass once and in order, however it is split.
 */
#include "archive/zip_crypto_layer.h"

#include <algorithm>

#include "archive/zip_format.h"

namespace talvo {

ErrorCode WriteZipCryptoHeader(EntryLayer* below, std::string_view password, uint16_t check,
                               ZipCryptoKeys* keys) {
  if (password.empty()) return err::kWrongPassword;
  *keys = InitZipCryptoKeys(password);
  const ZipCryptoHeader header = BuildZipCryptoHeader(keys, check);
  return below->Write(header.data(), header.size());
}

ErrorCode CheckZipCryptoHeader(EntryLayer* below, std::string_view password, uint16_t check,
                               ZipCryptoKeys* keys) {
  if (password.empty()) return err::kWrongPassword;
  ZipCryptoHeader header{};
  if (const ErrorCode error = ReadExactly(below, header.data(), header.size())) return error;
  *keys = InitZipCryptoKeys(password);
  return TestZipCryptoHeader(keys, header, check);
}

ErrorCode ZipCryptoLayer::ForWriting(std::unique_ptr<EntryLayer> below,
                                     std::string_view password, uint16_t check,
                                     std::unique_ptr<EntryLayer>* out) {
  ZipCryptoKeys keys;
  const ErrorCode error = WriteZipCryptoHeader(below.get(), password, check, &keys);
  // On failure the lower layer is destroyed with the parameter and *out stays as it was.
  if (error != err::kOk) return error;
  out->reset(new ZipCryptoLayer(std::move(below), keys));
  return err::kOk;
}

ErrorCode ZipCryptoLayer::ForReading(std::unique_ptr<EntryLayer> below,
                                     std::string_view password, uint16_t check,
                                     std::unique_ptr<EntryLayer>* out) {
  ZipCryptoKeys keys;
  const ErrorCode error = CheckZipCryptoHeader(below.get(), password, check, &keys);
  if (error != err::kOk) return error;
  out->reset(new ZipCryptoLayer(std::move(below), keys));
  return err::kOk;
}

ErrorCode ZipCryptoLayer::Write(const uint8_t* data, size_t size) {
  // The cipher works in place and the caller's data is const, so it goes through a copy: 20000
  // bytes are sent down as 8192, 8192 and 3616.
  uint8_t chunk[8192];
  while (size > 0) {
    const size_t n = std::min(size, sizeof(chunk));
    std::copy(data, data + n, chunk);
    ZipCryptoCipher(&keys_, chunk, n, true);
    const ErrorCode error = below_->Write(chunk, n);
    if (error != err::kOk) return error;
    data += n;
    size -= n;
  }
  return err::kOk;
}

ErrorCode ZipCryptoLayer::Read(uint8_t* buffer, size_t size, size_t* got) {
  const ErrorCode error = below_->Read(buffer, size, got);
  // Runs even after a failed read, so bytes delivered along with an error are deciphered too; *got
  // must therefore be set in that case as well.
  ZipCryptoCipher(&keys_, buffer, *got, false);
  return error;
}

}  // namespace talvo
