/*
 * Keeps timed entries, and a history of what was done with them, in three SQLite tables. Register
 * adds a row to the entry table; TakeDue later removes the due rows and hands them to the runner,
 * which reports back through RecordBubble and RecordFired. Every database operation first gets the
 * shared connection from Db, which opens it on first use, and returns early if that fails. Times
 * are stored as integer local FILETIMEs, so SQL can compare and sort them directly, and text is
 * UTF-8 in the tables but UTF-16 in the structs.
 */
#include "platform/notify/notification_service.h"

#include "base/text.h"
#include "platform/device.h"
#include "platform/sqlite/sqlite_db.h"

namespace talvo::platform {
namespace {

// Handles start above the small numbers, as the device's do, so that 0 and small
// integers never name an entry by accident.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS entry("
    "  handle INTEGER PRIMARY KEY AUTOINCREMENT, trigger_size INTEGER NOT NULL,"
    "  trigger_type INTEGER NOT NULL, event INTEGER NOT NULL, application TEXT NOT NULL,"
    "  arguments TEXT NOT NULL, start_local INTEGER NOT NULL, end_local INTEGER NOT NULL,"
    "  action_flags INTEGER NOT NULL, title TEXT NOT NULL, text TEXT NOT NULL, sound TEXT NOT NULL);"
    "INSERT INTO sqlite_sequence(name, seq) SELECT 'entry', 4096"
    "  WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'entry');"
    "CREATE TABLE IF NOT EXISTS fired("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT, handle INTEGER NOT NULL, due_local INTEGER NOT NULL,"
    "  fired_local INTEGER NOT NULL, application TEXT NOT NULL, arguments TEXT NOT NULL,"
    "  result INTEGER NOT NULL, pid INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS bubble("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT, handle INTEGER NOT NULL, shown_local INTEGER NOT NULL,"
    "  title TEXT NOT NULL, text TEXT NOT NULL);";

// The column order is a contract with ReadEntry, which reads by position: a column added or moved
// here must change there too. The text has no closing semicolon because callers append their own
// WHERE or ORDER BY.
constexpr const char* kEntryColumns =
    "SELECT handle, trigger_size, trigger_type, event, application, arguments, start_local, end_local,"
    " action_flags, title, text, sound FROM entry";

bool IsZero(const SystemTime& t) {
  return t.year == 0 && t.month == 0 && t.day == 0 && t.hour == 0 && t.minute == 0 && t.second == 0 &&
         t.milliseconds == 0;
}

// The indexes follow kEntryColumns, counted from 0, whereas Bind counts parameters from 1.
NotificationEntry ReadEntry(Statement& s) {
  NotificationEntry e;
  e.handle = static_cast<uint32_t>(s.Int(0));
  e.trigger.size = static_cast<uint32_t>(s.Int(1));
  e.trigger.type = static_cast<uint32_t>(s.Int(2));
  e.trigger.event = static_cast<uint32_t>(s.Int(3));
  e.trigger.application = FromUtf8(s.Text(4));
  e.trigger.arguments = FromUtf8(s.Text(5));
  e.start_local = static_cast<FileTime>(s.Int(6));
  // The table holds the start only as a FILETIME, so the trigger's calendar form is rebuilt from
  // it.
  e.trigger.start = FileTimeToSystemTime(e.start_local);
  // A stored 0 means no end. It must not be converted, because FILETIME 0 is the valid date 1
  // January 1601 and would turn "none" into a real end; the all-zero default stays instead.
  if (const int64_t end = s.Int(7); end != 0) e.trigger.end = FileTimeToSystemTime(static_cast<FileTime>(end));
  e.action.flags = static_cast<uint32_t>(s.Int(8));
  e.action.title = FromUtf8(s.Text(9));
  e.action.text = FromUtf8(s.Text(10));
  e.action.sound = FromUtf8(s.Text(11));
  return e;
}

// Appends to `out` without clearing it, so callers pass an empty vector. If a step fails midway,
// the rows read before it are still in `out`, and only the returned code tells that the list is
// incomplete.
ErrorCode ReadEntries(Statement& s, std::vector<NotificationEntry>* out) {
  if (s.error()) return s.error();
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) out->push_back(ReadEntry(s));
  return ErrorFromSqlite(rc);
}

}  // namespace

