#pragma once
// The object-store content of the sample device: system databases in the default volume
// and the mxip volumes, the PIM volume "\pim.vol" with contacts, appointments and tasks,
// and the mail store "\cemail.vol" with its folders, messages, attachments, services
// (with protected account secrets) and a POP account's databases, the message files in
// "\Windows\Messaging" named after their messages' identifiers, and the registry values
// that hold identifiers of notification records (the clock's alarm, world-clock cities).
//
// The records are fixed; their identifiers are the device's own, so they differ from
// one sample device to the next, and the names of the message files with them.
//
// Threading: call on a device that nothing else uses yet.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "platform/device.h"

namespace talvo::sample {

inline constexpr std::u16string_view kPimVolume = u"\\pim.vol";
inline constexpr std::u16string_view kMailVolume = u"\\cemail.vol";
inline constexpr std::u16string_view kNotifyVolume = u"\\mxip_notify.vol";
// The account password the mail service protects (property 0x8141).
inline constexpr std::string_view kMailPassword = "harbour-lights-42";

// The identifiers of the notification records that registry values refer to: the clock's
// alarm, then the two world-clock cities.
using NotificationIds = std::vector<uint32_t>;

// Creates the volumes, databases and message files. The first error of the store or the
// file system.
ErrorCode AddSampleDatabases(platform::Device& device, NotificationIds* notifications);
// Writes the registry values that hold the notification records' identifiers (after the
// rest of the registry).
ErrorCode AddNotificationReferences(platform::Device& device, const NotificationIds& notifications);

}  // namespace talvo::sample
