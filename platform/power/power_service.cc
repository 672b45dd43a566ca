/*
 * Holds the device's power state as named values in the shared state database and works out from
 * them whether the device is suspended. Methods take a StateSession first, and those that change
 * several values wrap them in one transaction, so an early error return skips the commit.
 * IsSuspended brings the parts together: state flags, suspend timeouts, power source and last idle
 * reset. The timeouts are a copy of registry values, refreshed by LoadTimeouts when ActiveTimeouts
 * finds the copy missing or outdated.
 */
#include "platform/power/power_service.h"

#include <algorithm>

#include "base/text.h"
#include "platform/device.h"
#include "platform/power/state_db.h"
#include "platform/sync/named_mutex.h"

namespace talvo::platform {
namespace {

// The suspend bit is tested first, so flags with both bits set give "suspend"; flags with neither
// bit, zero included, give "on".
std::u16string StateName(uint32_t flags) {
  if (flags & kPowerStateSuspend) return u"suspend";
  if (flags & kPowerStateIdle) return u"useridle";
  return u"on";
}

// A missing value, a type other than DWORD or fewer than four bytes counts as 0, which IsSuspended
// takes as no timeout. The bytes are little-endian: 2C 01 00 00 gives 300.
uint32_t TimeoutValue(Registry& registry, std::u16string_view name) {
  RegValue value;
  if (registry.GetValue(RegRoot::kLocalMachine, kPowerTimeoutsKey, name, &value) != err::kOk) return 0;
  if (value.type != kRegDword || value.data.size() < 4) return 0;
  return value.data[0] | value.data[1] << 8 | value.data[2] << 16 | static_cast<uint32_t>(value.data[3]) << 24;
}

}  // namespace

ErrorCode PowerService::GetPowerStatus(PowerStatus* status) {
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  int64_t available = 1, ac = kAcLineOnline, percent = 100;
  // Availability is checked before the other values are read, and status is filled in only after
  // all reads succeed, so a failing call leaves it unchanged.
  if (ErrorCode e = db->GetNumber("power.available", 1, &available)) return e;
  if (!available) return err::kNotSupported;
  if (ErrorCode e = db->GetNumber("power.ac_line", kAcLineOnline, &ac)) return e;
  if (ErrorCode e = db->GetNumber("power.battery_percent", 100, &percent)) return e;
  status->ac_line_status = static_cast<uint8_t>(ac);
  status->battery_life_percent = static_cast<uint8_t>(percent);
  return err::kOk;
}

ErrorCode PowerService::SetPowerStatus(const PowerStatus& status, bool available) {
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  // One transaction keeps another process from reading the new line status together with the old
  // percentage.
  Transaction t(db->db());
  if (t.error()) return t.error();
  if (ErrorCode e = db->SetNumber("power.available", available ? 1 : 0)) return e;
  if (ErrorCode e = db->SetNumber("power.ac_line", status.ac_line_status)) return e;
  if (ErrorCode e = db->SetNumber("power.battery_percent", status.battery_life_percent)) return e;
  return t.Commit();
}

ErrorCode PowerService::GetSystemPowerState(std::u16string* name, uint32_t* flags) {
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  int64_t f = kPowerStateOn;
  std::string text;
  if (ErrorCode e = db->GetNumber("power.state_flags", kPowerStateOn, &f)) return e;
  if (ErrorCode e = db->GetText("power.state_name", "on", &text)) return e;
  *flags = static_cast<uint32_t>(f);
  *name = FromUtf8(text);
  return err::kOk;
}

ErrorCode PowerService::SetSystemPowerState(std::u16string_view name, uint32_t flags) {
  // With neither a name nor flags there is no state to switch to.
  if (name.empty() && flags == 0) return err::kInvalidParameter;
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  Transaction t(db->db());
  if (t.error()) return t.error();
  if (ErrorCode e = db->SetNumber("power.state_flags", flags)) return e;
  // A name that was passed in is stored as it is; only an empty one is derived from the flags.
  // IsSuspended later decides by the flags, not by this text.
  if (ErrorCode e = db->SetText("power.state_name", ToUtf8(name.empty() ? StateName(flags) : std::u16string(name)))) {
    return e;
  }
  return t.Commit();
}

// Every notification is logged, but only a release that follows a stored press toggles the state.
// From on (0x00010000), press and release give suspend (0x00200000), and the next pair gives on
// again. The press is kept in the database, so the release may arrive through another process.
ErrorCode PowerService::PowerPolicyNotify(uint32_t message, uint32_t data) {
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  Transaction t(db->db());
  if (t.error()) return t.error();
  Statement add(db->db(), "INSERT INTO power_event(tick, message, data) VALUES(?, ?, ?)");
  if (ErrorCode e = add.Bind(1, device_.clock().TickCount()).Bind(2, message).Bind(3, data).Run()) return e;
  int64_t pressed = 0;
  if (ErrorCode e = db->GetNumber("power.button_down", 0, &pressed)) return e;
  if (message == kPowerButtonPressed) {
    if (ErrorCode e = db->SetNumber("power.button_down", 1)) return e;
  } else if (message == kPowerButtonReleased && pressed) {
    if (ErrorCode e = db->SetNumber("power.button_down", 0)) return e;
    int64_t flags = kPowerStateOn;
    if (ErrorCode e = db->GetNumber("power.state_flags", kPowerStateOn, &flags)) return e;
    // Only the suspend bit matters here, so an idle device is suspended by the button just as one
    // that is on.
    const uint32_t next = (flags & kPowerStateSuspend) ? kPowerStateOn : kPowerStateSuspend;
    if (ErrorCode e = db->SetNumber("power.state_flags", next)) return e;
    if (ErrorCode e = db->SetText("power.state_name", ToUtf8(StateName(next)))) return e;
  }
  return t.Commit();
}

ErrorCode PowerService::Events(std::vector<PowerEvent>* out) {
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  out->clear();
  // Sorting by id gives the order of arrival even where several events share a tick or the tick
  // count has wrapped.
  Statement s(db->db(), "SELECT tick, message, data FROM power_event ORDER BY id");
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    out->push_back(PowerEvent{static_cast<uint32_t>(s.Int(0)), static_cast<uint32_t>(s.Int(1)),
                              static_cast<uint32_t>(s.Int(2))});
  }
  // The loop ends both at the last row and on an error, so rc decides the result; after an error,
  // out may hold the rows read so far.
  return ErrorFromSqlite(rc);
}

