#pragma once
// The device's state database "state.db" in the device root: named numbers and texts
// (power, SIM, the system power state, the idle timer), the power-policy events the
// device received, the service handles it gave out and the services deregistered since
// its last restart. Shared by the device's processes (WAL mode, a busy time-out); every
// change is its own transaction. Internal to the platform: callers use the services.
//
// Threading: any thread (the connection serialises its use).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "platform/sqlite/sqlite_db.h"

namespace talvo::platform {

class StateDb {
 public:
  [[nodiscard]] static ErrorCode Open(const std::string& path, std::unique_ptr<StateDb>* out);

  // The stored number, or `fallback` when it was never set.
  [[nodiscard]] ErrorCode GetNumber(std::string_view name, int64_t fallback, int64_t* value);
  [[nodiscard]] ErrorCode SetNumber(std::string_view name, int64_t value);
  [[nodiscard]] ErrorCode GetText(std::string_view name, std::string_view fallback, std::string* value);
  [[nodiscard]] ErrorCode SetText(std::string_view name, std::string_view value);

  SqliteDb& db() { return *db_; }

 private:
  std::unique_ptr<SqliteDb> db_;
};

// The database in use by one thread: the connection is shared by the device's services,
// so a thread holds it, transactions included, until the session ends; the same thread
// may open nested sessions.
class StateSession {
 public:
  StateSession() = default;
  StateDb* operator->() const { return db_; }
  StateDb& operator*() const { return *db_; }

 private:
  friend class LazyStateDb;
  std::unique_lock<std::recursive_mutex> lock_;
  StateDb* db_ = nullptr;
};

// The state database opened on first use, so that a program that never asks for the
// device's state never creates it. Threading: any thread, one session at a time.
class LazyStateDb {
 public:
  explicit LazyStateDb(std::string path) : path_(std::move(path)) {}
  // The open database for this thread's use, or the error of opening it (kept: the next
  // call fails alike).
  [[nodiscard]] ErrorCode Get(StateSession* out);

 private:
  std::string path_;
  std::recursive_mutex mutex_;
  std::unique_ptr<StateDb> db_;  // guarded by mutex_
  ErrorCode error_ = 0;          // guarded by mutex_
  bool opened_ = false;          // guarded by mutex_
};

}  // namespace talvo::platform
