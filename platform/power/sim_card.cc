/*
 * Models a SIM card as values in the state database, including whether it is present, its lock
 * settings and a salted digest of its PIN. SetPin stores the salt and digest, UnlockPhone
 * recomputes the digest from the offered PIN and marks the card ready on a match, and OnRestart
 * sets the locked state anew from the lock setting. The status queries take a snapshot through
 * Read and report a missing card before looking at anything else.
 */
#include "platform/power/sim_card.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "base/text.h"
#include "platform/power/state_db.h"

namespace talvo::platform {
namespace {

// Each byte becomes two lowercase digits, high half first, so 0x0A gives "0a" and a 16-byte salt
// gives 32 characters.
std::string HexOf(const unsigned char* bytes, size_t size) {
  static const char k[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += k[bytes[i] >> 4];
    out += k[bytes[i] & 15];
  }
  return out;
}

// The hash covers the salt's hex text, not its raw bytes, followed by the PIN in UTF-8. SetPin and
// UnlockPhone both go through here; changing the format would make digests already stored stop
// matching.
std::string PinDigest(std::string_view salt, std::u16string_view pin) {
  const std::string text = std::string(salt) + ToUtf8(pin);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) return "";
  return HexOf(digest, size);
}

}  // namespace

ErrorCode SimCard::Read(SimSettings* settings) {
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  // A database without these entries describes a card that is present, ready and has its lock off.
  // Settings is filled in only after the last read succeeds.
  int64_t present = 1, queryable = 1, enabled = 0, locked = kSimStateReady, attempts = 0;
  if (ErrorCode e = db->GetNumber("sim.present", 1, &present)) return e;
  if (ErrorCode e = db->GetNumber("sim.lock_queryable", 1, &queryable)) return e;
  if (ErrorCode e = db->GetNumber("sim.lock_enabled", 0, &enabled)) return e;
  if (ErrorCode e = db->GetNumber("sim.locked_state", kSimStateReady, &locked)) return e;
  if (ErrorCode e = db->GetNumber("sim.unlock_attempts", 0, &attempts)) return e;
  settings->present = present != 0;
  settings->lock_queryable = queryable != 0;
  settings->lock_enabled = enabled != 0;
  settings->locked_state = static_cast<uint32_t>(locked);
  settings->unlock_attempts = static_cast<uint32_t>(attempts);
  return err::kOk;
}

ErrorCode SimCard::Write(const SimSettings& settings) {
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  Transaction t(db->db());
  if (t.error()) return t.error();
  if (ErrorCode e = db->SetNumber("sim.present", settings.present)) return e;
  if (ErrorCode e = db->SetNumber("sim.lock_queryable", settings.lock_queryable)) return e;
  if (ErrorCode e = db->SetNumber("sim.lock_enabled", settings.lock_enabled)) return e;
  if (ErrorCode e = db->SetNumber("sim.locked_state", settings.locked_state)) return e;
  return t.Commit();
}

ErrorCode SimCard::SetPin(std::u16string_view pin) {
  if (pin.size() < 4 || pin.size() > 8) return err::kInvalidParameter;
  // Only the ASCII digits 0 to 9 pass, so each character counted in the length check is one digit;
  // digits of other scripts are refused.
  for (char16_t c : pin) {
    if (c < u'0' || c > u'9') return err::kInvalidParameter;
  }
  unsigned char salt_bytes[16];
  // Each call draws a new salt, so setting the same PIN twice stores different digests.
  if (RAND_bytes(salt_bytes, sizeof salt_bytes) != 1) return err::kGenFailure;
  const std::string salt = HexOf(salt_bytes, sizeof salt_bytes);
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  // Salt and digest must change together: a new salt beside the old digest would make the right
  // PIN fail.
  Transaction t(db->db());
  if (t.error()) return t.error();
  if (ErrorCode e = db->SetText("sim.pin_salt", salt)) return e;
  if (ErrorCode e = db->SetText("sim.pin_digest", PinDigest(salt, pin))) return e;
  return t.Commit();
}

// No handle is kept; opening amounts to checking that a card is present.
ErrorCode SimCard::Open() {
  SimSettings settings;
  if (ErrorCode e = Read(&settings)) return e;
  return settings.present ? err::kOk : err::kNotReady;
}

ErrorCode SimCard::GetLockingStatus(uint32_t facility, bool* enabled) {
  SimSettings settings;
  if (ErrorCode e = Read(&settings)) return e;
  if (!settings.present) return err::kNotReady;
  // A facility other than the PIN lock gets the same error as a card that does not report its
  // lock, and enabled stays untouched.
  if (!settings.lock_queryable || facility != kSimFacilityPin) return err::kNotSupported;
  *enabled = settings.lock_enabled;
  return err::kOk;
}

ErrorCode SimCard::GetPhoneLockedState(uint32_t* state) {
  SimSettings settings;
  if (ErrorCode e = Read(&settings)) return e;
  if (!settings.present) return err::kNotReady;
  *state = settings.locked_state;
  return err::kOk;
}

ErrorCode SimCard::UnlockPhone(std::u16string_view pin) {
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  Transaction t(db->db());
  if (t.error()) return t.error();
  int64_t present = 1, attempts = 0;
  if (ErrorCode e = db->GetNumber("sim.present", 1, &present)) return e;
  if (!present) return err::kNotReady;
  if (ErrorCode e = db->GetNumber("sim.unlock_attempts", 0, &attempts)) return e;
  // The attempt is counted before the PIN is compared, and a wrong PIN still reaches the commit
  // below, so it counts too. A missing card returned earlier and adds nothing.
  if (ErrorCode e = db->SetNumber("sim.unlock_attempts", attempts + 1)) return e;
  std::string salt, digest;
  if (ErrorCode e = db->GetText("sim.pin_salt", "", &salt)) return e;
  if (ErrorCode e = db->GetText("sim.pin_digest", "", &digest)) return e;
  // An empty stored digest matches no PIN. A wrong PIN leaves the locked state as it was, so it
  // does not lock a card that is already ready.
  const bool right = !digest.empty() && PinDigest(salt, pin) == digest;
  if (right) {
    if (ErrorCode e = db->SetNumber("sim.locked_state", kSimStateReady)) return e;
  }
  if (ErrorCode e = t.Commit()) return e;
  return right ? err::kOk : err::kWrongPassword;
}

ErrorCode SimCard::OnRestart() {
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  Transaction t(db->db());
  if (t.error()) return t.error();
  int64_t enabled = 0;
  if (ErrorCode e = db->GetNumber("sim.lock_enabled", 0, &enabled)) return e;
  // With the lock on the state becomes 2, whether or not the card had been unlocked before; with
  // it off the state becomes 1.
  if (ErrorCode e = db->SetNumber("sim.locked_state", enabled ? kSimStatePin : kSimStateReady)) return e;
  if (ErrorCode e = db->SetNumber("sim.unlock_attempts", 0)) return e;
  return t.Commit();
}

}  // namespace talvo::platform
