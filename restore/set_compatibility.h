#pragma once
// Whether a backup set fits the device it is about to be restored onto: the set records
// the system version and OEM text of the device that made it (project/set_comment.h).
// With an OEM text, the two texts must be equal and the major and minor versions too;
// an older set without one fits when its version is all zeros or its major and minor
// versions are the device's.
//
// Pure and thread-safe.

#include <cstdint>
#include <string>
#include <string_view>

#include "project/set_comment.h"

namespace talvo {

struct SystemIdentity {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  std::u16string oem;  // "Unknown" when the device cannot tell
};

inline constexpr std::u16string_view kIncompatibilityCaption = u"Possible incompatibility";

bool SetFitsDevice(const SetComment& set, const SystemIdentity& device);

// "This backup was made for\n %s, %s\nYour current device:\n %s, %s\n\nContinue?" with
// the set's version text and OEM text ("Unknown" when it has none) and the device's.
std::u16string IncompatibilityQuestion(const SetComment& set, const SystemIdentity& device);

}  // namespace talvo
