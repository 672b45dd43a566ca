// Device configuration text, as people and scripts edit it: parsing never crashes, and
// what parses serialises to a text that parses to the same configuration.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/config/device_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  talvo::platform::DeviceConfig config;
  int line = 0;
  if (talvo::platform::DeviceConfig::Parse(text, &config, &line) != 0) return 0;
  const std::string once = config.Serialize();
  talvo::platform::DeviceConfig again;
  if (talvo::platform::DeviceConfig::Parse(once, &again, &line) != 0) std::abort();
  if (again.Serialize() != once) std::abort();
  config.GetInt("device", "clock_offset_seconds", 0);
  config.GetBool("card", "inserted", true);
  return 0;
}