// Size, type, event and end keep the struct's defaults, which are the values Register accepts.
// SystemTime resolves milliseconds, so any finer part of `local_start` does not reach the
// database.
NotificationTrigger TimeTrigger(FileTime local_start, std::u16string application, std::u16string arguments) {
  NotificationTrigger t;
  t.application = std::move(application);
  t.arguments = std::move(arguments);
  t.start = FileTimeToSystemTime(local_start);
  return t;
}

// The dialog flag is what makes the runner show the bubble; title and text alone would not. It
// also lets Register accept an entry that has no program.
NotificationAction BubbleAction(std::u16string title, std::u16string text) {
  NotificationAction a;
  a.flags = kNotificationDialog;
  a.title = std::move(title);
  a.text = std::move(text);
  return a;
}

NotificationService::NotificationService(Device& device) : device_(device) {}
// Defined here, where SqliteDb is a complete type; the header only forward-declares it, and
// unique_ptr could not delete it there.
NotificationService::~NotificationService() = default;

// The lock covers only the opening. The pointer handed out is used after the lock is released,
// which works because db_ is not replaced once it is open and lives as long as the service.
ErrorCode NotificationService::Db(SqliteDb** out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) {
    // A failed open is tried again at the next call: the device root may have been busy.
    if (ErrorCode e = SqliteDb::Open(device_.StatePath("notify.db"), kSchema, &db_)) {
      // A non-null db_ counts as open, so nothing may remain in it after a failure.
      db_.reset();
      return e;
    }
  }
  *out = db_.get();
  return err::kOk;
}

// All checks run before the database is touched, and `*handle` is written only once the row is in.
ErrorCode NotificationService::Register(const NotificationTrigger& trigger, const NotificationAction& action,
                                        uint32_t* handle) {
  if (trigger.size != kNotificationTriggerSize) return err::kInvalidParameter;
  if (trigger.type != kTriggerTypeTime) return err::kNotSupported;
  FileTime start = 0, end = 0;
  if (!SystemTimeToFileTime(trigger.start, &start)) return err::kInvalidParameter;
  // An all-zero end is no valid date, so it skips the conversion and `end` stays 0, the stored
  // mark for none.
  if (!IsZero(trigger.end) && !SystemTimeToFileTime(trigger.end, &end)) return err::kInvalidParameter;
  // An entry must have something to do. With no application, flags 4 or 6 pass because the dialog
  // bit is set, while flags 0 or 2 are refused.
  if (trigger.application.empty() && (action.flags & kNotificationDialog) == 0) return err::kInvalidParameter;
  SqliteDb* db = nullptr;
  if (ErrorCode e = Db(&db)) return e;
  // The handle is left out so that SQLite assigns it. The sequence is seeded with 4096, so the
  // first entry gets 4097, and AUTOINCREMENT does not give a removed entry's handle to a later
  // one.
  Statement s(*db,
              "INSERT INTO entry(trigger_size, trigger_type, event, application, arguments, start_local,"
              " end_local, action_flags, title, text, sound) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  s.Bind(1, trigger.size).Bind(2, trigger.type).Bind(3, trigger.event);
  s.Bind(4, ToUtf8(trigger.application)).Bind(5, ToUtf8(trigger.arguments));
  s.Bind(6, static_cast<int64_t>(start)).Bind(7, static_cast<int64_t>(end));
  s.Bind(8, action.flags).Bind(9, ToUtf8(action.title)).Bind(10, ToUtf8(action.text)).Bind(11, ToUtf8(action.sound));
  if (ErrorCode e = s.Run()) return e;
  *handle = static_cast<uint32_t>(db->last_insert_id());
  return err::kOk;
}

ErrorCode NotificationService::Handles(std::vector<uint32_t>* out) {
  out->clear();
  SqliteDb* db = nullptr;
  if (ErrorCode e = Db(&db)) return e;
  Statement s(*db, "SELECT handle FROM entry ORDER BY handle");
  if (s.error()) return s.error();
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) out->push_back(static_cast<uint32_t>(s.Int(0)));
  return ErrorFromSqlite(rc);
}

