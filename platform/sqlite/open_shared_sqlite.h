#pragma once
// Opening a SQLite file that several processes of the device share.

#include <sqlite3.h>

#include <string>

namespace talvo::platform {

// Several processes of a device write the same small databases; a writer waits this long
// for another's transaction before it reports the database busy.
inline constexpr int kSqliteBusyTimeoutMs = 15000;

// Opens (creating when missing) the database at `path` as the device's processes share it:
// write-ahead log, a busy time-out. On a host volume without room for the log's
// shared-memory index the connection keeps that index itself and holds the file locked
// until it closes; it still reads, and a write without room fails with SQLITE_FULL. Returns
// SQLite's result code; *out is the caller's to close, null on error.
[[nodiscard]] int OpenSharedSqlite(const std::string& path, sqlite3** out);

}  // namespace talvo::platform
