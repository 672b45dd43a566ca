#pragma once
// WinZip AES encryption of entries, vendor version AE-1 with AES-128: keys derived with
// PBKDF2-HMAC-SHA1 (1000 iterations) from the password and an 8-byte salt, AES in
// counter mode with a little-endian counter starting at 1, and HMAC-SHA1 over the
// ciphertext whose first 10 bytes follow the data as its authentication code.
//
// Threading: one context per entry stream, used by one thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/error_code.h"

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;
typedef struct evp_mac_ctx_st EVP_MAC_CTX;

namespace talvo {

using AesSalt = std::array<uint8_t, 8>;
using AesVerifier = std::array<uint8_t, 2>;
using AesCode = std::array<uint8_t, 10>;

// The key derivation takes passwords of at most 128 bytes; longer ones get this code.
inline constexpr ErrorCode kAesPasswordTooLong = static_cast<ErrorCode>(-100);
inline constexpr size_t kAesMaxPasswordBytes = 128;

// A salt for a new entry: two values of the program's random generator around the bytes
// of the current local time as a DOS date-time.
AesSalt MakeAesSalt();

// The state of one entry's encryption: AES key schedule, counter block and key-stream
// position, and the HMAC keyed for the entry.
class AesContext {
 public:
  AesContext() = default;
  ~AesContext();
  AesContext(const AesContext&) = delete;
  AesContext& operator=(const AesContext&) = delete;

 private:
  friend ErrorCode AesInit(AesContext*, std::string_view, const AesSalt&, AesVerifier*);
  friend void AesEncrypt(AesContext*, uint8_t*, size_t);
  friend void AesDecrypt(AesContext*, uint8_t*, size_t);
  friend AesCode AesAuthCode(AesContext*);
  void Xor(uint8_t* data, size_t length);
  void RefillKeyStream();

  static constexpr size_t kKeyStreamBlocks = 64;
  EVP_CIPHER_CTX* cipher_ = nullptr;
  EVP_MAC_CTX* mac_ = nullptr;
  uint64_t counter_ = 0;  // the low 8 bytes of the counter block; the high 8 stay 0
  uint8_t key_stream_[kKeyStreamBlocks * 16] = {};
  size_t key_stream_pos_ = sizeof(key_stream_);
};

// Derives the AES key, the HMAC key and the password verifier. 0, -100 for a password
// over 128 bytes, or 8 when the cipher cannot be set up.
[[nodiscard]] ErrorCode AesInit(AesContext* context, std::string_view password, const AesSalt& salt,
                  AesVerifier* verifier);
// In place; the HMAC runs over the ciphertext.
void AesEncrypt(AesContext* context, uint8_t* data, size_t length);
void AesDecrypt(AesContext* context, uint8_t* data, size_t length);
// The first 10 bytes of the HMAC over all ciphertext so far. Ends the context.
AesCode AesAuthCode(AesContext* context);

}  // namespace talvo
