/*
 * Compares the system version and OEM text recorded in a set with the device's, and words the
 * question for a mismatch.
 */
#include "restore/set_compatibility.h"

#include "base/format.h"

namespace talvo {

bool SetFitsDevice(const SetComment& set, const SystemIdentity& device) {
  const bool same_version = set.os_major == device.major && set.os_minor == device.minor;
  if (!set.oem_info.empty()) return set.oem_info == device.oem && same_version;
  // The build counts only in the all-zero test: a set of 5.1.100 fits a 5.1.200 device, while
  // 0.0.7 fits only a 0.0 device.
  return (set.os_major == 0 && set.os_minor == 0 && set.os_build == 0) || same_version;
}

std::u16string IncompatibilityQuestion(const SetComment& set, const SystemIdentity& device) {
  const std::u16string_view set_oem = set.oem_info.empty() ? std::u16string_view(u"Unknown") : set.oem_info;
  return Format(u"This backup was made for\n %s, %s\nYour current device:\n %s, %s\n\nContinue?",
                SystemVersionText(set.os_major, set.os_minor, set.os_build), set_oem,
                SystemVersionText(device.major, device.minor, device.build), device.oem);
}

}  // namespace talvo
