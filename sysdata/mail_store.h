#pragma once
// Emptying the message store before messages are restored, and finishing a restore's
// databases: the references between records rewritten to the new identifiers, the
// registry values that hold them, the volumes and the registry made durable.
//
// Threading: the operation's worker thread (emptying also runs on the window thread
// before the worker starts).

#include "base/error_code.h"
#include "core/operation_progress.h"
#include "sysdata/oid_map.h"

namespace talvo {

namespace platform {
class Device;
}

// Deletes the mail store's databases (at most 50) and the files of the messaging
// attachment and property folders (not their subfolders). A device without the mail
// store still has its folders emptied. Errors: a mount failure other than a missing
// volume, or a failed database search, returned before anything is deleted.
[[nodiscard]] ErrorCode ClearMailStore(platform::Device& device);

// After the items of a restore: every database of the mail store, the replication store
// and the notification volume that has a map gets its references rewritten, then the
// registry's OID values are remapped with the notification volume's map. Failures are
// only logged; the registry is flushed last and its result returned.
[[nodiscard]] ErrorCode FinalizeDatabaseRestore(platform::Device& device, const OidMapList& maps,
                                                OperationProgress* progress);

}  // namespace talvo
