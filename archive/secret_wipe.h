#pragma once
// Wiping a secret (a password, a key) from memory before its buffer is released, in a way
// the compiler does not optimise away. The string is left empty.
//
// Threading: any thread, on a string it owns.

#include <string>

namespace talvo {

void WipeSecret(std::string* secret);
void WipeSecret(std::u16string* secret);

// Wipes a local secret whichever way its scope is left.
class SecretWipedOnExit {
 public:
  explicit SecretWipedOnExit(std::u16string* secret) : secret_(secret) {}
  ~SecretWipedOnExit() { WipeSecret(secret_); }
  SecretWipedOnExit(const SecretWipedOnExit&) = delete;
  SecretWipedOnExit& operator=(const SecretWipedOnExit&) = delete;

 private:
  std::u16string* secret_;
};

}  // namespace talvo
