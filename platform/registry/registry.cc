/*
 * Keeps a tree of keys and their values in two SQLite tables, with names stored as UTF-16LE blobs
 * beside a lowercased copy that lookups compare. A RegKey carries a row id, a writable flag and
 * its root, so it can outlive its row; the operations look the row up again and report a deleted
 * key. They take the mutex in Impl, run prepared statements on the one shared connection and
 * translate SQLite codes to device errors. Successful writes raise a local counter that
 * ChangeCounter combines with SQLite's own. The functions at the end convert between texts or
 * numbers and the stored byte form.
 */
#include "platform/registry/registry.h"

#include <sqlite3.h>

#include <mutex>

#include "base/byte_order.h"
#include "base/text.h"
#include "platform/sqlite/open_shared_sqlite.h"
#include "platform/thread/last_error.h"

namespace talvo::platform {
namespace {

constexpr ErrorCode kBadDb = 1009;  // the registry database is damaged

// These ids must match the root rows that Registry::Open inserts.
int64_t RootId(RegRoot root) {
  switch (root) {
    case RegRoot::kClassesRoot: return 1;
    case RegRoot::kCurrentUser: return 2;
    case RegRoot::kLocalMachine: return 3;
    case RegRoot::kUsers: return 4;
  }
  return 0;
}

// The low byte comes first on any host: "Az" becomes 41 00 7A 00. SQLite compares blobs byte by
// byte, so equal names give equal blobs without any collation.
std::string Blob16(std::u16string_view s) {
  std::string out(s.size() * 2, '\0');
  for (size_t i = 0; i < s.size(); ++i) {
    out[2 * i] = static_cast<char>(s[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(s[i] >> 8);
  }
  return out;
}

// An odd last byte is dropped. With zero bytes the pointer is not read, so the null that SQLite
// returns for an empty blob is fine.
std::u16string FromBlob16(const void* data, int bytes) {
  const auto* p = static_cast<const uint8_t*>(data);
  std::u16string out(static_cast<size_t>(bytes / 2), u'\0');
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return out;
}

ErrorCode FromSqlite(int rc) {
  // The low byte is the primary code; extended codes add detail above it. SQLITE_IOERR_READ is 266
  // (0x10A), and 0x0A is SQLITE_IOERR.
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return err::kOk;
    case SQLITE_NOMEM: return err::kNotEnoughMemory;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return err::kBusy;
    case SQLITE_READONLY:
    case SQLITE_PERM: return err::kAccessDenied;
    case SQLITE_FULL: return err::kDiskFull;
    case SQLITE_IOERR: return err::kReadFault;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return kBadDb;
    case SQLITE_CANTOPEN: return err::kPathNotFound;
    case SQLITE_TOOBIG: return err::kNotEnoughMemory;
    default: return err::kGenFailure;
  }
}

// Splits "A\B\C" into names; empty components (leading, doubled or trailing
// backslashes) are passed over. Key names are at most 255 characters.
ErrorCode SplitKeyPath(std::u16string_view path, std::vector<std::u16string>* parts) {
  parts->clear();
  std::u16string cur;
  // "\A\\B\" gives "A" and "B". An empty path gives no parts, which OpenKey and CreateKey take as
  // the parent itself and DeleteKey refuses.
  for (char16_t c : path) {
    if (c == u'\\') {
      if (!cur.empty()) parts->push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts->push_back(std::move(cur));
  for (const auto& p : *parts) {
    if (p.size() > 255) return err::kInvalidParameter;
  }
  return err::kOk;
}

// Owns one prepared statement for a single run; it is finalized on scope exit, which must come
// before the connection is closed. Parameters count from 1, columns from 0. Callers check ok()
// before they bind or step.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return rc_ == SQLITE_OK; }
  int prepare_rc() const { return rc_; }
  void Bind(int i, int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void BindBlob(int i, const std::string& b) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so callers may pass a temporary such
    // as the result of Blob16.
    sqlite3_bind_blob(stmt_, i, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
  }
  void BindBlob(int i, const void* data, size_t size) {
    // A null pointer would bind SQL NULL, which the NOT NULL data column rejects; the "" makes it
    // an empty blob.
    sqlite3_bind_blob64(stmt_, i, size ? data : "", size, SQLITE_TRANSIENT);
  }
  int Step() { return sqlite3_step(stmt_); }
  int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }
  std::u16string Name(int col) {
    return FromBlob16(sqlite3_column_blob(stmt_, col), sqlite3_column_bytes(stmt_, col));
  }
  // Copies the column, because SQLite's pointer is valid only until the next step or the finalize.
  // An empty blob comes back as null and gives an empty vector.
  std::vector<uint8_t> Bytes(int col) {
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, col));
    const int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
};

}  // namespace

// Needs no database access: the row exists since Open, and a root is always writable.
RegKey RegKey::Root(RegRoot root) {
  RegKey k;
  k.id = RootId(root);
  k.writable = true;
  k.root = root;
  return k;
}

// The helpers below do not lock; callers hold the mutex. Open is the exception, as nobody else can
// reach the object yet.
struct Registry::Impl {
  sqlite3* db = nullptr;
  std::mutex mutex;             // one statement sequence at a time on the connection
  // Counts writes made through this connection, which SQLite's data_version does not report to the
  // connection that made them.
  uint64_t local_changes = 0;   // guarded by mutex

