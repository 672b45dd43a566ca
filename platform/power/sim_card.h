#pragma once
// The device's SIM card as the cellular core's SIM service shows it: whether a card is
// there, whether its PIN lock (facility 8) is on and can be queried, its locked state
// (1 ready, 2 waiting for the PIN), and unlocking it with the PIN. A card whose PIN lock
// is on waits for its PIN again after every restart of the device.
//
// The PIN is kept as a salted SHA-256 digest, never as its text.
//
// Errors: 21 when no SIM card is there (opening fails), 50 when the card does not report
// its locking status, 1323 for a wrong PIN, 87 for a PIN that is not 4 to 8 digits when
// it is set; the state database's codes otherwise.
// Threading: any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_code.h"

namespace talvo::platform {

class LazyStateDb;

inline constexpr uint32_t kSimFacilityPin = 8;
inline constexpr uint32_t kSimStateReady = 1;
inline constexpr uint32_t kSimStatePin = 2;

// What talvo-device sets.
struct SimSettings {
  bool present = true;
  bool lock_queryable = true;  // the card reports its locking status
  bool lock_enabled = false;
  uint32_t locked_state = kSimStateReady;
  uint32_t unlock_attempts = 0;  // failed and successful, since the last restart
};

class SimCard {
 public:
  explicit SimCard(LazyStateDb& state) : state_(state) {}

  [[nodiscard]] ErrorCode Read(SimSettings* settings);
  // Writes everything but the attempts count (which Write leaves as it is).
  [[nodiscard]] ErrorCode Write(const SimSettings& settings);
  // Sets the card's PIN (4 to 8 digits).
  [[nodiscard]] ErrorCode SetPin(std::u16string_view pin);

  // The SIM service's calls, each of which opens the card first (21 without one).
  [[nodiscard]] ErrorCode Open();
  [[nodiscard]] ErrorCode GetLockingStatus(uint32_t facility, bool* enabled);
  [[nodiscard]] ErrorCode GetPhoneLockedState(uint32_t* state);
  // One attempt; the card is ready afterwards when the PIN was right.
  [[nodiscard]] ErrorCode UnlockPhone(std::u16string_view pin);

  // The device restarted: a card with its PIN lock on waits for the PIN.
  [[nodiscard]] ErrorCode OnRestart();

 private:
  LazyStateDb& state_;
};

}  // namespace talvo::platform
