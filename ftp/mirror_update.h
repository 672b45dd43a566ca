#pragma once
// The update of a backup set that is on both sides: only the archives whose files
// changed are deleted and copied (mirror_sync_plan.h), then "project.crc", then, for an
// upload, a new "manifest.info". The steps of MirrorTransferSet (mirror_transfer.h).
//
// Threading: the operation's worker thread.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "ftp/ftp_session.h"
#include "ftp/mirror_manifest.h"
#include "ftp/mirror_support.h"

namespace talvo {

// What the server holds of a set: the sizes of its files by their path below the set
// folder ("project.crc", "smll/10000000.zip") and its manifest.
struct RemoteSetState {
  std::map<std::u16string, uint32_t> files;
  std::vector<ManifestEntry> manifest;
};

// Lists the set folder on the server and its "smll", and reads the manifest. Without a
// manifest the state holds none, unless `manifest_needed`: then the manifest's transfer
// is tried all the same and its error returned. A manifest out of form is 0x200001F8.
ErrorCode ReadRemoteSet(FtpSession& session, std::u16string_view remote_folder, bool manifest_needed,
                        RemoteSetState* state);

// Sends what changed since `before` (read from the same folder) into `remote_folder`.
ErrorCode UploadSetChanges(FtpSession& session, std::u16string_view local_set, std::u16string_view remote_folder,
                           const RemoteSetState& before, MirrorProgress* progress);

// Reads the remote set and fetches what changed into the local set. Nothing is written
// when the remote set cannot be read, its manifest is out of form or names an archive
// the server does not hold (0x200001F8); then the local set is marked as being written
// (*marked) until the caller records the result.
ErrorCode DownloadSetChanges(FtpSession& session, std::u16string_view remote_folder, std::u16string_view local_set,
                             MirrorProgress* progress, bool* marked);

}  // namespace talvo