  ~Impl() {
    if (db) sqlite3_close(db);
  }

  ErrorCode Exec(const char* sql) {
    char* msg = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
    sqlite3_free(msg);
    return FromSqlite(rc);
  }

  // 0 when the key exists, 1018 when it was deleted.
  ErrorCode CheckKey(int64_t id) {
    Statement s(db, "SELECT 1 FROM keys WHERE id=?");
    if (!s.ok()) return FromSqlite(s.prepare_rc());
    s.Bind(1, id);
    const int rc = s.Step();
    if (rc == SQLITE_ROW) return 0;
    if (rc == SQLITE_DONE) return err::kKeyDeleted;
    return FromSqlite(rc);
  }

  // Reads the one value row of a prepared "SELECT name, type, data" statement; `missing`
  // is the result when there is none (after checking that the key still exists).
  ErrorCode ReadValueRow(Statement& s, int64_t key_id, ErrorCode missing, RegValue* value) {
    const int rc = s.Step();
    if (rc == SQLITE_ROW) {
      value->name = s.Name(0);
      value->type = static_cast<uint32_t>(s.Int(1));
      value->data = s.Bytes(2);
      return 0;
    }
    if (rc != SQLITE_DONE) return FromSqlite(rc);
    // The key is checked only when no row came back, so a successful read costs one query and a
    // deleted key is still told apart from a missing value.
    if (ErrorCode e = CheckKey(key_id)) return e;
    return missing;
  }

  // Looks for a direct child, ignoring case; `id` is left alone when there is none. The parent is
  // passed by value, so callers may use one variable for both while walking down a path.
  ErrorCode FindChild(int64_t parent, std::u16string_view name, int64_t* id) {
    Statement s(db, "SELECT id FROM keys WHERE parent=? AND folded=?");
    if (!s.ok()) return FromSqlite(s.prepare_rc());
    s.Bind(1, parent);
    s.BindBlob(2, Blob16(ToLower(name)));
    const int rc = s.Step();
    if (rc == SQLITE_ROW) {
      *id = s.Int(0);
      return 0;
    }
    if (rc == SQLITE_DONE) return err::kFileNotFound;
    return FromSqlite(rc);
  }

