#pragma once
// The device registry, kept in the SQLite database "registry.db" of the device root: the
// four roots, keys and values with case-insensitive names that keep the case they were
// written with, value types and data bytes exactly as written, enumeration by index in
// creation order, and flush as a durable commit. Two processes may use one registry at
// once (WAL mode and a busy time-out); every change is its own transaction.
//
// A RegKey is a plain value naming an open key; it holds no resource, so closing is a
// no-op. Operations on a key that was deleted meanwhile fail with 1018.
//
// Errors: 2 missing key or value, 5 writing through a key opened for reading, 87 bad
// arguments, 259 no more items, 1018 key deleted, 1009/30 when the database is damaged.
// Threading: all methods are thread-safe.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "platform/win_constants.h"

namespace talvo::platform {

struct RegKey {
  int64_t id = 0;  // 0 = none
  bool writable = false;
  RegRoot root = RegRoot::kLocalMachine;

  static RegKey Root(RegRoot root);
  bool valid() const { return id != 0; }
};

struct RegKeyInfo {
  uint32_t subkeys = 0;
  uint32_t max_subkey_length = 0;  // characters
  uint32_t values = 0;
  uint32_t max_value_name_length = 0;  // characters
  uint32_t max_value_data_size = 0;    // bytes
};

struct RegValue {
  std::u16string name;
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;
};

class Registry {
 public:
  // Opens (creating when missing) the registry database at `db_path`.
  [[nodiscard]] static ErrorCode Open(const std::string& db_path, std::unique_ptr<Registry>* out);
  ~Registry();

  // Opens an existing key below `parent` (a root or an open key). An empty `subkey` gives
  // `parent` itself. Components are separated by backslashes.
  [[nodiscard]] ErrorCode OpenKey(const RegKey& parent, std::u16string_view subkey, bool writable,
                    RegKey* key);
  // Opens a key, creating it and every missing key on its path.
  [[nodiscard]] ErrorCode CreateKey(const RegKey& parent, std::u16string_view subkey, RegKey* key,
                      bool* created = nullptr);
  [[nodiscard]] ErrorCode QueryInfo(const RegKey& key, RegKeyInfo* info);
  // The name of subkey `index` (0-based, creation order); 259 past the end.
  [[nodiscard]] ErrorCode EnumKey(const RegKey& key, uint32_t index, std::u16string* name);
  // Value `index` (0-based, creation order); 259 past the end.
  [[nodiscard]] ErrorCode EnumValue(const RegKey& key, uint32_t index, RegValue* value);
  // An empty name is the key's default value.
  [[nodiscard]] ErrorCode QueryValue(const RegKey& key, std::u16string_view name, RegValue* value);
  [[nodiscard]] ErrorCode SetValue(const RegKey& key, std::u16string_view name, uint32_t type,
                     const void* data, size_t size);
  [[nodiscard]] ErrorCode DeleteValue(const RegKey& key, std::u16string_view name);
  // Deletes `subkey` of `key` with everything below it.
  [[nodiscard]] ErrorCode DeleteKey(const RegKey& key, std::u16string_view subkey);
  // Makes every change so far durable.
  [[nodiscard]] ErrorCode Flush(const RegKey& key);
  // A number that changes whenever any process changes the registry (for watches).
  uint64_t ChangeCounter();

  // Convenience for callers with paths: `path` below `root`.
  [[nodiscard]] ErrorCode GetValue(RegRoot root, std::u16string_view path, std::u16string_view name,
                     RegValue* value);
  [[nodiscard]] ErrorCode PutValue(RegRoot root, std::u16string_view path, std::u16string_view name,
                     uint32_t type, const void* data, size_t size);

 private:
  struct Impl;
  explicit Registry(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Value data helpers: REG_SZ data is UTF-16LE with a terminator, REG_DWORD 4 bytes LE.
std::vector<uint8_t> RegStringData(std::u16string_view text);
std::vector<uint8_t> RegMultiStringData(const std::vector<std::u16string>& texts);
std::vector<uint8_t> RegDwordData(uint32_t value);
// Text of REG_SZ/REG_EXPAND_SZ data up to the first terminator (odd trailing byte dropped).
std::u16string RegDataToString(const std::vector<uint8_t>& data);

}  // namespace talvo::platform
