/*
 * Rewrites record identifiers held in registry values through an OID map, and deletes fixed lists
 * of values below the current user's root. Rewriting reads a value, looks its old identifier up
 * and writes the value back only when the map knows a new one; a 0 from the map leaves the value
 * alone. The map must therefore be filled before the rewriting starts. A key or value that cannot
 * be opened or read is passed over, so the others still get their turn.
 */
#include "sysdata/restored_settings.h"

#include <string>

#include "base/byte_order.h"
#include "base/text.h"
#include "core/trace_log.h"
#include "platform/device.h"

namespace talvo {
namespace {

using platform::RegKey;
using platform::RegRoot;
using platform::RegValue;

// Replaces a 4-byte number value that the map knows.
void RemapNumberValue(platform::Registry& registry, const RegKey& key, std::u16string_view name, const OidMap& map) {
  RegValue value;
  // The size is checked before four bytes are read from the data. The type is not checked; it is
  // carried over to the write.
  if (registry.QueryValue(key, name, &value) != err::kOk || value.data.size() != 4) return;
  const uint32_t to = map.Find(GetLe32(value.data.data()));
  if (to == 0) return;
  uint8_t bytes[4];
  PutLe32(bytes, to);
  (void)registry.SetValue(key, name, value.type, bytes, 4);  // a value that cannot be written stays as it was
}

void DeleteValues(platform::Device& device, std::u16string_view path, std::initializer_list<std::u16string_view> names) {
  platform::Registry& registry = device.registry();
  RegKey key;
  if (registry.OpenKey(RegKey::Root(RegRoot::kCurrentUser), path, true, &key) != err::kOk) return;
  for (std::u16string_view name : names) (void)registry.DeleteValue(key, name);  // a missing value is no error
}

}  // namespace

ErrorCode RemapRegistryOids(platform::Device& device, const OidMap& map) {
  platform::Registry& registry = device.registry();
  const RegKey machine = RegKey::Root(RegRoot::kLocalMachine);
  // The alarm keys are numbered 0 to 3, and each failed step goes on to the next key.
  for (int i = 0; i < 4; ++i) {
    const std::u16string path = u"\\SOFTWARE\\Microsoft\\Clock\\" + ToU16(static_cast<uint64_t>(i));
    RegKey key;
    if (registry.OpenKey(machine, path, true, &key) != err::kOk) continue;
    RegValue value;
    // The identifier occupies bytes 16 to 19, so a value needs at least 20 bytes to hold one.
    if (registry.QueryValue(key, u"AlarmHandle", &value) != err::kOk || value.data.size() < 20) continue;
    const uint32_t to = map.Find(GetLe32(&value.data[16]));
    if (to == 0) continue;
    // The other bytes go back as they were read, and a longer value keeps its length.
    PutLe32(&value.data[16], to);
    const ErrorCode written =
        registry.SetValue(key, u"AlarmHandle", platform::kRegBinary, value.data.data(), value.data.size());
    TraceLog::log(0, u"\nHKLM\\%s: ErrUdateRegistry 0x%x", path, written);
  }
  RegKey cities;
  if (registry.OpenKey(machine, u"\\SOFTWARE\\MobiMate\\WorldMatePro\\Clocks\\City", true, &cities) == err::kOk) {
    // The names run from City1 to City5, counted from one, unlike the alarm keys.
    for (int i = 1; i <= 5; ++i) RemapNumberValue(registry, cities, u"City" + ToU16(static_cast<uint64_t>(i)), map);
  }
  RegKey currencies;
  if (registry.OpenKey(machine, u"\\SOFTWARE\\MobiMate\\WorldMatePro\\Currency", true, &currencies) == err::kOk) {
    RemapNumberValue(registry, currencies, u"Base_Curr", map);
    for (int i = 1; i <= 3; ++i) {
      RemapNumberValue(registry, currencies, u"Curr_" + ToU16(static_cast<uint64_t>(i)), map);
    }
  }
  return err::kOk;
}

void ClearCryptoUserKeys(platform::Device& device) {
  DeleteValues(device, u"Comm\\Security\\Crypto\\UserKeys\\SymbolSecurity", {u"EPvK", u"EPbK"});
  // The asterisks are passed on as part of the path; nothing here expands them.
  DeleteValues(device, u"Comm\\Security\\Crypto\\UserKeys\\*Default*", {u"EPvK", u"EPbK"});
}

void ClearTodayAppearance(platform::Device& device) {
  DeleteValues(device, u"Software\\Microsoft\\Today", {u"DPI", u"UseStartImage", u"WallFile", u"Wall", u"Watermark"});
}

}  // namespace talvo
