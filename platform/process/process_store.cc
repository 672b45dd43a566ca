/*
 * Keeps the process, window and watch rows of one SQLite database and converts them to and from
 * records, with text stored as UTF-8 and handed out as UTF-16. Open comes first, because the other
 * methods use the connection it creates. A host process is identified by pid and start time
 * together, so most writes match on both and leave a later process with a reused pid alone.
 * Changes that touch both the process and the window table run in one transaction.
 */
#include "platform/process/process_store.h"

#include "base/text.h"

namespace talvo::platform {
namespace {

// Window handles start above the small numbers, as the device's do; the registry watches
// live here too because they post to windows.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS process("
    "  pid INTEGER PRIMARY KEY, start_time INTEGER NOT NULL, token TEXT NOT NULL,"
    "  image TEXT NOT NULL, command_line TEXT NOT NULL, parent INTEGER NOT NULL,"
    "  started_utc INTEGER NOT NULL, terminate_code INTEGER);"
    "CREATE TABLE IF NOT EXISTS window("
    "  hwnd INTEGER PRIMARY KEY AUTOINCREMENT, pid INTEGER NOT NULL, start_time INTEGER NOT NULL,"
    "  class TEXT NOT NULL, title TEXT NOT NULL, owner INTEGER NOT NULL);"
    "INSERT INTO sqlite_sequence(name, seq) SELECT 'window', 65536"
    "  WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'window');"
    "CREATE TABLE IF NOT EXISTS watch("
    "  id INTEGER PRIMARY KEY, hwnd INTEGER NOT NULL, root INTEGER NOT NULL, key TEXT NOT NULL,"
    "  value TEXT NOT NULL, condition INTEGER NOT NULL, mask INTEGER NOT NULL,"
    "  target INTEGER NOT NULL, message INTEGER NOT NULL, last INTEGER);";

// The column numbers follow the select list in kProcessColumns, so the two change together. A NULL
// terminate_code leaves the optional empty, which keeps "not terminated by the device" apart from
// "terminated with code 0".
ProcessRecord ReadProcess(Statement& s) {
  ProcessRecord r;
  r.host.pid = static_cast<pid_t>(s.Int(0));
  r.host.start_time = static_cast<uint64_t>(s.Int(1));
  r.token = s.Text(2);
  r.image = FromUtf8(s.Text(3));
  r.command_line = FromUtf8(s.Text(4));
  r.parent = static_cast<uint32_t>(s.Int(5));
  r.started_utc = s.Int(6);
  if (!s.IsNull(7)) r.terminate_code = static_cast<uint32_t>(s.Int(7));
  return r;
}

constexpr const char* kProcessColumns =
    "SELECT pid, start_time, token, image, command_line, parent, started_utc, terminate_code FROM process";

}  // namespace

// The schema can run on an existing file: tables are created if missing, and the sequence row is
// seeded only when absent. The first window handle is therefore 65537, and reopening does not
// reset the counter. On failure *out keeps its old value.
ErrorCode ProcessStore::Open(const std::string& path, std::unique_ptr<ProcessStore>* out) {
  auto store = std::make_unique<ProcessStore>();
  if (ErrorCode e = SqliteDb::Open(path, kSchema, &store->db_)) return e;
  *out = std::move(store);
  return err::kOk;
}

// Handles a new pid, the same process registered again, and a pid reused by a later process.
// Commit is reached only after both statements succeeded.
ErrorCode ProcessStore::PutProcess(const ProcessRecord& r) {
  Transaction t(*db_);
  if (t.error()) return t.error();
  // A record of an earlier process with the same pid goes, with its windows.
  Statement drop(*db_, "DELETE FROM window WHERE pid = ? AND start_time <> ?");
  if (ErrorCode e = drop.Bind(1, r.host.pid).Bind(2, static_cast<int64_t>(r.host.start_time)).Run()) return e;
  Statement s(*db_,
              "INSERT INTO process(pid, start_time, token, image, command_line, parent, started_utc,"
              " terminate_code) VALUES(?, ?, ?, ?, ?, ?, ?, NULL)"
              " ON CONFLICT(pid) DO UPDATE SET start_time = excluded.start_time, token = excluded.token,"
              " image = excluded.image, command_line = excluded.command_line, parent = excluded.parent,"
              " started_utc = excluded.started_utc, terminate_code = CASE WHEN"
              " process.start_time = excluded.start_time THEN process.terminate_code END");
  // With a stored row of pid 40, start time 100 and terminate code 3, putting (40, 100) again
  // keeps the 3. Putting (40, 250) is a different process, so the CASE has no match and yields
  // NULL.
  s.Bind(1, r.host.pid)
      .Bind(2, static_cast<int64_t>(r.host.start_time))
      .Bind(3, r.token)
      .Bind(4, ToUtf8(r.image))
      .Bind(5, ToUtf8(r.command_line))
      .Bind(6, static_cast<int64_t>(r.parent))
      .Bind(7, r.started_utc);
  if (ErrorCode e = s.Run()) return e;
  return t.Commit();
}

// Looks up by pid alone, so the row may describe an earlier process that had this pid; callers
// compare the start time or check the process itself.
ErrorCode ProcessStore::GetProcess(uint32_t pid, ProcessRecord* record) {
  Statement s(*db_, (std::string(kProcessColumns) + " WHERE pid = ?").c_str());
  s.Bind(1, static_cast<int64_t>(pid));
  const int rc = s.Step();
  if (rc == SQLITE_DONE) return err::kFileNotFound;
  if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
  *record = ReadProcess(s);
  return err::kOk;
}

ErrorCode ProcessStore::ListProcesses(std::vector<ProcessRecord>* out) {
  out->clear();
  Statement s(*db_, (std::string(kProcessColumns) + " ORDER BY started_utc, pid").c_str());
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) out->push_back(ReadProcess(s));
  // The loop stops at anything that is not a row, and only SQLITE_DONE is a normal end. After an
  // error *out still holds the rows read so far.
  return rc == SQLITE_DONE ? err::kOk : ErrorFromSqlite(rc);
}

