#pragma once
// A small SQLite connection for the device's state databases (the process table, the
// notification store, the power and SIM state): opened in WAL mode with a busy time-out
// so that the device's processes share one file, statements with bound values, and the
// translation of SQLite's result codes into the device's error codes.
//
// Threading: a connection serialises its own use (the library's full mutex); a Statement
// belongs to the thread that prepared it. Transactions are the caller's: Transaction
// takes the write lock at once (BEGIN IMMEDIATE), so a read-then-write cannot interleave
// with another process's.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "platform/sqlite/open_shared_sqlite.h"

namespace talvo::platform {

// The device's code for a SQLite result (0 for OK, DONE and ROW).
[[nodiscard]] ErrorCode ErrorFromSqlite(int rc);

class SqliteDb {
 public:
  // Opens (creating when missing) the database at `path` and runs `schema` (statements
  // that must be safe to run again, CREATE ... IF NOT EXISTS).
  [[nodiscard]] static ErrorCode Open(const std::string& path, const char* schema,
                                      std::unique_ptr<SqliteDb>* out);
  // The same for a database file that is itself device content (a database volume): with
  // `create` false a missing file is 2; the rollback journal is removed after every
  // transaction, so no companion file outlives a change.
  [[nodiscard]] static ErrorCode OpenContent(const std::string& path, bool create, const char* schema,
                                             std::unique_ptr<SqliteDb>* out);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  [[nodiscard]] ErrorCode Exec(const char* sql);
  sqlite3* handle() { return db_; }
  int64_t last_insert_id() { return sqlite3_last_insert_rowid(db_); }
  int changes() { return sqlite3_changes(db_); }

 private:
  SqliteDb() = default;
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement(SqliteDb& db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // The preparation's result; binding and stepping a failed statement fail too.
  [[nodiscard]] ErrorCode error() const { return ErrorFromSqlite(prepare_rc_); }
  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, std::string_view text);
  Statement& BindBlob(int index, const void* data, size_t size);
  // SQLITE_ROW, SQLITE_DONE or an error (SQLITE_MISUSE for a statement that failed to
  // prepare).
  int Step();
  // Steps a statement that returns no rows; 0 or the error.
  [[nodiscard]] ErrorCode Run();
  void Reset();

  int64_t Int(int column);
  std::string Text(int column);
  std::vector<uint8_t> Blob(int column);
  bool IsNull(int column);

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int prepare_rc_ = SQLITE_OK;
};

// BEGIN IMMEDIATE on construction; Commit or the destructor's ROLLBACK ends it.
class Transaction {
 public:
  explicit Transaction(SqliteDb& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  [[nodiscard]] ErrorCode error() const { return begin_error_; }
  [[nodiscard]] ErrorCode Commit();

 private:
  SqliteDb& db_;
  ErrorCode begin_error_ = 0;
  bool open_ = false;
};

}  // namespace talvo::platform
