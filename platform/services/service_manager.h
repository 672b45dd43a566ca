#pragma once
// The services of the device manager: every key under HKEY_LOCAL_MACHINE\Services with a
// three-letter "Prefix" (and a DWORD "Index", 0 when missing) is a service that runs from
// the device's start under its device name, the prefix, the index in decimal and ":"
// ("HTP0:"). A program gets a handle for a running service by its device name and may
// deregister it; it stays deregistered until the device restarts. Handles are numbers
// the device keeps: one per device name, the same for every process.
//
// Errors: 6 for a handle the device never gave out, 1062 for a service that is not
// running; the registry's and the state database's codes otherwise.
// Threading: any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"

namespace talvo::platform {

class Device;
class LazyStateDb;

inline constexpr const char16_t* kServicesKey = u"Services";
inline constexpr uint32_t kInvalidServiceHandle = 0xFFFFFFFFu;
inline constexpr ErrorCode kErrorServiceNotActive = 1062;

struct ServiceEntry {
  std::u16string key_name;     // the key under HKLM\Services
  std::u16string device_name;  // "HTP0:"; empty for a key without "Prefix"
  bool running = false;
};

class ServiceManager {
 public:
  ServiceManager(Device& device, LazyStateDb& state) : device_(device), state_(state) {}

  // The handle of the running service with `device_name` (compared without case), or 0
  // when there is none (the device's "no handle").
  uint32_t GetServiceHandle(std::u16string_view device_name);
  // Stops and unloads the service.
  [[nodiscard]] ErrorCode DeregisterService(uint32_t handle);
  // Every key under HKLM\Services, in the registry's order.
  [[nodiscard]] ErrorCode List(std::vector<ServiceEntry>* out);

  // The device restarted: every service runs again.
  [[nodiscard]] ErrorCode OnRestart();

 private:
  [[nodiscard]] ErrorCode IsStopped(std::u16string_view device_name, bool* stopped);
  Device& device_;
  LazyStateDb& state_;
};

// The device name of a service key's values: the three characters of `prefix`, `index`
// in decimal and ":"; empty when the prefix is not three characters.
std::u16string ServiceDeviceName(std::u16string_view prefix, uint32_t index);

}  // namespace talvo::platform
