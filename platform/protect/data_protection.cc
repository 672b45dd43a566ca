/*
 * Both directions run through the two functions that take a key file: they load the key, run one
 * AES-256-GCM pass and wipe the key before looking at the outcome. The four shorter entry points
 * just work out the key path, from the current or a given device, and forward. Only protecting may
 * create the key; unprotecting without one fails. A mutex covers threads and an exclusive link
 * covers processes, so concurrent first uses end up with the same key. The caller's output vector
 * is assigned only after the whole operation succeeded.
 */
#include "platform/protect/data_protection.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/device.h"
#include "platform/host_error.h"

namespace talvo::platform {
namespace {

constexpr uint8_t kMagic[4] = {'T', 'D', 'P', '1'};
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// 4 + 12 + 16 = 32 bytes, which is also the size of a blob made from empty data.
constexpr size_t kOverhead = sizeof(kMagic) + kNonceSize + kTagSize;

// Serialises reading and creating the key file within the process; other processes are
// kept apart by the exclusive link in CreateKey.
std::mutex& KeyMutex() {
  static std::mutex m;
  return m;
}

// Accepts a file of exactly 32 bytes; a shorter or longer one is kInvalidData, so a damaged key is
// reported and not replaced by a new one.
ErrorCode ReadKey(const std::string& path, uint8_t key[kKeySize]) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrorFromErrno(errno);
  size_t total = 0;
  uint8_t extra = 0;
  ErrorCode rc = 0;
  // A read may deliver fewer bytes than asked for or be interrupted by a signal, so it goes on
  // until the key is full or the file ends.
  while (total < kKeySize) {
    const ssize_t n = ::read(fd, key + total, kKeySize - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      rc = ErrorFromErrno(errno);
      break;
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  // The one-byte read must hit the end of the file; a 33rd byte means this is not a key file.
  if (rc == 0 && (total != kKeySize || ::read(fd, &extra, 1) != 0)) rc = err::kInvalidData;
  ::close(fd);
  return rc;
}

// Writes a new key to a private temporary file and links it into place, so a reader
// never sees half a key and two creators agree on the one that got there first.
ErrorCode CreateKey(const std::string& path) {
  uint8_t key[kKeySize];
  if (RAND_bytes(key, sizeof(key)) != 1) return err::kGenFailure;
  // The process id keeps the temporary files of different processes apart; threads of one process
  // are kept apart by the mutex LoadOrCreateKey holds.
  const std::string temp = path + ".new." + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return ErrorFromErrno(errno);
  ::fchmod(fd, 0600);
  ErrorCode rc = 0;
  size_t total = 0;
  while (total < sizeof(key)) {
    const ssize_t n = ::write(fd, key + total, sizeof(key) - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      rc = ErrorFromErrno(errno);
      break;
    }
    total += static_cast<size_t>(n);
  }
  // The bytes must be on disk before the link gives them their final name, or a crash could leave
  // a key file without its contents.
  if (rc == 0 && ::fsync(fd) != 0) rc = ErrorFromErrno(errno);
  ::close(fd);
  OPENSSL_cleanse(key, sizeof(key));
  // link() refuses to replace an existing file, unlike rename(). EEXIST therefore counts as
  // success: the other creator's key stays, and blobs already sealed with it still open.
  if (rc == 0 && ::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
    rc = ErrorFromErrno(errno);
  }
  ::unlink(temp.c_str());
  return rc;
}

// The lock spans reading, creating and reading again, so two threads cannot both find the key
// missing and use the same temporary name.
ErrorCode LoadOrCreateKey(const std::string& path, bool create, uint8_t key[kKeySize]) {
  std::lock_guard<std::mutex> lock(KeyMutex());
  ErrorCode rc = ReadKey(path, key);
  if (rc == err::kFileNotFound && create) {
    rc = CreateKey(path);
    // The key is read back from the file because another process may have linked its own first.
    if (rc == 0) rc = ReadKey(path, key);
  }
  return rc;
}

// An empty path stands for "no current device", which the callers turn into kInvalidFunction.
std::string CurrentKeyPath() {
  Device* device = CurrentDevice();
  return device == nullptr ? std::string() : device->StatePath(kDataProtectionKeyFile);
}

struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

bool LooksProtected(const void* blob, size_t size) {
  return size >= kOverhead && std::memcmp(blob, kMagic, sizeof(kMagic)) == 0;
}

ErrorCode ProtectDataWithKeyFile(const std::string& key_path, const void* data, size_t size,
                                 std::vector<uint8_t>* blob, const void* entropy, size_t entropy_size) {
  // The EVP calls take int lengths, so the whole blob, overhead included, must stay within
  // 0x7FFFFFFF bytes.
  if (size > 0x7FFFFFFF - kOverhead || entropy_size > 0x7FFFFFFF) return err::kInvalidParameter;
  uint8_t key[kKeySize];
  ErrorCode rc = LoadOrCreateKey(key_path, true, key);
  if (rc != 0) return rc;
  // For 5 bytes of data the nonce starts at 4, the ciphertext at 16 and the tag at 21, 37 bytes in
  // all.
  std::vector<uint8_t> out(kOverhead + size);
  std::memcpy(out.data(), kMagic, sizeof(kMagic));
  uint8_t* nonce = out.data() + sizeof(kMagic);
  uint8_t* cipher = nonce + kNonceSize;
  uint8_t* tag = cipher + size;
  CipherContext c;
  int len = 0;
  // The chain stops at the first failure. Each blob gets a fresh random nonce, since GCM must not
  // reuse one under the same key. A null output marks authenticated but unencrypted input: the
  // magic, then the entropy, both before the data. The tag exists only after the final call.
  const bool ok =
      c.ctx != nullptr && RAND_bytes(nonce, kNonceSize) == 1 &&
      EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
      EVP_EncryptUpdate(c.ctx, nullptr, &len, kMagic, sizeof(kMagic)) == 1 &&
      (entropy_size == 0 || EVP_EncryptUpdate(c.ctx, nullptr, &len, static_cast<const uint8_t*>(entropy),
                                              static_cast<int>(entropy_size)) == 1) &&
      (size == 0 || EVP_EncryptUpdate(c.ctx, cipher, &len, static_cast<const uint8_t*>(data),
                                      static_cast<int>(size)) == 1) &&
      EVP_EncryptFinal_ex(c.ctx, cipher + size, &len) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
  OPENSSL_cleanse(key, sizeof(key));
  if (!ok) return err::kGenFailure;
  *blob = std::move(out);
  return err::kOk;
}

ErrorCode UnprotectDataWithKeyFile(const std::string& key_path, const void* blob, size_t size,
                                   std::vector<uint8_t>* data, const void* entropy, size_t entropy_size) {
  // This also guarantees size >= 32, so the subtraction of kOverhead below cannot wrap.
  if (!LooksProtected(blob, size)) return err::kInvalidData;
  if (entropy_size > 0x7FFFFFFF) return err::kInvalidParameter;
  uint8_t key[kKeySize];
  // No key means nothing was ever protected on this device.
  ErrorCode rc = LoadOrCreateKey(key_path, false, key);
  if (rc == err::kFileNotFound) return err::kInvalidData;
  if (rc != 0) return rc;
  const uint8_t* bytes = static_cast<const uint8_t*>(blob);
  const uint8_t* nonce = bytes + sizeof(kMagic);
  const uint8_t* cipher = nonce + kNonceSize;
  const size_t cipher_size = size - kOverhead;
  uint8_t tag[kTagSize];
  std::memcpy(tag, cipher + cipher_size, kTagSize);
  std::vector<uint8_t> plain(cipher_size);
  CipherContext c;
  int len = 0;
  // Magic and entropy must be fed in the same order as when sealing. The tag is set before the
  // final call, which compares it; a wrong key, other entropy or a changed byte fails there.
  const bool ok =
      c.ctx != nullptr &&
      EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
      EVP_DecryptUpdate(c.ctx, nullptr, &len, kMagic, sizeof(kMagic)) == 1 &&
      (entropy_size == 0 || EVP_DecryptUpdate(c.ctx, nullptr, &len, static_cast<const uint8_t*>(entropy),
                                              static_cast<int>(entropy_size)) == 1) &&
      (cipher_size == 0 || EVP_DecryptUpdate(c.ctx, plain.data(), &len, cipher,
                                             static_cast<int>(cipher_size)) == 1) &&
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
      EVP_DecryptFinal_ex(c.ctx, plain.data() + cipher_size, &len) == 1;
  OPENSSL_cleanse(key, sizeof(key));
  if (!ok) {
    // These bytes were decrypted before the tag was checked, so they are wiped and never handed
    // out.
    OPENSSL_cleanse(plain.data(), plain.size());
    return err::kInvalidData;
  }
  *data = std::move(plain);
  return err::kOk;
}

// Uses no entropy, so the blob opens through UnprotectData, or through the other functions when
// they get none.
ErrorCode ProtectData(const void* data, size_t size, std::vector<uint8_t>* blob) {
  const std::string path = CurrentKeyPath();
  if (path.empty()) return err::kInvalidFunction;
  return ProtectDataWithKeyFile(path, data, size, blob);
}

ErrorCode UnprotectData(const void* blob, size_t size, std::vector<uint8_t>* data) {
  const std::string path = CurrentKeyPath();
  if (path.empty()) return err::kInvalidFunction;
  return UnprotectDataWithKeyFile(path, blob, size, data);
}

ErrorCode ProtectDeviceData(Device& device, const void* data, size_t size, const void* entropy,
                            size_t entropy_size, std::vector<uint8_t>* blob) {
  return ProtectDataWithKeyFile(device.StatePath(kDataProtectionKeyFile), data, size, blob, entropy, entropy_size);
}

ErrorCode UnprotectDeviceData(Device& device, const void* blob, size_t size, const void* entropy,
                              size_t entropy_size, std::vector<uint8_t>* data) {
  return UnprotectDataWithKeyFile(device.StatePath(kDataProtectionKeyFile), blob, size, data, entropy,
                                  entropy_size);
}

}  // namespace talvo::platform
