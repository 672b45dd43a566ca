#pragma once
// The device's configuration: "device.conf" in the device root, a human-readable INI file
// that people and scripts may edit. Sections are "[name]" or "[name \"argument\"]"
// (cards are [card "Storage Card"]); keys are "key = value"; '#' starts a comment line.
// Unknown sections and keys are kept as they are when the file is written back.
//
// Not thread-safe: the Device guards its copy.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error_code.h"

namespace talvo::platform {

struct ConfigSection {
  std::string name;      // "device", "card", ...
  std::string argument;  // the quoted part, "" when absent
  std::vector<std::pair<std::string, std::string>> entries;

  const std::string* Find(const std::string& key) const;
  void Set(const std::string& key, const std::string& value);
  bool Remove(const std::string& key);
};

class DeviceConfig {
 public:
  // Parses the text; a malformed line gives 13 (invalid data) and *error_line its number.
  [[nodiscard]] static ErrorCode Parse(const std::string& text, DeviceConfig* out, int* error_line = nullptr);
  std::string Serialize() const;
  // The same with `header` as the first comment line. A header the text carries already
  // (read back from an earlier save) is not repeated, so saving keeps one.
  std::string Serialize(const std::string& header) const;

  ConfigSection* Section(const std::string& name, const std::string& argument = "");
  const ConfigSection* Section(const std::string& name, const std::string& argument = "") const;
  ConfigSection& GetOrAddSection(const std::string& name, const std::string& argument = "");
  bool RemoveSection(const std::string& name, const std::string& argument);
  std::vector<const ConfigSection*> Sections(const std::string& name) const;

  // Typed reads of [section] key with a default.
  std::string GetString(const std::string& section, const std::string& key,
                        const std::string& fallback = "") const;
  int64_t GetInt(const std::string& section, const std::string& key, int64_t fallback) const;
  bool GetBool(const std::string& section, const std::string& key, bool fallback) const;
  void SetString(const std::string& section, const std::string& key, const std::string& value);
  void SetInt(const std::string& section, const std::string& key, int64_t value);
  void SetBool(const std::string& section, const std::string& key, bool value);

 private:
  std::vector<ConfigSection> sections_;
  std::vector<std::string> header_comment_;
};

// Value helpers shared by the typed reads: integers in decimal or 0x hex, booleans as
// yes/no, true/false, on/off, 1/0.
std::optional<int64_t> ParseConfigInt(const std::string& text);
std::optional<bool> ParseConfigBool(const std::string& text);

}  // namespace talvo::platform
