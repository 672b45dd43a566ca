#pragma once
// The device's sounds: the system sounds that programs play by their names
// ("SystemAsterisk", "SystemExclamation", "SystemHand", "SystemQuestion",
// "SystemDefault"). Every sound played is recorded in the device's state database, so that
// a user or a test sees afterwards what the device played and when; where the host has a
// desktop session and a sound player (the desktop's "canberra-gtk-play"), the sound is
// played there too, as the desktop's own sound of the same kind.
//
// Errors: 87 for an empty name; the state database's codes otherwise (a host player that
// is missing or fails is no error: the device played the sound).
// Threading: any thread and any process of the device.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"

namespace talvo::platform {

class Device;
class LazyStateDb;

struct PlayedSound {
  uint32_t tick = 0;  // the device's tick count when it was played
  std::u16string name;
  bool waited = false;  // the caller waited for its end
};

class SoundService {
 public:
  SoundService(Device& device, LazyStateDb& state) : device_(device), state_(state) {}

  // Plays the system sound `name`. Without `wait` it returns at once and the sound plays
  // on; with `wait` it returns when the sound has ended.
  [[nodiscard]] ErrorCode PlaySystemSound(std::u16string_view name, bool wait);
  // The sounds played on the device, oldest first.
  [[nodiscard]] ErrorCode Played(std::vector<PlayedSound>* out);

  // The desktop sound that stands for a system sound ("dialog-information" for
  // "SystemAsterisk", ...; "bell" for a name the desktop has no sound for).
  static std::string DesktopSoundName(std::u16string_view name);

 private:
  Device& device_;
  LazyStateDb& state_;
};

}  // namespace talvo::platform