ErrorCode PowerService::NoteIdleReset(uint32_t tick) {
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  return db->SetNumber("power.idle_reset", tick);
}

ErrorCode PowerService::LastIdleReset(uint32_t* tick) {
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  int64_t value = 0;
  if (ErrorCode e = db->GetNumber("power.idle_reset", 0, &value)) return e;
  *tick = static_cast<uint32_t>(value);
  return err::kOk;
}

ErrorCode PowerService::LoadTimeouts() {
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  Transaction t(db->db());
  if (t.error()) return t.error();
  int64_t loads = 0;
  if (ErrorCode e = db->GetNumber("timeouts.loads", 0, &loads)) return e;
  // The event's count is taken before the registry is read. If the event is set during the reads,
  // the stored count is already behind, and the next ActiveTimeouts loads again instead of missing
  // the change.
  const uint64_t seen = NamedEvent::SetCountOf(device_, kReloadTimeoutsEvent);
  if (ErrorCode e = db->SetNumber("timeouts.battery", TimeoutValue(device_.registry(), u"BattSuspendTimeout"))) {
    return e;
  }
  if (ErrorCode e = db->SetNumber("timeouts.mains", TimeoutValue(device_.registry(), u"ACSuspendTimeout"))) return e;
  if (ErrorCode e = db->SetNumber("timeouts.reload_seen", static_cast<int64_t>(seen))) return e;
  // A count above zero also tells ActiveTimeouts that the stored timeouts have been loaded.
  if (ErrorCode e = db->SetNumber("timeouts.loads", loads + 1)) return e;
  return t.Commit();
}

