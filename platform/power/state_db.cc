/*
 * Stores named numbers and texts in one SQLite table, a row per name with a column for each kind,
 * and sets up the tables for events, handles, stopped services and sounds. LazyStateDb::Get opens
 * the database once and lends it out in a StateSession. The session carries the lock, so other
 * threads wait in Get until it ends.
 */
#include "platform/power/state_db.h"

namespace talvo::platform {
namespace {

// The seed must follow service_handle, because SQLite creates sqlite_sequence with the first
// AUTOINCREMENT table. Seeded with 4096, the first handle is 4097; a later run finds the row and
// leaves the count alone.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS state(name TEXT PRIMARY KEY, number INTEGER, text TEXT);"
    "CREATE TABLE IF NOT EXISTS power_event("
    "  id INTEGER PRIMARY KEY, tick INTEGER NOT NULL, message INTEGER NOT NULL, data INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS service_handle("
    "  handle INTEGER PRIMARY KEY AUTOINCREMENT, device_name TEXT NOT NULL UNIQUE COLLATE NOCASE);"
    "INSERT INTO sqlite_sequence(name, seq) SELECT 'service_handle', 4096"
    "  WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'service_handle');"
    "CREATE TABLE IF NOT EXISTS stopped_service(device_name TEXT PRIMARY KEY COLLATE NOCASE);"
    "CREATE TABLE IF NOT EXISTS played_sound("
    "  id INTEGER PRIMARY KEY, tick INTEGER NOT NULL, name TEXT NOT NULL, waited INTEGER NOT NULL);";

}  // namespace

ErrorCode StateDb::Open(const std::string& path, std::unique_ptr<StateDb>* out) {
  auto db = std::make_unique<StateDb>();
  if (ErrorCode e = SqliteDb::Open(path, kSchema, &db->db_)) return e;
  *out = std::move(db);
  return err::kOk;
}

ErrorCode StateDb::GetNumber(std::string_view name, int64_t fallback, int64_t* value) {
  // A name written only by SetText has a row with a NULL number; the filter makes it yield the
  // fallback, not 0.
  Statement s(*db_, "SELECT number FROM state WHERE name = ? AND number IS NOT NULL");
  s.Bind(1, name);
  const int rc = s.Step();
  if (rc == SQLITE_ROW) {
    *value = s.Int(0);
    return err::kOk;
  }
  if (rc != SQLITE_DONE) return ErrorFromSqlite(rc);
  *value = fallback;
  return err::kOk;
}

ErrorCode StateDb::SetNumber(std::string_view name, int64_t value) {
  // The upsert changes one column, so a text under the same name survives; INSERT OR REPLACE would
  // erase it.
  Statement s(*db_,
              "INSERT INTO state(name, number) VALUES(?, ?)"
              " ON CONFLICT(name) DO UPDATE SET number = excluded.number");
  return s.Bind(1, name).Bind(2, value).Run();
}

ErrorCode StateDb::GetText(std::string_view name, std::string_view fallback, std::string* value) {
  Statement s(*db_, "SELECT text FROM state WHERE name = ? AND text IS NOT NULL");
  s.Bind(1, name);
  const int rc = s.Step();
  if (rc == SQLITE_ROW) {
    *value = s.Text(0);
    return err::kOk;
  }
  if (rc != SQLITE_DONE) return ErrorFromSqlite(rc);
  value->assign(fallback);
  return err::kOk;
}

ErrorCode StateDb::SetText(std::string_view name, std::string_view value) {
  Statement s(*db_,
              "INSERT INTO state(name, text) VALUES(?, ?)"
              " ON CONFLICT(name) DO UPDATE SET text = excluded.text");
  return s.Bind(1, name).Bind(2, value).Run();
}

ErrorCode LazyStateDb::Get(StateSession* out) {
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  if (!opened_) {
    // Set before the attempt, so a failed open is not retried and error_ answers later calls.
    opened_ = true;
    error_ = StateDb::Open(path_, &db_);
  }
  if (error_ != err::kOk) return error_;
  // Moving the lock keeps the mutex held after return; the error path above releases it.
  out->lock_ = std::move(lock);
  out->db_ = db_.get();
  return err::kOk;
}

}  // namespace talvo::platform
