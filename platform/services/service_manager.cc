/*
 * Combines two sources: the registry says which services exist, and the state database says which
 * of them are stopped and what handle each has. List joins the two, and GetServiceHandle searches
 * its result. DeregisterService goes back from the handle to the device name and adds a stopped
 * row, which List then reads as not running. OnRestart empties the stopped rows but leaves the
 * handle rows alone.
 */
#include "platform/services/service_manager.h"

#include "base/text.h"
#include "platform/device.h"
#include "platform/power/state_db.h"

namespace talvo::platform {
namespace {

// Bytes 01 02 00 00 give 0x0201, 513. Data shorter than four bytes counts as 0, and the value's
// type is not checked. The cast keeps a high last byte from being shifted into the sign bit of an
// int.
uint32_t DwordOf(const RegValue& value) {
  if (value.data.size() < 4) return 0;
  return value.data[0] | value.data[1] << 8 | value.data[2] << 16 | static_cast<uint32_t>(value.data[3]) << 24;
}

// The device name of the service in `key`, empty for none.
std::u16string DeviceNameOf(Registry& registry, const RegKey& services, std::u16string_view name) {
  RegKey key;
  if (registry.OpenKey(services, name, false, &key) != err::kOk) return u"";
  RegValue prefix, index;
  if (registry.QueryValue(key, u"Prefix", &prefix) != err::kOk) return u"";
  if (prefix.type != kRegSz && prefix.type != kRegExpandSz) return u"";
  // A missing "Index" counts as 0, so the prefix "HTP" alone gives "HTP0:".
  const uint32_t number = registry.QueryValue(key, u"Index", &index) == err::kOk ? DwordOf(index) : 0;
  return ServiceDeviceName(RegDataToString(prefix.data), number);
}

}  // namespace

std::u16string ServiceDeviceName(std::u16string_view prefix, uint32_t index) {
  if (prefix.size() != 3) return u"";
  return std::u16string(prefix) + FromUtf8(std::to_string(index)) + u":";
}

ErrorCode ServiceManager::List(std::vector<ServiceEntry>* out) {
  out->clear();
  Registry& registry = device_.registry();
  RegKey services;
  // A registry without the Services key has no services, which is an empty list and not an error.
  if (ErrorCode e = registry.OpenKey(RegKey::Root(RegRoot::kLocalMachine), kServicesKey, false, &services)) {
    return e == err::kFileNotFound ? err::kOk : e;
  }
  for (uint32_t i = 0;; ++i) {
    std::u16string name;
    const ErrorCode e = registry.EnumKey(services, i, &name);
    if (e == err::kNoMoreItems) break;
    if (e != err::kOk) return e;
    ServiceEntry entry;
    entry.key_name = name;
    entry.device_name = DeviceNameOf(registry, services, name);
    // A key without a device name is still listed, with running left false, so GetServiceHandle
    // passes over it.
    if (!entry.device_name.empty()) {
      bool stopped = false;
      if (ErrorCode s = IsStopped(entry.device_name, &stopped)) return s;
      entry.running = !stopped;
    }
    out->push_back(std::move(entry));
  }
  return err::kOk;
}

ErrorCode ServiceManager::IsStopped(std::u16string_view device_name, bool* stopped) {
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  Statement s(db->db(), "SELECT 1 FROM stopped_service WHERE device_name = ?");
  s.Bind(1, ToUtf8(device_name));
  const int rc = s.Step();
  // Step returns SQLITE_MISUSE for a statement that failed to prepare, so that case is reported
  // here too and *stopped stays unwritten.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return ErrorFromSqlite(rc);
  *stopped = rc == SQLITE_ROW;
  return err::kOk;
}

uint32_t ServiceManager::GetServiceHandle(std::u16string_view device_name) {
  std::vector<ServiceEntry> services;
  if (List(&services) != err::kOk) return 0;
  for (const ServiceEntry& s : services) {
    if (!s.running || !EqualsNoCase(s.device_name, device_name)) continue;
    StateSession db;
    if (state_.Get(&db) != err::kOk) return 0;
    // The registry's spelling is stored, not the caller's, so "htp0:" and "HTP0:" lead to the same
    // row.
    const std::string name = ToUtf8(s.device_name);
    Statement add(db->db(), "INSERT OR IGNORE INTO service_handle(device_name) VALUES(?)");
    if (add.Bind(1, name).Run() != err::kOk) return 0;
    Statement get(db->db(), "SELECT handle FROM service_handle WHERE device_name = ?");
    get.Bind(1, name);
    return get.Step() == SQLITE_ROW ? static_cast<uint32_t>(get.Int(0)) : 0;
  }
  return 0;
}

ErrorCode ServiceManager::DeregisterService(uint32_t handle) {
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  std::string name;
  {
    Statement get(db->db(), "SELECT device_name FROM service_handle WHERE handle = ?");
    get.Bind(1, handle);
    const int rc = get.Step();
    if (rc == SQLITE_DONE) return err::kInvalidHandle;
    if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
    name = get.Text(0);
  }
  bool stopped = false;
  // IsStopped opens its own StateSession while this one is held, so sessions must be able to nest
  // on one thread.
  if (ErrorCode e = IsStopped(FromUtf8(name), &stopped)) return e;
  if (stopped) return kErrorServiceNotActive;
  Statement stop(db->db(), "INSERT OR IGNORE INTO stopped_service(device_name) VALUES(?)");
  return stop.Bind(1, name).Run();
}

ErrorCode ServiceManager::OnRestart() {
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  return db->db().Exec("DELETE FROM stopped_service");
}

}  // namespace talvo::platform