ErrorCode NotificationService::Get(uint32_t handle, NotificationEntry* out) {
  SqliteDb* db = nullptr;
  if (ErrorCode e = Db(&db)) return e;
  Statement s(*db, (std::string(kEntryColumns) + " WHERE handle = ?").c_str());
  std::vector<NotificationEntry> found;
  if (ErrorCode e = ReadEntries(s.Bind(1, handle), &found)) return e;
  // The handle is the primary key, so there is one row or none.
  if (found.empty()) return err::kInvalidParameter;
  *out = std::move(found[0]);
  return err::kOk;
}

ErrorCode NotificationService::Remove(uint32_t handle) {
  SqliteDb* db = nullptr;
  if (ErrorCode e = Db(&db)) return e;
  Statement s(*db, "DELETE FROM entry WHERE handle = ?");
  if (ErrorCode e = s.Bind(1, handle).Run()) return e;
  // Deleting no row is not an SQL error, so the count decides. It is also 0 for an entry that the
  // runner has already taken.
  return db->changes() == 0 ? err::kInvalidParameter : err::kOk;
}

ErrorCode NotificationService::Flush() {
  SqliteDb* db = nullptr;
  if (ErrorCode e = Db(&db)) return e;
  // With synchronous=NORMAL a commit in the log is not yet safe from a power loss; a full
  // checkpoint syncs it into the database file.
  return db->Exec("PRAGMA wal_checkpoint(FULL)");
}

// Reads without removing, unlike TakeDue. Entries with the same start come in handle order, which
// is the order of registration.
ErrorCode NotificationService::List(std::vector<NotificationEntry>* out) {
  out->clear();
  SqliteDb* db = nullptr;
  if (ErrorCode e = Db(&db)) return e;
  Statement s(*db, (std::string(kEntryColumns) + " ORDER BY start_local, handle").c_str());
  return ReadEntries(s, out);
}

// The removal is committed before the caller acts, so an entry is handed out at most once and the
// returned list is then its only copy.
ErrorCode NotificationService::TakeDue(FileTime local_now, std::vector<NotificationEntry>* out) {
  out->clear();
  SqliteDb* db = nullptr;
  if (ErrorCode e = Db(&db)) return e;
  // Taken in one transaction, so that two runners never act on the same entry.
  Transaction t(*db);
  if (t.error()) return t.error();
  // A start equal to `local_now` is due: with starts 100, 200 and 300 and a now of 200, the first
  // two are taken. The DELETE below must keep the same condition, or it would drop entries that
  // were not read.
  Statement s(*db, (std::string(kEntryColumns) + " WHERE start_local <= ? ORDER BY start_local, handle").c_str());
  if (ErrorCode e = ReadEntries(s.Bind(1, static_cast<int64_t>(local_now)), out)) return e;
  Statement drop(*db, "DELETE FROM entry WHERE start_local <= ?");
  if (ErrorCode e = drop.Bind(1, static_cast<int64_t>(local_now)).Run()) return e;
  // If the commit fails, the entries are still in the database. The list is emptied so that the
  // caller cannot act on them now and again on the next pass.
  if (ErrorCode e = t.Commit()) {
    out->clear();
    return e;
  }
  return err::kOk;
}

