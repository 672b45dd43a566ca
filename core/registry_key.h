#pragma once
// The program's registry access class: one open key at a time below a base path of a
// root. Every operation records the platform's result as the last error and reports
// success as a truth value.
//
// Threading: one object per thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "platform/registry/registry.h"

namespace talvo {

class RegistryKey {
 public:
  // Trailing backslashes of `base_path` are cut; nothing is opened yet.
  explicit RegistryKey(std::u16string_view base_path,
                       platform::RegRoot root = platform::RegRoot::kLocalMachine);
  ~RegistryKey();

  // Closes any open key, then opens base path + "\" + subkey (just the base path for an
  // empty subkey): for reading, or created when missing for writing.
  bool open(std::u16string_view subkey, bool for_writing);
  // Only a value of exactly 4 bytes counts; otherwise *value stays.
  bool getDword(std::u16string_view name, uint32_t* value);
  bool setDword(std::u16string_view name, uint32_t value);
  // At most capacity - 1 characters; the result is always terminated (a std::u16string).
  bool getString(std::u16string_view name, std::u16string* text, size_t capacity);
  bool setString(std::u16string_view name, std::u16string_view text);
  // Reads at most *size bytes into `buffer`; *size becomes the number read.
  bool getBinary(std::u16string_view name, void* buffer, uint32_t* size);
  bool setBinary(std::u16string_view name, const void* data, uint32_t size);
  bool deleteValue(std::u16string_view name);
  bool flush();
  bool close();

  bool is_open() const { return key_.valid(); }
  uint32_t last_type() const { return last_type_; }
  ErrorCode last_error() const { return last_error_; }
  const std::u16string& base_path() const { return base_path_; }

 private:
  bool Record(ErrorCode code);

  platform::RegRoot root_;
  std::u16string base_path_;
  platform::RegKey key_;
  uint32_t last_type_ = 0;
  ErrorCode last_error_ = 0;
};

// The program's own registry key under HKEY_LOCAL_MACHINE.
inline constexpr std::u16string_view kProgramKeyPath = u"Software\\Talvo\\Backup";

}  // namespace talvo
