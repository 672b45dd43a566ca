/*
 * Encrypts or decrypts an entry's data as a layer over another EntryLayer. ForWriting and
 * ForReading deal with the salt and verifier first, which also keys the context that Write or Read
 * then uses. Writing ends with Finish, which appends the authentication code, while Read compares
 * that code itself once the last data byte is decrypted. Data must pass once and in order, as the
 * context cannot go back.
 */
#include "archive/aes_layer.h"

#include <algorithm>
#include <cstring>

#include <openssl/crypto.h>

#include "archive/zip_format.h"

namespace talvo {

ErrorCode WriteAesHeader(EntryLayer* below, std::string_view password, AesContext* context) {
  if (password.empty()) return err::kWrongPassword;
  const AesSalt salt = MakeAesSalt();
  AesVerifier verifier{};
  const ErrorCode error = AesInit(context, password, salt, &verifier);
  if (error != err::kOk) return error;
  uint8_t header[kAesHeaderSize];
  std::memcpy(header, salt.data(), salt.size());
  std::memcpy(header + salt.size(), verifier.data(), verifier.size());
  return below->Write(header, sizeof(header));
}

ErrorCode CheckAesHeader(EntryLayer* below, std::string_view password, AesContext* context) {
  if (password.empty()) return err::kWrongPassword;
  uint8_t header[kAesHeaderSize];
  ErrorCode error = ReadExactly(below, header, sizeof(header));
  if (error != err::kOk) return error;
  AesSalt salt{};
  std::memcpy(salt.data(), header, salt.size());
  AesVerifier verifier{};
  error = AesInit(context, password, salt, &verifier);
  if (error != err::kOk) return error;
  // With two bytes to compare, about one wrong password in 65536 passes here; the authentication
  // code then fails at the end of the data.
  return std::memcmp(verifier.data(), header + salt.size(), verifier.size()) == 0
             ? err::kOk
             : err::kWrongPassword;
}

ErrorCode AesLayer::ForWriting(std::unique_ptr<EntryLayer> below, std::string_view password,
                               std::unique_ptr<EntryLayer>* out) {
  std::unique_ptr<AesLayer> layer(new AesLayer(std::move(below)));
  layer->writing_ = true;
  const ErrorCode error = WriteAesHeader(layer->below_.get(), password, &layer->context_);
  if (error != err::kOk) return error;
  *out = std::move(layer);
  return err::kOk;
}

ErrorCode AesLayer::ForReading(std::unique_ptr<EntryLayer> below, std::string_view password,
                               uint64_t region, std::unique_ptr<EntryLayer>* out) {
  if (password.empty()) return err::kWrongPassword;
  // Keeps the subtraction below from wrapping round. A region of exactly kAesOverhead holds no
  // data, and the first Read goes straight to the code.
  if (region < kAesOverhead) return err::kZipCorrupted;
  std::unique_ptr<AesLayer> layer(new AesLayer(std::move(below)));
  const ErrorCode error = CheckAesHeader(layer->below_.get(), password, &layer->context_);
  if (error != err::kOk) return error;
  layer->data_left_ = region - kAesOverhead;
  *out = std::move(layer);
  return err::kOk;
}

ErrorCode AesLayer::Write(const uint8_t* data, size_t size) {
  uint8_t chunk[8192];
  while (size > 0) {
    const size_t n = std::min(size, sizeof(chunk));
    // The caller's data is const and encryption works in place, hence the copy. 20000 bytes go
    // down as 8192, 8192 and 3616.
    std::memcpy(chunk, data, n);
    AesEncrypt(&context_, chunk, n);
    const ErrorCode error = below_->Write(chunk, n);
    if (error != err::kOk) return error;
    data += n;
    size -= n;
  }
  return err::kOk;
}

ErrorCode AesLayer::CheckAuthCode() {
  // The stored code can be read and the HMAC finished just once, so the flag is set before either
  // step.
  code_checked_ = true;
  uint8_t stored[kAesAuthCodeSize];
  const ErrorCode error = ReadExactly(below_.get(), stored, sizeof(stored));
  if (error != err::kOk) return error;
  const AesCode computed = AesAuthCode(&context_);
  return CRYPTO_memcmp(stored, computed.data(), sizeof(stored)) == 0 ? err::kOk
                                                                     : err::kZipCorrupted;
}

ErrorCode AesLayer::Read(uint8_t* buffer, size_t size, size_t* got) {
  *got = 0;
  if (data_left_ == 0) return code_checked_ ? err::kOk : CheckAuthCode();
  // The cap keeps the code behind the data from being decrypted as data.
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, data_left_));
  const ErrorCode error = below_->Read(buffer, wanted, got);
  AesDecrypt(&context_, buffer, *got);
  data_left_ -= *got;
  if (error != err::kOk) return error;
  // No bytes while data is still due means the layer below ended early; callers must therefore ask
  // for at least one byte.
  if (*got == 0) return err::kZipTruncated;
  // The check belongs to the call that delivers the last bytes, so *got can be above 0 along with
  // an error.
  if (data_left_ == 0) return CheckAuthCode();
  return err::kOk;
}

ErrorCode AesLayer::Finish() {
  if (!writing_) return err::kOk;
  const AesCode code = AesAuthCode(&context_);
  const ErrorCode error = below_->Write(code.data(), code.size());
  if (error != err::kOk) return error;
  return below_->Finish();
}

}  // namespace talvo