ErrorCode NotificationService::NextDue(FileTime* local, bool* any) {
  *any = false;
  SqliteDb* db = nullptr;
  if (ErrorCode e = Db(&db)) return e;
  // MIN over an empty table still yields one row, holding NULL. One step is therefore enough, and
  // the NULL test is what tells "no entry" from a start time.
  Statement s(*db, "SELECT MIN(start_local) FROM entry");
  if (s.error()) return s.error();
  const int rc = s.Step();
  if (rc == SQLITE_ROW && !s.IsNull(0)) {
    *local = static_cast<FileTime>(s.Int(0));
    *any = true;
  }
  return ErrorFromSqlite(rc);
}

// The row copies what it needs from the entry, which TakeDue has already deleted. The runner logs
// failed starts too, with the error in `result`.
ErrorCode NotificationService::RecordFired(const FiredNotification& f) {
  SqliteDb* db = nullptr;
  if (ErrorCode e = Db(&db)) return e;
  Statement s(*db,
              "INSERT INTO fired(handle, due_local, fired_local, application, arguments, result, pid)"
              " VALUES(?, ?, ?, ?, ?, ?, ?)");
  s.Bind(1, f.handle).Bind(2, static_cast<int64_t>(f.due_local)).Bind(3, static_cast<int64_t>(f.fired_local));
  s.Bind(4, ToUtf8(f.application)).Bind(5, ToUtf8(f.arguments)).Bind(6, f.result).Bind(7, f.pid);
  return s.Run();
}

ErrorCode NotificationService::RecordBubble(const ShownBubble& b) {
  SqliteDb* db = nullptr;
  if (ErrorCode e = Db(&db)) return e;
  Statement s(*db, "INSERT INTO bubble(handle, shown_local, title, text) VALUES(?, ?, ?, ?)");
  s.Bind(1, b.handle).Bind(2, static_cast<int64_t>(b.shown_local)).Bind(3, ToUtf8(b.title)).Bind(4, ToUtf8(b.text));
  return s.Run();
}

// Ordered by id, the order of recording, so setting the device clock back does not reorder the
// log.
ErrorCode NotificationService::FiredLog(std::vector<FiredNotification>* out) {
  out->clear();
  SqliteDb* db = nullptr;
  if (ErrorCode e = Db(&db)) return e;
  Statement s(*db,
              "SELECT handle, due_local, fired_local, application, arguments, result, pid FROM fired ORDER BY id");
  if (s.error()) return s.error();
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    FiredNotification f;
    f.handle = static_cast<uint32_t>(s.Int(0));
    f.due_local = static_cast<FileTime>(s.Int(1));
    f.fired_local = static_cast<FileTime>(s.Int(2));
    f.application = FromUtf8(s.Text(3));
    f.arguments = FromUtf8(s.Text(4));
    f.result = static_cast<ErrorCode>(s.Int(5));
    f.pid = static_cast<uint32_t>(s.Int(6));
    out->push_back(std::move(f));
  }
  return ErrorFromSqlite(rc);
}

ErrorCode NotificationService::Bubbles(std::vector<ShownBubble>* out) {
  out->clear();
  SqliteDb* db = nullptr;
  if (ErrorCode e = Db(&db)) return e;
  Statement s(*db, "SELECT handle, shown_local, title, text FROM bubble ORDER BY id");
  if (s.error()) return s.error();
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    ShownBubble b;
    b.handle = static_cast<uint32_t>(s.Int(0));
    b.shown_local = static_cast<FileTime>(s.Int(1));
    b.title = FromUtf8(s.Text(2));
    b.text = FromUtf8(s.Text(3));
    out->push_back(std::move(b));
  }
  return ErrorFromSqlite(rc);
}

// The handle sequence is left alone, so entries registered after a clear continue with new
// handles.
ErrorCode NotificationService::Clear(bool history) {
  SqliteDb* db = nullptr;
  if (ErrorCode e = Db(&db)) return e;
  return db->Exec(history ? "DELETE FROM entry; DELETE FROM fired; DELETE FROM bubble;" : "DELETE FROM entry;");
}

}  // namespace talvo::platform