// When the row is gone or belongs to another start time, the UPDATE matches nothing, which SQLite
// does not treat as an error.
ErrorCode ProcessStore::SetTerminateCode(const HostProcessId& host, uint32_t code) {
  Statement s(*db_, "UPDATE process SET terminate_code = ? WHERE pid = ? AND start_time = ?");
  return s.Bind(1, static_cast<int64_t>(code)).Bind(2, host.pid).Bind(3, static_cast<int64_t>(host.start_time)).Run();
}

// Windows and process go in one transaction, so a reader does not find windows whose process row
// has already been removed.
ErrorCode ProcessStore::DropProcess(const HostProcessId& host) {
  Transaction t(*db_);
  if (t.error()) return t.error();
  Statement w(*db_, "DELETE FROM window WHERE pid = ? AND start_time = ?");
  if (ErrorCode e = w.Bind(1, host.pid).Bind(2, static_cast<int64_t>(host.start_time)).Run()) return e;
  Statement p(*db_, "DELETE FROM process WHERE pid = ? AND start_time = ?");
  if (ErrorCode e = p.Bind(1, host.pid).Bind(2, static_cast<int64_t>(host.start_time)).Run()) return e;
  return t.Commit();
}

// The record's own hwnd is ignored. AUTOINCREMENT supplies the handle and does not hand out a
// dropped window's number again, so an old handle cannot come to mean a new window.
ErrorCode ProcessStore::AddWindow(const WindowRecord& r, uint32_t* hwnd) {
  Statement s(*db_, "INSERT INTO window(pid, start_time, class, title, owner) VALUES(?, ?, ?, ?, ?)");
  s.Bind(1, r.host.pid)
      .Bind(2, static_cast<int64_t>(r.host.start_time))
      .Bind(3, ToUtf8(r.class_name))
      .Bind(4, ToUtf8(r.title))
      .Bind(5, static_cast<int64_t>(r.owner));
  if (ErrorCode e = s.Run()) return e;
  *hwnd = static_cast<uint32_t>(db_->last_insert_id());
  return err::kOk;
}

ErrorCode ProcessStore::SetWindowTitle(uint32_t hwnd, const std::u16string& title) {
  Statement s(*db_, "UPDATE window SET title = ? WHERE hwnd = ?");
  return s.Bind(1, ToUtf8(title)).Bind(2, static_cast<int64_t>(hwnd)).Run();
}

ErrorCode ProcessStore::DropWindow(uint32_t hwnd) {
  Statement s(*db_, "DELETE FROM window WHERE hwnd = ?");
  return s.Bind(1, static_cast<int64_t>(hwnd)).Run();
}

// Newest window first. ProcessTable::FindWindow returns its first match, so this order decides
// which of several equal windows it finds.
ErrorCode ProcessStore::ListWindows(std::vector<WindowRecord>* out) {
  out->clear();
  Statement s(*db_, "SELECT hwnd, pid, start_time, class, title, owner FROM window ORDER BY hwnd DESC");
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    WindowRecord w;
    w.hwnd = static_cast<uint32_t>(s.Int(0));
    w.host.pid = static_cast<pid_t>(s.Int(1));
    w.host.start_time = static_cast<uint64_t>(s.Int(2));
    w.class_name = FromUtf8(s.Text(3));
    w.title = FromUtf8(s.Text(4));
    w.owner = static_cast<uint32_t>(s.Int(5));
    out->push_back(std::move(w));
  }
  return rc == SQLITE_DONE ? err::kOk : ErrorFromSqlite(rc);
}

// The sequence row stays, so handles go on rising after a restart: if 65540 was the last one, the
// next window gets 65541.
ErrorCode ProcessStore::Clear() {
  return db_->Exec("DELETE FROM window; DELETE FROM process; DELETE FROM watch;");
}

}  // namespace talvo::platform