ErrorCode PowerService::ActiveTimeouts(SuspendTimeouts* out) {
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  int64_t loads = 0, seen = 0;
  if (ErrorCode e = db->GetNumber("timeouts.loads", 0, &loads)) return e;
  if (ErrorCode e = db->GetNumber("timeouts.reload_seen", 0, &seen)) return e;
  // The comparison is for inequality, so several sets of the event since the last load cause one
  // reload. LoadTimeouts opens a nested session, which the recursive mutex permits, and its own
  // transaction, so none may be open here.
  if (loads == 0 || NamedEvent::SetCountOf(device_, kReloadTimeoutsEvent) != static_cast<uint64_t>(seen)) {
    if (ErrorCode e = LoadTimeouts()) return e;
  }
  int64_t battery = 0, mains = 0;
  if (ErrorCode e = db->GetNumber("timeouts.battery", 0, &battery)) return e;
  if (ErrorCode e = db->GetNumber("timeouts.mains", 0, &mains)) return e;
  out->battery_seconds = static_cast<uint32_t>(battery);
  out->mains_seconds = static_cast<uint32_t>(mains);
  return err::kOk;
}

ErrorCode PowerService::TimeoutLoads(uint32_t* count) {
  SuspendTimeouts ignored;
  // Asking for the timeouts first lets a pending reload happen and be counted. After a restart the
  // count is 1 until the event is set.
  if (ErrorCode e = ActiveTimeouts(&ignored)) return e;
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  int64_t loads = 0;
  if (ErrorCode e = db->GetNumber("timeouts.loads", 0, &loads)) return e;
  *count = static_cast<uint32_t>(loads);
  return err::kOk;
}

ErrorCode PowerService::IsSuspended(bool* suspended) {
  std::u16string name;
  uint32_t flags = 0;
  if (ErrorCode e = GetSystemPowerState(&name, &flags)) return e;
  // The stored suspend flag settles the answer by itself; the idle time is examined only without
  // it.
  if (flags & kPowerStateSuspend) {
    *suspended = true;
    return err::kOk;
  }
  SuspendTimeouts timeouts;
  if (ErrorCode e = ActiveTimeouts(&timeouts)) return e;
  PowerStatus status;
  // A device whose power status cannot be read counts as being on mains. So does an unknown line
  // status, since 255 has its lowest bit set.
  const bool mains = GetPowerStatus(&status) != err::kOk || (status.ac_line_status & 1) != 0;
  const uint32_t timeout = mains ? timeouts.mains_seconds : timeouts.battery_seconds;
  uint32_t last = 0;
  if (ErrorCode e = LastIdleReset(&last)) return e;
  // The stored reset can lag behind the device's own copy, so the later of the two counts. A
  // timeout of 300 seconds is reached at 300000 idle ticks, not at 299999; the 64-bit product
  // below keeps large timeouts from overflowing.
  const uint32_t idle = device_.clock().TickCount() - std::max(last, device_.last_idle_reset());
  *suspended = timeout != 0 && idle >= timeout * 1000ull;
  return err::kOk;
}

ErrorCode PowerService::OnRestart() {
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  {
    // The inner scope ends this transaction before LoadTimeouts begins another on the same
    // connection.
    Transaction t(db->db());
    if (t.error()) return t.error();
    if (ErrorCode e = db->db().Exec("DELETE FROM power_event")) return e;
    if (ErrorCode e = db->SetNumber("power.state_flags", kPowerStateOn)) return e;
    if (ErrorCode e = db->SetText("power.state_name", "on")) return e;
    if (ErrorCode e = db->SetNumber("power.button_down", 0)) return e;
    // Idle time is counted from the restart, so inactivity before it cannot suspend the device at
    // once.
    if (ErrorCode e = db->SetNumber("power.idle_reset", device_.clock().TickCount())) return e;
    // LoadTimeouts raises this to 1. If it fails, the zero stays behind and the next
    // ActiveTimeouts tries the load again.
    if (ErrorCode e = db->SetNumber("timeouts.loads", 0)) return e;
    if (ErrorCode e = t.Commit()) return e;
  }
  return LoadTimeouts();
}

}  // namespace talvo::platform
