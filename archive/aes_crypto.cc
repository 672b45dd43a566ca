/*
 * Derives the keys of one entry from a password and salt, runs the entry's bytes through a key
 * stream and keeps an HMAC over the ciphertext. AesInit must succeed before the other calls, since
 * it creates the cipher and MAC contexts they rely on. Data then passes through AesEncrypt or
 * AesDecrypt in stream order, because the key-stream position and the HMAC carry over from call to
 * call. AesAuthCode comes last and finishes the HMAC.
 */
#include "archive/aes_crypto.h"

#include <cstring>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include "archive/zip_format.h"
#include "base/byte_order.h"
#include "core/random.h"
#include "platform/device.h"

namespace talvo {
namespace {

constexpr int kIterations = 1000;
constexpr size_t kKeyLength = 16;
// 34 bytes: 0 to 15 are the AES key, 16 to 31 the HMAC key, 32 and 33 the verifier.
constexpr size_t kDerivedLength = 2 * kKeyLength + 2;

EVP_MAC* HmacAlgorithm() {
  static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  return mac;
}

}  // namespace

AesSalt MakeAesSalt() {
  uint16_t dos_date = 0;
  uint16_t dos_time = 0;
  ToDosDateTime(platform::CurrentDevice()->clock().LocalNow(), &dos_date, &dos_time);
  const uint32_t r1 = NextRandom();
  const uint32_t r2 = NextRandom();
  return AesSalt{static_cast<uint8_t>(r1),       static_cast<uint8_t>(dos_time),
                 static_cast<uint8_t>(r1 >> 8),  static_cast<uint8_t>(dos_time >> 8),
                 static_cast<uint8_t>(r2),       static_cast<uint8_t>(dos_date),
                 static_cast<uint8_t>(dos_date >> 8), static_cast<uint8_t>(r2 >> 8)};
}

AesContext::~AesContext() {
  EVP_CIPHER_CTX_free(cipher_);
  EVP_MAC_CTX_free(mac_);
}

ErrorCode AesInit(AesContext* context, std::string_view password, const AesSalt& salt,
                  AesVerifier* verifier) {
  if (password.size() > kAesMaxPasswordBytes) return kAesPasswordTooLong;
  AesContext& c = *context;
  uint8_t derived[kDerivedLength];
  if (PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), kIterations,
                             static_cast<int>(kDerivedLength), derived) != 1) {
    return err::kNotEnoughMemory;
  }
  // A context may be set up again, so old handles are freed first; freeing null does nothing.
  EVP_CIPHER_CTX_free(c.cipher_);
  EVP_MAC_CTX_free(c.mac_);
  c.cipher_ = EVP_CIPHER_CTX_new();
  c.mac_ = HmacAlgorithm() ? EVP_MAC_CTX_new(HmacAlgorithm()) : nullptr;
  char digest[] = "SHA1";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_end()};
  // ECB over counter blocks yields the key stream; with padding off, the output is as long as the
  // input.
  const bool ok =
      c.cipher_ && c.mac_ &&
      EVP_EncryptInit_ex(c.cipher_, EVP_aes_128_ecb(), nullptr, derived, nullptr) == 1 &&
      EVP_CIPHER_CTX_set_padding(c.cipher_, 0) == 1 &&
      EVP_MAC_init(c.mac_, derived + kKeyLength, kKeyLength, params) == 1;
  (*verifier)[0] = derived[2 * kKeyLength];
  (*verifier)[1] = derived[2 * kKeyLength + 1];
  OPENSSL_cleanse(derived, sizeof(derived));
  c.counter_ = 0;
  // Marks the key stream as used up, so the first Xor refills it.
  c.key_stream_pos_ = sizeof(c.key_stream_);
  return ok ? err::kOk : err::kNotEnoughMemory;
}

void AesContext::RefillKeyStream() {
  uint8_t counters[sizeof(key_stream_)] = {};
  // The increment comes first, so the first block encrypts 1; one refill covers 1024 bytes.
  for (size_t i = 0; i < kKeyStreamBlocks; ++i) PutLe64(counters + 16 * i, ++counter_);
  int produced = 0;
  EVP_EncryptUpdate(cipher_, key_stream_, &produced, counters, sizeof(counters));
  key_stream_pos_ = 0;
}

// The position outlives the call, so the split into calls does not matter: after 1000 bytes, a
// call with 100 takes the 24 left, refills and takes 76.
void AesContext::Xor(uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (key_stream_pos_ == sizeof(key_stream_)) RefillKeyStream();
    data[i] ^= key_stream_[key_stream_pos_++];
  }
}

void AesEncrypt(AesContext* context, uint8_t* data, size_t length) {
  context->Xor(data, length);
  EVP_MAC_update(context->mac_, data, length);
}

void AesDecrypt(AesContext* context, uint8_t* data, size_t length) {
  // Must run before Xor, which overwrites the ciphertext in place; AesEncrypt needs the opposite
  // order.
  EVP_MAC_update(context->mac_, data, length);
  context->Xor(data, length);
}

AesCode AesAuthCode(AesContext* context) {
  uint8_t full[EVP_MAX_MD_SIZE] = {};
  size_t length = 0;
  EVP_MAC_final(context->mac_, full, &length, sizeof(full));
  AesCode code{};
  std::memcpy(code.data(), full, code.size());
  return code;
}

}  // namespace talvo
