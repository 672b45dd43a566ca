/*
 * Overwrites a string's characters in place before emptying it, since clear() alone can leave them
 * in the buffer.
 */
#include "archive/secret_wipe.h"

#include <openssl/crypto.h>

namespace talvo {

void WipeSecret(std::string* secret) {
  if (!secret->empty()) OPENSSL_cleanse(secret->data(), secret->size());
  secret->clear();
}

void WipeSecret(std::u16string* secret) {
  if (!secret->empty()) OPENSSL_cleanse(secret->data(), secret->size() * sizeof(char16_t));
  secret->clear();
}

}  // namespace talvo