  // Does not look for an existing child: a duplicate breaks UNIQUE(parent, folded) and ends as
  // kGenFailure. CreateKey therefore calls FindChild first, within the same transaction.
  ErrorCode AddChild(int64_t parent, std::u16string_view name, int64_t* id) {
    Statement s(db, "INSERT INTO keys(parent, name, folded) VALUES(?,?,?)");
    if (!s.ok()) return FromSqlite(s.prepare_rc());
    s.Bind(1, parent);
    s.BindBlob(2, Blob16(name));
    // Must be folded exactly as in FindChild, or the new key could not be found again. The
    // original spelling is kept in `name` for enumeration.
    s.BindBlob(3, Blob16(ToLower(name)));
    const int rc = s.Step();
    if (rc != SQLITE_DONE) return FromSqlite(rc);
    *id = sqlite3_last_insert_rowid(db);
    // A later rollback in CreateKey does not take this back, so the counter may move although
    // nothing was stored.
    ++local_changes;
    return 0;
  }
};

Registry::Registry(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as the unique_ptr needs that to delete it.
Registry::~Registry() = default;

// Can be run on a new or an existing database, since tables, indexes and roots are added only
// where absent. `out` is set only on success.
ErrorCode Registry::Open(const std::string& db_path, std::unique_ptr<Registry>* out) {
  auto impl = std::make_unique<Impl>();
  if (const int rc = OpenSharedSqlite(db_path, &impl->db); rc != SQLITE_OK) return FromSqlite(rc);
  static const char* kSchema =
      "PRAGMA foreign_keys=ON;"
      "CREATE TABLE IF NOT EXISTS keys("
      "  id INTEGER PRIMARY KEY,"
      "  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
      "  name BLOB NOT NULL, folded BLOB NOT NULL, UNIQUE(parent, folded));"
      "CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, id);"
      "CREATE TABLE IF NOT EXISTS reg_values("
      "  id INTEGER PRIMARY KEY,"
      "  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
      "  name BLOB NOT NULL, folded BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
      "  UNIQUE(key, folded));"
      "CREATE INDEX IF NOT EXISTS values_by_key ON reg_values(key, id);";
  if (ErrorCode e = impl->Exec(kSchema)) return e;
  // The four roots have fixed ids; the name of a root is never shown.
  if (ErrorCode e = impl->Exec(
          "INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES"
          "(1, NULL, x'', x'01'), (2, NULL, x'', x'02'), (3, NULL, x'', x'03'), (4, NULL, x'', x'04');")) {
    return e;
  }
  out->reset(new Registry(std::move(impl)));
  return err::kOk;
}

// Walks the path one component at a time and stops with kFileNotFound at the first missing one.
// `key` is reset first, so it holds no old id after a failure.
ErrorCode Registry::OpenKey(const RegKey& parent, std::u16string_view subkey, bool writable, RegKey* key) {
  *key = RegKey{};
  if (!parent.valid()) return Fail(err::kInvalidHandle);
  std::vector<std::u16string> parts;
  if (ErrorCode e = SplitKeyPath(subkey, &parts)) return Fail(e);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // With an empty path this is the only check that the key still exists.
  if (ErrorCode e = impl_->CheckKey(parent.id)) return Fail(e);
  int64_t id = parent.id;
  for (const auto& p : parts) {
    if (ErrorCode e = impl_->FindChild(id, p, &id)) return Fail(e);
  }
  key->id = id;
  // Comes from the argument and is not inherited from the parent; SetValue, DeleteValue and
  // DeleteKey test it.
  key->writable = writable;
  key->root = parent.root;
  return err::kOk;
}

// Creates the missing components of the path, all of them or none, and opens the last one for
// writing.
ErrorCode Registry::CreateKey(const RegKey& parent, std::u16string_view subkey, RegKey* key, bool* created) {
  *key = RegKey{};
  if (created) *created = false;
  if (!parent.valid()) return Fail(err::kInvalidHandle);
  std::vector<std::u16string> parts;
  if (ErrorCode e = SplitKeyPath(subkey, &parts)) return Fail(e);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // IMMEDIATE takes the write lock at the start, so no other connection can add the same child
  // between FindChild's miss and AddChild.
  if (ErrorCode e = impl_->Exec("BEGIN IMMEDIATE")) return Fail(e);
  ErrorCode e = impl_->CheckKey(parent.id);
  int64_t id = parent.id;
  // Set when any component was added. It then holds for the last one too, since a new key has no
  // children: with only "A" present, "A\B\C" adds B and C.
  bool made = false;
  for (size_t i = 0; e == 0 && i < parts.size(); ++i) {
    int64_t child = 0;
    e = impl_->FindChild(id, parts[i], &child);
    if (e == err::kFileNotFound) {
      // Replaces the kFileNotFound in `e`, which would otherwise end the loop.
      e = impl_->AddChild(id, parts[i], &child);
      made = true;
    }
    id = child;
  }
  if (e != 0) {
    // Removes the components that were added before the failure.
    impl_->Exec("ROLLBACK");
    return Fail(e);
  }
  if (ErrorCode c = impl_->Exec("COMMIT")) {
    // A COMMIT that fails, for instance because the database is busy, can leave the transaction
    // open, and the next BEGIN would then fail.
    impl_->Exec("ROLLBACK");
    return Fail(c);
  }
  key->id = id;
  key->writable = true;
  key->root = parent.root;
  if (created) *created = made;
  return err::kOk;
}

ErrorCode Registry::QueryInfo(const RegKey& key, RegKeyInfo* info) {
  *info = RegKeyInfo{};
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (ErrorCode e = impl_->CheckKey(key.id)) return Fail(e);
  {
    // LENGTH of a blob counts bytes, so name lengths are halved to characters. MAX over no rows is
    // NULL, which COALESCE turns into 0 for a key without subkeys.
    Statement s(impl_->db, "SELECT COUNT(*), COALESCE(MAX(LENGTH(name)),0) FROM keys WHERE parent=?");
    if (!s.ok()) return Fail(FromSqlite(s.prepare_rc()));
    s.Bind(1, key.id);
    // An aggregate query without GROUP BY yields one row even for an empty table, so having none
    // is an error.
    if (s.Step() != SQLITE_ROW) return Fail(kBadDb);
    info->subkeys = static_cast<uint32_t>(s.Int(0));
    info->max_subkey_length = static_cast<uint32_t>(s.Int(1) / 2);
  }
  Statement s(impl_->db,
              "SELECT COUNT(*), COALESCE(MAX(LENGTH(name)),0), COALESCE(MAX(LENGTH(data)),0) "
              "FROM reg_values WHERE key=?");
  if (!s.ok()) return Fail(FromSqlite(s.prepare_rc()));
  s.Bind(1, key.id);
  if (s.Step() != SQLITE_ROW) return Fail(kBadDb);
  info->values = static_cast<uint32_t>(s.Int(0));
  info->max_value_name_length = static_cast<uint32_t>(s.Int(1) / 2);
  // Stays in bytes, unlike the name lengths.
  info->max_value_data_size = static_cast<uint32_t>(s.Int(2));
  return err::kOk;
}

ErrorCode Registry::EnumKey(const RegKey& key, uint32_t index, std::u16string* name) {
  name->clear();
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Ordering by id lists subkeys in the order they were added. The index is a position, not an
  // identity: after the subkey at 0 is deleted, the one formerly at 1 is at 0.
  Statement s(impl_->db, "SELECT name FROM keys WHERE parent=? ORDER BY id LIMIT 1 OFFSET ?");
  if (!s.ok()) return Fail(FromSqlite(s.prepare_rc()));
  s.Bind(1, key.id);
  s.Bind(2, index);
  const int rc = s.Step();
  if (rc == SQLITE_ROW) {
    *name = s.Name(0);
    return err::kOk;
  }
  if (rc != SQLITE_DONE) return Fail(FromSqlite(rc));
  // Separates the end of the list from a key that was deleted during the enumeration.
  if (ErrorCode e = impl_->CheckKey(key.id)) return Fail(e);
  return Fail(err::kNoMoreItems);
}

ErrorCode Registry::EnumValue(const RegKey& key, uint32_t index, RegValue* value) {
  *value = RegValue{};
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // SetValue keeps the row id of an existing value, so changing values while enumerating does not
  // shift the indexes.
  Statement s(impl_->db, "SELECT name, type, data FROM reg_values WHERE key=? ORDER BY id LIMIT 1 OFFSET ?");
  if (!s.ok()) return Fail(FromSqlite(s.prepare_rc()));
  s.Bind(1, key.id);
  s.Bind(2, index);
  return Fail(impl_->ReadValueRow(s, key.id, err::kNoMoreItems, value));
}

ErrorCode Registry::QueryValue(const RegKey& key, std::u16string_view name, RegValue* value) {
  *value = RegValue{};
  std::lock_guard<std::mutex> lock(impl_->mutex);
  Statement s(impl_->db, "SELECT name, type, data FROM reg_values WHERE key=? AND folded=?");
  if (!s.ok()) return Fail(FromSqlite(s.prepare_rc()));
  s.Bind(1, key.id);
  // An empty name is looked up like any other, as a zero-length blob.
  s.BindBlob(2, Blob16(ToLower(name)));
  return Fail(impl_->ReadValueRow(s, key.id, err::kFileNotFound, value));
}

ErrorCode Registry::SetValue(const RegKey& key, std::u16string_view name, uint32_t type,
                             const void* data, size_t size) {
  if (!key.valid()) return Fail(err::kInvalidHandle);
  if (!key.writable) return Fail(err::kAccessDenied);
  // The limit counts UTF-16 units. Null data is accepted with size 0 and stores an empty value.
  if (name.size() > 16383 || (size > 0 && data == nullptr)) return Fail(err::kInvalidParameter);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Without this, inserting under a deleted key would break the foreign key and be reported as
  // kGenFailure.
  if (ErrorCode e = impl_->CheckKey(key.id)) return Fail(e);
  // An existing value keeps its place in the enumeration and the case of its name.
  Statement s(impl_->db,
              "INSERT INTO reg_values(key, name, folded, type, data) VALUES(?,?,?,?,?) "
              "ON CONFLICT(key, folded) DO UPDATE SET type=excluded.type, data=excluded.data");
  if (!s.ok()) return Fail(FromSqlite(s.prepare_rc()));
  s.Bind(1, key.id);
  s.BindBlob(2, Blob16(name));
  s.BindBlob(3, Blob16(ToLower(name)));
  // The type is stored as given and not compared with the form or size of the data.
  s.Bind(4, type);
  s.BindBlob(5, data, size);
  const int rc = s.Step();
  if (rc != SQLITE_DONE) return Fail(FromSqlite(rc));
  ++impl_->local_changes;
  return err::kOk;
}

ErrorCode Registry::DeleteValue(const RegKey& key, std::u16string_view name) {
  if (!key.valid()) return Fail(err::kInvalidHandle);
  if (!key.writable) return Fail(err::kAccessDenied);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (ErrorCode e = impl_->CheckKey(key.id)) return Fail(e);
  Statement s(impl_->db, "DELETE FROM reg_values WHERE key=? AND folded=?");
  if (!s.ok()) return Fail(FromSqlite(s.prepare_rc()));
  s.Bind(1, key.id);
  s.BindBlob(2, Blob16(ToLower(name)));
  const int rc = s.Step();
  if (rc != SQLITE_DONE) return Fail(FromSqlite(rc));
  // A DELETE that matches nothing also ends with SQLITE_DONE, so only the change count shows that
  // the value was missing.
  if (sqlite3_changes(impl_->db) == 0) return Fail(err::kFileNotFound);
  ++impl_->local_changes;
  return err::kOk;
}

// Removes the key at the end of the path with its values and its whole subtree. The path needs at
// least one name and the roots are nobody's children, so a root cannot be deleted.
ErrorCode Registry::DeleteKey(const RegKey& key, std::u16string_view subkey) {
  if (!key.valid()) return Fail(err::kInvalidHandle);
  if (!key.writable) return Fail(err::kAccessDenied);
  std::vector<std::u16string> parts;
  if (ErrorCode e = SplitKeyPath(subkey, &parts)) return Fail(e);
  if (parts.empty()) return Fail(err::kInvalidParameter);  // a key cannot delete itself
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (ErrorCode e = impl_->CheckKey(key.id)) return Fail(e);
  int64_t id = key.id;
  for (const auto& p : parts) {
    if (ErrorCode e = impl_->FindChild(id, p, &id)) return Fail(e);
  }
  // One row is enough here; the cascades in the schema remove the descendants and their values.
  Statement s(impl_->db, "DELETE FROM keys WHERE id=?");
  if (!s.ok()) return Fail(FromSqlite(s.prepare_rc()));
  s.Bind(1, id);
  const int rc = s.Step();
  if (rc != SQLITE_DONE) return Fail(FromSqlite(rc));
  ++impl_->local_changes;
  return err::kOk;
}

ErrorCode Registry::Flush(const RegKey& key) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (ErrorCode e = impl_->CheckKey(key.id)) return Fail(e);
  // The checkpoint moves the write-ahead log of the whole database into its file, not just this
  // key's changes.
  return Fail(impl_->Exec("PRAGMA wal_checkpoint(FULL)"));
}

// A value to compare with an earlier one for equality, not a count of changes. It is specific to
// this Registry object.
uint64_t Registry::ChangeCounter() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // data_version changes when another connection commits, in this process or another. If it cannot
  // be read, only local changes show.
  Statement s(impl_->db, "PRAGMA data_version");
  uint64_t others = 0;
  if (s.ok() && s.Step() == SQLITE_ROW) others = static_cast<uint64_t>(s.Int(0));
  // With data_version 3 and 5 local changes the result is 3 * 2^32 + 5 = 12884901893.
  return (others << 32) + impl_->local_changes;
}

// The two calls lock separately, as the mutex is not recursive. A key deleted between them is
// reported by QueryValue.
ErrorCode Registry::GetValue(RegRoot root, std::u16string_view path, std::u16string_view name,
                             RegValue* value) {
  RegKey key;
  if (ErrorCode e = OpenKey(RegKey::Root(root), path, false, &key)) return e;
  return QueryValue(key, name, value);
}

// Creates the path if needed. That is committed before the value is written, so the keys remain
// when SetValue fails.
ErrorCode Registry::PutValue(RegRoot root, std::u16string_view path, std::u16string_view name,
                             uint32_t type, const void* data, size_t size) {
  RegKey key;
  if (ErrorCode e = CreateKey(RegKey::Root(root), path, &key)) return e;
  return SetValue(key, name, type, data, size);
}

// Includes the terminator: "Hi" gives 48 00 69 00 00 00.
std::vector<uint8_t> RegStringData(std::u16string_view text) {
  std::vector<uint8_t> out;
  out.reserve((text.size() + 1) * 2);
  for (char16_t c : text) AppendLe16(&out, c);
  AppendLe16(&out, 0);
  return out;
}

// Each text is terminated and one more terminator ends the list: "a" and "b" give 61 00 00 00 62
// 00 00 00 00 00, and an empty list gives 00 00.
std::vector<uint8_t> RegMultiStringData(const std::vector<std::u16string>& texts) {
  std::vector<uint8_t> out;
  for (const auto& t : texts) {
    for (char16_t c : t) AppendLe16(&out, c);
    AppendLe16(&out, 0);
  }
  AppendLe16(&out, 0);
  return out;
}

// The lowest byte comes first: 0x12345678 gives 78 56 34 12.
std::vector<uint8_t> RegDwordData(uint32_t value) {
  std::vector<uint8_t> out;
  AppendLe32(&out, value);
  return out;
}

// Stops at the first terminator but does not require one, so data without it is read to the end.
// Of multi-string data only the first text is returned.
std::u16string RegDataToString(const std::vector<uint8_t>& data) {
  std::u16string out;
  // Written as i + 1 < size because size - 1 would wrap for empty data; an odd last byte is passed
  // over.
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

}  // namespace talvo::platform
