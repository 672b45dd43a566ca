#include "platform/sqlite/open_shared_sqlite.h"

namespace talvo::platform {
namespace {

// Results of a first read in WAL mode that mean the host volume had no room for the
// shared-memory index (a write or a resize of the -shm file failed).
bool NoRoomForSharedIndex(int extended_rc) {
  switch (extended_rc) {
    case SQLITE_FULL:
    case SQLITE_IOERR_SHMOPEN:
    case SQLITE_IOERR_SHMSIZE:
    case SQLITE_IOERR_SHMMAP:
    case SQLITE_IOERR_WRITE:
    case SQLITE_IOERR_TRUNCATE: return true;
    default: return false;
  }
}

// Opens the file and runs `pragmas` as its first statements; on failure *rc is the
// extended result code and no connection is left open.
sqlite3* OpenWithPragmas(const std::string& path, const char* pragmas, int* rc) {
  sqlite3* db = nullptr;
  *rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr);
  if (*rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, kSqliteBusyTimeoutMs);
    *rc = sqlite3_exec(db, pragmas, nullptr, nullptr, nullptr);
    if (*rc != SQLITE_OK) *rc = sqlite3_extended_errcode(db);
  }
  if (*rc == SQLITE_OK) return db;
  sqlite3_close(db);
  return nullptr;
}

}  // namespace

int OpenSharedSqlite(const std::string& path, sqlite3** out) {
  int rc = SQLITE_OK;
  *out = OpenWithPragmas(path, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", &rc);
  if (*out == nullptr && NoRoomForSharedIndex(rc)) {
    // A host volume without a free byte cannot hold the shared-memory index of the log. In
    // exclusive locking mode the index lives in this connection's memory instead: reading
    // works, a write that finds no room fails with SQLITE_FULL, and the device's other
    // processes wait for the lock while this connection is open.
    *out = OpenWithPragmas(path, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;",
                           &rc);
  }
  return rc;
}

}  // namespace talvo::platform
