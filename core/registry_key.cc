/*
 * Turns each registry call into a bool result and keeps the platform's code for later reading.
 * open() puts a key into the one member handle, the value calls work on that handle, and close()
 * or the next open() drops it. Without a device or an open key, the value calls fail with
 * err::kInvalidHandle before the registry is reached. Each operation rewrites the stored error, so
 * a caller has to read it before making the next call.
 */
#include "core/registry_key.h"

#include <cstring>

#include "platform/device.h"
#include "platform/thread/last_error.h"

namespace talvo {
namespace {

// Looked up on each call and not cached, so an object follows whichever device is current; null
// when there is none.
platform::Registry* Reg() {
  platform::Device* d = platform::CurrentDevice();
  return d ? &d->registry() : nullptr;
}

}  // namespace

// The cut lets open() join the parts with exactly one backslash.
RegistryKey::RegistryKey(std::u16string_view base_path, platform::RegRoot root)
    : root_(root), base_path_(base_path) {
  while (!base_path_.empty() && base_path_.back() == u'\\') base_path_.pop_back();
}

RegistryKey::~RegistryKey() { close(); }

// Success clears last_error_ but leaves the thread's last error alone, so that one may still hold
// an older failure.
bool RegistryKey::Record(ErrorCode code) {
  last_error_ = code;
  if (code != 0) platform::SetLastError(code);
  return code == 0;
}

bool RegistryKey::open(std::u16string_view subkey, bool for_writing) {
  // Closing first means that a failed open leaves no key at all, not the previous one.
  close();
  platform::Registry* reg = Reg();
  if (!reg) return Record(err::kInvalidHandle);
  std::u16string path = base_path_;
  if (!subkey.empty()) {
    path += u'\\';
    path += subkey;
  }
  const platform::RegKey root = platform::RegKey::Root(root_);
  platform::RegKey key;
  const ErrorCode e = for_writing ? reg->CreateKey(root, path, &key) : reg->OpenKey(root, path, false, &key);
  if (e == 0) key_ = key;
  return Record(e);
}

bool RegistryKey::getDword(std::u16string_view name, uint32_t* value) {
  platform::Registry* reg = Reg();
  if (!reg || !key_.valid()) return Record(err::kInvalidHandle);
  platform::RegValue v;
  if (!Record(reg->QueryValue(key_, name, &v))) return false;
  // Set before the size check, so last_type() also describes a value refused for its size. A
  // failed query keeps the earlier type.
  last_type_ = v.type;
  // The size decides, not the type: four bytes of binary data would pass, two bytes fail.
  if (v.data.size() != 4) return Record(err::kInvalidData);
  std::memcpy(value, v.data.data(), 4);  // the device is little-endian, as is the host
  return true;
}

bool RegistryKey::setDword(std::u16string_view name, uint32_t value) {
  platform::Registry* reg = Reg();
  if (!reg || !key_.valid()) return Record(err::kInvalidHandle);
  const auto data = platform::RegDwordData(value);
  return Record(reg->SetValue(key_, name, platform::kRegDword, data.data(), data.size()));
}

bool RegistryKey::getString(std::u16string_view name, std::u16string* text, size_t capacity) {
  platform::Registry* reg = Reg();
  if (!reg || !key_.valid()) return Record(err::kInvalidHandle);
  platform::RegValue v;
  if (!Record(reg->QueryValue(key_, name, &v))) return false;
  last_type_ = v.type;
  std::u16string s = platform::RegDataToString(v.data);
  // The capacity counts a terminator, so "English" with capacity 4 gives "Eng", and the cut still
  // returns true. Zero needs its own branch because capacity - 1 would wrap to a huge number and
  // cut nothing.
  if (capacity == 0) {
    s.clear();
  } else if (s.size() > capacity - 1) {
    s.resize(capacity - 1);
  }
  *text = std::move(s);
  return true;
}

bool RegistryKey::setString(std::u16string_view name, std::u16string_view text) {
  platform::Registry* reg = Reg();
  if (!reg || !key_.valid()) return Record(err::kInvalidHandle);
  const auto data = platform::RegStringData(text);
  return Record(reg->SetValue(key_, name, platform::kRegSz, data.data(), data.size()));
}

bool RegistryKey::getBinary(std::u16string_view name, void* buffer, uint32_t* size) {
  platform::Registry* reg = Reg();
  if (!reg || !key_.valid()) return Record(err::kInvalidHandle);
  platform::RegValue v;
  if (!Record(reg->QueryValue(key_, name, &v))) return false;
  last_type_ = v.type;
  // Nothing is copied in this case: with room for 2 bytes and 5 stored, the buffer stays as it was
  // and *size becomes 5.
  if (v.data.size() > *size) {
    // As the device does: the caller learns the size it would need.
    *size = static_cast<uint32_t>(v.data.size());
    return Record(err::kMoreData);
  }
  // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
  if (!v.data.empty()) std::memcpy(buffer, v.data.data(), v.data.size());
  *size = static_cast<uint32_t>(v.data.size());
  return true;
}

bool RegistryKey::setBinary(std::u16string_view name, const void* data, uint32_t size) {
  platform::Registry* reg = Reg();
  if (!reg || !key_.valid()) return Record(err::kInvalidHandle);
  return Record(reg->SetValue(key_, name, platform::kRegBinary, data, size));
}

bool RegistryKey::deleteValue(std::u16string_view name) {
  platform::Registry* reg = Reg();
  if (!reg || !key_.valid()) return Record(err::kInvalidHandle);
  return Record(reg->DeleteValue(key_, name));
}

bool RegistryKey::flush() {
  platform::Registry* reg = Reg();
  if (!reg || !key_.valid()) return Record(err::kInvalidHandle);
  return Record(reg->Flush(key_));
}

bool RegistryKey::close() {
  // Keys hold no resource on this platform; closing always succeeds.
  key_ = platform::RegKey{};
  // This clears the error of an earlier failure, so last_error() has to be read before closing.
  return Record(0);
}

}  // namespace talvo
