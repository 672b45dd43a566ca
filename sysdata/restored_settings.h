#pragma once
// The few system settings a restore treats specially: registry values that hold the
// OIDs of notification records (the clock's alarms, a world clock's cities and
// currencies), remapped once the databases are back; and values removed before the
// restore writes the backed-up ones (the crypto user keys before message databases, the
// Today screen's appearance before the current user's registry root).
//
// Nothing here fails a restore: missing keys and values are skipped, a failed write of a
// remapped alarm is logged. Threading: the operation's worker thread.

#include "base/error_code.h"
#include "sysdata/oid_map.h"

namespace talvo {

namespace platform {
class Device;
}

// Rewrites the OID-holding values with the notification volume's map. 0 or 8.
[[nodiscard]] ErrorCode RemapRegistryOids(platform::Device& device, const OidMap& notify_map);
void ClearCryptoUserKeys(platform::Device& device);
void ClearTodayAppearance(platform::Device& device);

}  // namespace talvo
