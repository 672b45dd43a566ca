/*
 * Wraps a SQLite connection, its statements and its transactions so that callers mostly deal in
 * the device's error codes. A Statement keeps a failed preparation to itself until Step or Run
 * reports it, which lets Bind calls be chained without checks. Statements and transactions use the
 * connection of the SqliteDb they were made with, so they must be destroyed before it.
 */
#include "platform/sqlite/sqlite_db.h"

namespace talvo::platform {
ErrorCode ErrorFromSqlite(int rc) {
  // The low byte is the primary code, so extended codes fall into the same cases:
  // SQLITE_IOERR_WRITE, 778 or 0x30A, becomes 10, SQLITE_IOERR.
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return err::kOk;
    case SQLITE_NOMEM:
    case SQLITE_TOOBIG: return err::kNotEnoughMemory;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return err::kBusy;
    case SQLITE_READONLY:
    case SQLITE_PERM: return err::kAccessDenied;
    case SQLITE_FULL: return err::kDiskFull;
    case SQLITE_IOERR: return err::kReadFault;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return err::kInvalidData;
    case SQLITE_CANTOPEN: return err::kPathNotFound;
    default: return err::kGenFailure;
  }
}

ErrorCode SqliteDb::Open(const std::string& path, const char* schema, std::unique_ptr<SqliteDb>* out) {
  std::unique_ptr<SqliteDb> db(new SqliteDb());
  if (const int rc = OpenSharedSqlite(path, &db->db_); rc != SQLITE_OK) return ErrorFromSqlite(rc);
  if (schema != nullptr) {
    // On failure the local db closes the connection and *out stays as it was.
    if (ErrorCode e = db->Exec(schema)) return e;
  }
  *out = std::move(db);
  return err::kOk;
}

ErrorCode SqliteDb::OpenContent(const std::string& path, bool create, const char* schema,
                                std::unique_ptr<SqliteDb>* out) {
  std::unique_ptr<SqliteDb> db(new SqliteDb());
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  const int rc = sqlite3_open_v2(path.c_str(), &db->db_, flags, nullptr);
  // Without SQLITE_OPEN_CREATE, a file that cannot be opened is reported as missing. SQLite may
  // hand back a handle even on failure, and the destructor closes it.
  if (rc != SQLITE_OK) return (rc & 0xFF) == SQLITE_CANTOPEN && !create ? err::kFileNotFound : ErrorFromSqlite(rc);
  sqlite3_busy_timeout(db->db_, kSqliteBusyTimeoutMs);
  if (ErrorCode e = db->Exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;")) return e;
  if (schema != nullptr) {
    if (ErrorCode e = db->Exec(schema)) return e;
  }
  *out = std::move(db);
  return err::kOk;
}

SqliteDb::~SqliteDb() {
  if (db_ != nullptr) sqlite3_close(db_);
}

ErrorCode SqliteDb::Exec(const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  sqlite3_free(message);
  return ErrorFromSqlite(rc);
}

Statement::Statement(SqliteDb& db, const char* sql) {
  // Only the first statement in `sql` is compiled. On failure stmt_ stays null, which the Bind
  // methods, Step and Reset check for; the column readers do not, so call those only after
  // SQLITE_ROW.
  prepare_rc_ = sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Bind(int index, int64_t value) {
  if (stmt_ != nullptr) sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  if (stmt_ != nullptr) {
    // An empty view may hold a null pointer, which SQLite would bind as NULL; "" keeps it an empty
    // text. SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer may go away
    // before Step.
    sqlite3_bind_text64(stmt_, index, text.empty() ? "" : text.data(), text.size(), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
  }
  return *this;
}

Statement& Statement::BindBlob(int index, const void* data, size_t size) {
  if (stmt_ != nullptr) sqlite3_bind_blob64(stmt_, index, size ? data : "", size, SQLITE_TRANSIENT);
  return *this;
}

int Statement::Step() { return stmt_ != nullptr ? sqlite3_step(stmt_) : SQLITE_MISUSE; }

ErrorCode Statement::Run() {
  // Step would only say SQLITE_MISUSE here; the stored code tells why the preparation failed.
  if (prepare_rc_ != SQLITE_OK) return ErrorFromSqlite(prepare_rc_);
  const int rc = Step();
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? err::kOk : ErrorFromSqlite(rc);
}

void Statement::Reset() {
  // The bound values survive a reset, so only those that change need binding again.
  if (stmt_ != nullptr) sqlite3_reset(stmt_);
}

int64_t Statement::Int(int column) { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Text(int column) {
  // The text is fetched before its length, because the conversion to UTF-8 can change the byte
  // count. NULL gives an empty string, so use IsNull to tell the two apart.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::vector<uint8_t> Statement::Blob(int column) {
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

bool Statement::IsNull(int column) { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Transaction::Transaction(SqliteDb& db) : db_(db) {
  // Callers must check error() before writing: after a failed BEGIN, each statement would commit
  // on its own.
  begin_error_ = db_.Exec("BEGIN IMMEDIATE");
  open_ = begin_error_ == err::kOk;
}

Transaction::~Transaction() {
  if (open_) (void)db_.Exec("ROLLBACK");  // an abandoned transaction leaves nothing behind
}

ErrorCode Transaction::Commit() {
  if (!open_) return begin_error_ ? begin_error_ : err::kGenFailure;
  // Cleared first, so the destructor does not roll back again and a second Commit fails.
  open_ = false;
  const ErrorCode e = db_.Exec("COMMIT");
  // A COMMIT that fails as busy leaves the transaction open, and the next BEGIN on this connection
  // would fail.
  if (e != err::kOk) (void)db_.Exec("ROLLBACK");
  return e;
}

}  // namespace talvo::platform
