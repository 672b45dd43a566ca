/*
 * Keeps record databases in SQLite files, one file per volume. Calls that work on databases first
 * resolve the volume identifier through VolumeFor under the store's mutex_, which is released
 * before the volume's own mutex is taken, so the two are not nested. Changes to databases and
 * records run in a Transaction and commit as their last SQL step. An open handle walks a list of
 * record identifiers held in memory; RefreshOrder builds it, and the volume's change counter tells
 * the seek methods when it is stale. Volumes are held by shared pointers, so a handle keeps
 * working after its volume is unmounted.
 */
#include "platform/objstore/object_store.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>

#include "base/text.h"
#include "platform/device.h"
#include "platform/sqlite/sqlite_db.h"
#include "platform/win_constants.h"

namespace talvo::platform {

// One open volume file. Statements of one volume run under its mutex, so that a
// transaction of one thread never takes in another thread's statements.
struct StoreVolume {
  // Not owned; TouchDatabase reads its clock, so the device must outlive every holder of the
  // volume.
  Device* device = nullptr;
  // The path as it was opened; VolumeFor compares it with the configured default path to notice
  // that the default volume has moved.
  std::u16string path;
  std::unique_ptr<SqliteDb> db;
  std::mutex mutex;
  // Counts the records added and deleted through this process, so that open handles know
  // when their order is stale.
  std::atomic<uint64_t> changes{0};
};

namespace {

// There are no foreign keys, so whoever deletes a record or database must delete the dependent
// rows too. The key (record, id) allows one property per identifier whatever its type, and seq
// keeps the order of writing apart from the oid. IF NOT EXISTS lets the same script run on each
// open.
constexpr const char* kVolumeSchema =
    "CREATE TABLE IF NOT EXISTS volume(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS databases(oid INTEGER PRIMARY KEY, name TEXT NOT NULL,"
    " name_key TEXT NOT NULL UNIQUE, type INTEGER NOT NULL, flags INTEGER NOT NULL,"
    " num_sort INTEGER NOT NULL, sort_orders BLOB NOT NULL, modified INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS records(seq INTEGER PRIMARY KEY AUTOINCREMENT, oid INTEGER NOT NULL UNIQUE,"
    " db INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS records_by_db ON records(db, seq);"
    "CREATE TABLE IF NOT EXISTS properties(record INTEGER NOT NULL, id INTEGER NOT NULL, tag INTEGER NOT NULL,"
    " data BLOB NOT NULL, PRIMARY KEY(record, id)) WITHOUT ROWID;";

// The lowest identifier handed out. It lies above 0 because 0 means "new record" to WriteRecord
// and "look up by name" to Open.
constexpr Oid kFirstOid = 0x00010000;
// The second word of each mounted identifier. Being nonzero, it keeps a mounted identifier from
// equalling the all-zero default, whatever the mount counter holds.
constexpr uint32_t kMountMark = 0x54564F4C;

// The form in which names are compared and kept unique: "Notes" and "NOTES" give one key, so they
// cannot both exist in a volume. The name as written is stored separately.
std::string NameKey(std::u16string_view name) { return ToUtf8(ToUpper(name)); }

// Where a new volume starts handing out identifiers: chosen at random, so that a restore
// onto another device (or onto this one after a reset) meets none of the old ones.
int64_t RandomFirstOid() {
  // The result lies between 0x00010000 and 0x7000FFFF (0x6FFFFFFF + 0x00010000), which leaves more
  // than two billion identifiers before AllocateOid reaches its upper limit.
  std::random_device random;
  const uint32_t r = (static_cast<uint32_t>(random()) << 8) ^ static_cast<uint32_t>(random());
  return kFirstOid + (r % 0x70000000u);
}

// WriteRecord needs this besides FixedValueSize, which returns 0 for strings, blobs and unknown
// types alike.
bool KnownType(uint16_t type) {
  switch (type) {
    case kPropInt16:
    case kPropInt32:
    case kPropDouble:
    case kPropBool:
    case kPropUint16:
    case kPropUint32:
    case kPropString:
    case kPropFileTime:
    case kPropBlob: return true;
    default: return false;
  }
}

// A new identifier of the volume; inside the caller's transaction.
ErrorCode AllocateOid(StoreVolume& v, Oid* oid) {
  // Databases and records draw from this one counter. OpenVolumeFile seeds the row, so a volume
  // without it is reported as invalid data.
  Statement read(*v.db, "SELECT value FROM volume WHERE key='next_oid'");
  if (read.Step() != SQLITE_ROW) return read.error() ? read.error() : err::kInvalidData;
  int64_t next = read.Int(0);
  // The last number issued is 0xFFFFFFF0; the stored value is then 0xFFFFFFF1, and the next call
  // starts again at kFirstOid.
  if (next < kFirstOid || next > 0xFFFFFFF0LL) next = kFirstOid;
  Statement write(*v.db, "UPDATE volume SET value=? WHERE key='next_oid'");
  write.Bind(1, next + 1);
  if (ErrorCode e = write.Run()) return e;
  *oid = static_cast<Oid>(next);
  return err::kOk;
}

// Runs inside the caller's transaction, so the modification time is committed together with the
// change it belongs to.
ErrorCode TouchDatabase(StoreVolume& v, Oid db) {
  Statement touch(*v.db, "UPDATE databases SET modified=? WHERE oid=?");
  touch.Bind(1, static_cast<int64_t>(v.device->clock().LocalNow())).Bind(2, db);
  return touch.Run();
}

bool DatabaseExists(StoreVolume& v, Oid db) {
  Statement q(*v.db, "SELECT 1 FROM databases WHERE oid=?");
  q.Bind(1, db);
  return q.Step() == SQLITE_ROW;
}

// Tests the owning database as well as the identifier, so a handle cannot read, change or delete a
// record of another database in the same volume.
bool RecordOf(StoreVolume& v, Oid record, Oid db) {
  Statement q(*v.db, "SELECT 1 FROM records WHERE oid=? AND db=?");
  q.Bind(1, record).Bind(2, db);
  return q.Step() == SQLITE_ROW;
}

// Restores the sign that number() does not carry: the stored 16-bit value 0xFFFF becomes -1 and so
// sorts before 0, not after 32767.
int64_t SignedValue(const Property& p) {
  const uint64_t n = p.number();
  switch (p.type()) {
    case kPropInt16: return static_cast<int16_t>(n);
    case kPropInt32: return static_cast<int32_t>(n);
    default: return static_cast<int64_t>(n);
  }
}

// <0, 0, >0 for two values of one sort property (both present).
int CompareValues(const Property& a, const Property& b, uint32_t flags) {
  // Looking at the type of `a` is enough: RefreshOrder fills a key only when the stored tag equals
  // the sort tag, so both values have the same type.
  switch (a.type()) {
    case kPropInt16:
    case kPropInt32: {
      const int64_t x = SignedValue(a), y = SignedValue(b);
      return x < y ? -1 : x > y;
    }
    case kPropDouble: {
      double x = 0, y = 0;
      if (a.data.size() == 8) std::memcpy(&x, a.data.data(), 8);
      if (b.data.size() == 8) std::memcpy(&y, b.data.data(), 8);
      return x < y ? -1 : x > y;
    }
    case kPropString: {
      const std::u16string x = a.text(), y = b.text();
      if (flags & kSortCaseInsensitive) return CompareNoCase(x, y);
      return x.compare(y);
    }
    // Blobs compare byte by byte as unsigned values, and a prefix comes first: {1} sorts before
    // {1, 0}.
    case kPropBlob: return a.data < b.data ? -1 : a.data > b.data;
    // Booleans, unsigned integers and file times compare as unsigned numbers.
    default: {
      const uint64_t x = a.number(), y = b.number();
      return x < y ? -1 : x > y;
    }
  }
}

}  // namespace

DatabaseFind::~DatabaseFind() = default;

// Serves the identifiers copied when the search began, without touching the volume. A database
// deleted since then is still returned, and *oid is left alone at the end.
ErrorCode DatabaseFind::Next(Oid* oid) {
  if (next_ >= oids_.size()) return err::kNoMoreItems;
  *oid = oids_[next_++];
  return err::kOk;
}

OpenDatabase::~OpenDatabase() = default;

// Rebuilds the list from the tables in two steps: the record identifiers in order of writing,
// then, for a sorted handle, their sort values and a sort in memory. It locks the volume's mutex
// itself, which is not recursive, so callers must not hold it. position_ is left as it is.
ErrorCode OpenDatabase::RefreshOrder() {
  StoreVolume& v = *volume_;
  std::lock_guard<std::mutex> lock(v.mutex);
  order_.clear();
  struct Keyed {
    Oid oid;
    std::vector<Property> keys;  // the sort properties, an empty tag where one is missing
  };
  std::vector<Keyed> keyed;
  {
    // Changing a record's properties leaves its row in records alone, so a rewritten record keeps
    // its place in this order.
    Statement q(*v.db, "SELECT oid FROM records WHERE db=? ORDER BY seq");
    q.Bind(1, oid_);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) keyed.push_back({static_cast<Oid>(q.Int(0)), {}});
    // The loop also ends on an error; only SQLITE_DONE means that the list is complete.
    if (rc != SQLITE_DONE) return ErrorFromSqlite(rc);
  }
  // The count comes from the caller's specification and Open does not check it, while props and
  // flags have three entries. Without this limit a larger count would read past them.
  const size_t count = std::min<size_t>(sort_.num_props, 3);
  if (sorted_ && count > 0) {
    Statement q(*v.db, "SELECT tag, data FROM properties WHERE record=? AND id=?");
    for (Keyed& k : keyed) {
      for (size_t i = 0; i < count; ++i) {
        Property p;
        q.Reset();
        q.Bind(1, k.oid).Bind(2, PropId(sort_.props[i]));
        // The whole tag must match, not just the identifier. For a sort on 0x00050003 (identifier
        // 5, 32-bit integer), a record that holds 5 as a string (0x0005001F) counts as having no
        // value.
        if (q.Step() == SQLITE_ROW && static_cast<uint32_t>(q.Int(0)) == sort_.props[i]) {
          p.tag = sort_.props[i];
          p.data = q.Blob(1);
        }
        // A key is added even when nothing was found, so keys[i] always belongs to props[i]; tag 0
        // marks the missing value.
        k.keys.push_back(std::move(p));
      }
    }
    // The sort is stable and its input is in order of writing, so records with equal keys stay in
    // that order.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
      for (size_t i = 0; i < count; ++i) {
        const uint32_t flags = sort_.flags[i];
        const bool has_a = a.keys[i].tag != 0, has_b = b.keys[i].tag != 0;
        int c = 0;
        // Decided before the descending flag is applied, so that flag does not move missing
        // values. Descending over 3, missing, 7 gives 7, 3, missing; with kSortUnknownFirst added
        // it gives missing, 7, 3.
        if (has_a != has_b) {
          // A missing value sorts last unless the order puts unknown values first.
          const bool first = (flags & kSortUnknownFirst) != 0;
          c = has_a == first ? 1 : -1;
          return c < 0;
        }
        // When both values are missing, c stays 0 and the next sort property decides.
        if (has_a) c = CompareValues(a.keys[i], b.keys[i], flags);
        if (flags & kSortDescending) c = -c;
        if (c != 0) return c < 0;
      }
      return false;
    });
  }
  order_.reserve(keyed.size());
  for (const Keyed& k : keyed) order_.push_back(k.oid);
  // Read while the volume's mutex is still held. Writers raise the counter under the same mutex,
  // so the number matches the rows just listed.
  order_version_ = v.changes.load();
  order_valid_ = true;
  return err::kOk;
}

ErrorCode OpenDatabase::SeekIndex(uint32_t index, Oid* record) {
  // The counter sees only additions and deletions made through this process. Seeking to index 0
  // therefore always reads the list anew, which also picks up records written by other processes.
  if (!order_valid_ || order_version_ != volume_->changes.load() || index == 0) {
    if (ErrorCode e = RefreshOrder()) return e;
  }
  // An empty database fails here even for index 0, and a failed seek leaves the current position
  // unchanged.
  if (index >= order_.size()) return err::kSeek;
  position_ = index;
  if (record != nullptr) *record = order_[index];
  return err::kOk;
}

ErrorCode OpenDatabase::SeekOid(Oid record) {
  if (!order_valid_ || order_version_ != volume_->changes.load()) {
    if (ErrorCode e = RefreshOrder()) return e;
  }
  // A linear search, so the cost grows with the number of records in the database.
  const auto it = std::find(order_.begin(), order_.end(), record);
  if (it == order_.end()) return err::kSeek;
  position_ = static_cast<size_t>(it - order_.begin());
  return err::kOk;
}

ErrorCode OpenDatabase::ReadRecord(std::vector<Property>* properties, Oid* record) {
  // A stale but valid list is kept on purpose here, since position_ is an index into it. With
  // records A, B, C and A just read, position_ is 1; if A is then deleted, the old list still
  // gives B next, while a fresh list B, C would skip to C. The refresh comes before the lock
  // because RefreshOrder takes the same mutex.
  if (!order_valid_) {
    if (ErrorCode e = RefreshOrder()) return e;
  }
  StoreVolume& v = *volume_;
  std::lock_guard<std::mutex> lock(v.mutex);
  // Records deleted since the order was taken are passed over.
  while (position_ < order_.size() && !RecordOf(v, order_[position_], oid_)) ++position_;
  if (position_ >= order_.size()) return err::kNoMoreItems;
  const Oid current = order_[position_];
  properties->clear();
  Statement q(*v.db, "SELECT tag, data FROM properties WHERE record=? ORDER BY id");
  q.Bind(1, current);
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) properties->push_back({static_cast<uint32_t>(q.Int(0)), q.Blob(1)});
  if (rc != SQLITE_DONE) return ErrorFromSqlite(rc);
  if (record != nullptr) *record = current;
  // Without automatic advance the position stays, and the next read returns the same record again.
  if (auto_advance_) ++position_;
  return err::kOk;
}

// Checks all properties before locking, so a bad one is refused before anything is written.
// Properties not named in the call keep their values, and an empty list still creates a record
// when `record` is 0.
ErrorCode OpenDatabase::WriteRecord(Oid record, const std::vector<Property>& properties, Oid* written) {
  for (const Property& p : properties) {
    if (!KnownType(p.type())) return err::kInvalidParameter;
    const size_t fixed = FixedValueSize(p.type());
    if (fixed != 0 && p.data.size() != fixed) return err::kInvalidParameter;
    if (p.type() == kPropString && p.data.size() % 2 != 0) return err::kInvalidParameter;
  }
  StoreVolume& v = *volume_;
  std::lock_guard<std::mutex> lock(v.mutex);
  Transaction tx(*v.db);
  if (ErrorCode e = tx.error()) return e;
  // The database may have been deleted while this handle was open; without the check, records
  // could be added that belong to no database.
  if (!DatabaseExists(v, oid_)) return err::kInvalidParameter;
  Oid target = record;
  if (target == 0) {
    if (ErrorCode e = AllocateOid(v, &target)) return e;
    Statement insert(*v.db, "INSERT INTO records(oid, db) VALUES(?, ?)");
    insert.Bind(1, target).Bind(2, oid_);
    if (ErrorCode e = insert.Run()) return e;
  } else if (!RecordOf(v, target, oid_)) {
    return err::kInvalidParameter;
  }
  // The row is replaced by record and identifier, so a property written with a new type takes the
  // place of the old one. If the list names an identifier twice, the later entry wins.
  Statement put(*v.db, "INSERT OR REPLACE INTO properties(record, id, tag, data) VALUES(?, ?, ?, ?)");
  for (const Property& p : properties) {
    put.Reset();
    put.Bind(1, target).Bind(2, p.id()).Bind(3, p.tag).BindBlob(4, p.data.data(), p.data.size());
    if (ErrorCode e = put.Run()) return e;
  }
  if (ErrorCode e = TouchDatabase(v, oid_)) return e;
  if (ErrorCode e = tx.Commit()) return e;
  // Only a new record changes which records exist, so rewriting one does not make other handles'
  // lists stale.
  if (record == 0) v.changes.fetch_add(1);
  // New values can move a record within this handle's sort order, so the next read or seek sorts
  // again. Without a sort order the list can stay.
  if (sorted_) order_valid_ = false;
  if (written != nullptr) *written = target;
  return err::kOk;
}

ErrorCode OpenDatabase::DeleteRecord(Oid record) {
  StoreVolume& v = *volume_;
  std::lock_guard<std::mutex> lock(v.mutex);
  Transaction tx(*v.db);
  if (ErrorCode e = tx.error()) return e;
  if (!RecordOf(v, record, oid_)) return err::kInvalidParameter;
  // Properties go first, in the same transaction, since nothing in the schema removes them along
  // with their record.
  Statement props(*v.db, "DELETE FROM properties WHERE record=?");
  props.Bind(1, record);
  if (ErrorCode e = props.Run()) return e;
  Statement rec(*v.db, "DELETE FROM records WHERE oid=?");
  rec.Bind(1, record);
  if (ErrorCode e = rec.Run()) return e;
  if (ErrorCode e = TouchDatabase(v, oid_)) return e;
  if (ErrorCode e = tx.Commit()) return e;
  v.changes.fetch_add(1);
  return err::kOk;
}

ObjectStore::ObjectStore(Device& device) : device_(device) {}
ObjectStore::~ObjectStore() = default;

// Asked again on each use of the default volume, so a changed registry value takes effect with the
// next call. An empty value or one of another type falls back to the fixed path.
std::u16string ObjectStore::DefaultVolumePath() {
  RegValue value;
  if (device_.registry().GetValue(RegRoot::kLocalMachine, u"System\\ObjectStore", u"DefaultDBVol", &value) ==
          err::kOk &&
      (value.type == kRegSz || value.type == kRegExpandSz)) {
    std::u16string path = RegDataToString(value.data);
    if (!path.empty()) return path;
  }
  return u"\\Documents and Settings\\default.vol";
}

// Sets *out only after the file is open and seeded, so on failure the caller's previous volume
// stays in place.
ErrorCode ObjectStore::OpenVolumeFile(std::u16string_view path, bool create, std::shared_ptr<StoreVolume>* out) {
  if (path.empty() || path[0] != u'\\') return err::kInvalidParameter;
  FileSystem& files = device_.files();
  uint32_t attributes = 0;
  const ErrorCode present = files.GetAttributes(path, &attributes);
  if (present == err::kOk && (attributes & kAttrDirectory)) return err::kAccessDenied;
  // Of the failures, only a missing file may continue, and only when creating; a missing folder or
  // other path error goes back to the caller.
  if (present != err::kOk && (!create || present != err::kFileNotFound)) return present;
  std::string host;
  if (ErrorCode e = files.HostPath(path, &host)) return e;
  auto volume = std::make_shared<StoreVolume>();
  volume->device = &device_;
  volume->path = std::u16string(path);
  if (ErrorCode e = SqliteDb::OpenContent(host, create, kVolumeSchema, &volume->db)) return e;
  // OR IGNORE keeps the counter of an existing volume; the random start counts only the first
  // time.
  Statement seed(*volume->db, "INSERT OR IGNORE INTO volume(key, value) VALUES('next_oid', ?)");
  seed.Bind(1, RandomFirstOid());
  if (ErrorCode e = seed.Run()) return e;
  *out = std::move(volume);
  return err::kOk;
}

ErrorCode ObjectStore::VolumeFor(const VolumeId& id, std::shared_ptr<StoreVolume>* volume) {
  if (id.is_default()) {
    const std::u16string path = DefaultVolumePath();
    std::lock_guard<std::mutex> lock(mutex_);
    // Handles opened on the earlier default volume keep it alive through their own pointers when
    // the path changes.
    if (default_volume_ == nullptr || default_volume_->path != path) {
      // Creates only the folder directly above the file, "\Documents and Settings" for the
      // fallback path. For a file in the root, cut is 0 and there is no folder to make.
      const size_t cut = path.rfind(u'\\');
      if (cut != std::u16string::npos && cut > 0) {
        const ErrorCode made = device_.files().CreateDirectory(path.substr(0, cut));
        if (made != err::kOk && made != err::kAlreadyExists) return made;
      }
      if (ErrorCode e = OpenVolumeFile(path, true, &default_volume_)) return e;
    }
    *volume = default_volume_;
    return err::kOk;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Mount& m : mounts_) {
    if (m.id == id) {
      *volume = m.volume;
      return err::kOk;
    }
  }
  return err::kInvalidParameter;
}

ErrorCode ObjectStore::MountVolume(std::u16string_view path, bool create, VolumeId* id) {
  // Mounts are matched by upper-case path, so spellings that differ only in case share one
  // StoreVolume and with it one mutex and one change counter.
  const std::u16string key = ToUpper(path);
  std::lock_guard<std::mutex> lock(mutex_);
  for (Mount& m : mounts_) {
    if (m.key == key) {
      ++m.count;
      *id = m.id;
      return err::kOk;
    }
  }
  Mount mount;
  if (ErrorCode e = OpenVolumeFile(path, create, &mount.volume)) return e;
  // The number is taken only after the file has opened; the first mount gets {1, kMountMark, 0,
  // 0}.
  mount.id = VolumeId{{next_mount_++, kMountMark, 0, 0}};
  mount.key = key;
  mount.count = 1;
  *id = mount.id;
  mounts_.push_back(std::move(mount));
  return err::kOk;
}

ErrorCode ObjectStore::UnmountVolume(const VolumeId& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = mounts_.begin(); it != mounts_.end(); ++it) {
    if (it->id == id) {
      // Erasing drops the mount's reference only. Returning at once matters too, because the
      // iterator is invalid afterwards.
      if (--it->count == 0) mounts_.erase(it);
      return err::kOk;
    }
  }
  return err::kInvalidParameter;
}

ErrorCode ObjectStore::FlushVolume(const VolumeId* id) {
  if (id == nullptr || id->is_default()) return err::kOk;
  std::shared_ptr<StoreVolume> volume;
  return VolumeFor(*id, &volume);
}

ErrorCode ObjectStore::FindFirstDatabase(const VolumeId& id, uint32_t type, std::unique_ptr<DatabaseFind>* find) {
  std::shared_ptr<StoreVolume> volume;
  if (ErrorCode e = VolumeFor(id, &volume)) return e;
  std::unique_ptr<DatabaseFind> f(new DatabaseFind());
  {
    std::lock_guard<std::mutex> lock(volume->mutex);
    Statement q(*volume->db, type == 0 ? "SELECT oid FROM databases ORDER BY oid"
                                       : "SELECT oid FROM databases WHERE type=? ORDER BY oid");
    if (type != 0) q.Bind(1, type);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) f->oids_.push_back(static_cast<Oid>(q.Int(0)));
    if (rc != SQLITE_DONE) return ErrorFromSqlite(rc);
  }
  f->volume_ = std::move(volume);
  *find = std::move(f);
  return err::kOk;
}

ErrorCode ObjectStore::GetDatabaseInfo(const VolumeId& id, Oid oid, DatabaseInfo* info) {
  // Declared before the lock so that it is destroyed after it: if the volume is unmounted
  // meanwhile, this reference keeps the mutex and the connection alive until both are released.
  std::shared_ptr<StoreVolume> volume;
  if (ErrorCode e = VolumeFor(id, &volume)) return e;
  std::lock_guard<std::mutex> lock(volume->mutex);
  Statement q(*volume->db, "SELECT name, type, flags, num_sort, sort_orders, modified FROM databases WHERE oid=?");
  q.Bind(1, oid);
  const int rc = q.Step();
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? err::kInvalidParameter : ErrorFromSqlite(rc);
  // The sort orders are kept as the information record stores them.
  std::array<uint8_t, kDatabaseInfoSize> bytes{};
  const std::vector<uint8_t> sorts = q.Blob(4);
  // The sort orders are the last 4 × 32 = 128 of the 220 bytes, hence offset 92. A shorter stored
  // blob leaves the rest zero, a longer one is cut.
  std::memcpy(bytes.data() + 92, sorts.data(), std::min<size_t>(sorts.size(), 128));
  DatabaseInfo out = DecodeDatabaseInfo(bytes.data());
  out.version = 2;
  out.name = FromUtf8(q.Text(0));
  out.type = static_cast<uint32_t>(q.Int(1));
  // Only the upper 16 bits come from the table; the lower ones are the validity bits, set here for
  // each answer.
  out.flags = (static_cast<uint32_t>(q.Int(2)) & 0xFFFF0000u) | kDbValidName | kDbValidType | kDbValidSortSpec |
              kDbValidModTime | kDbValidDbFlags;
  out.num_sort_orders = static_cast<uint16_t>(q.Int(3));
  out.last_modified = static_cast<uint64_t>(q.Int(5));
  // Both figures are counted afresh on each call. COALESCE turns the null sum of a database
  // without properties into 0, and the size stops at 0xFFFFFFFF instead of wrapping.
  Statement counts(*volume->db,
                   "SELECT (SELECT COUNT(*) FROM records WHERE db=?1),"
                   " (SELECT COALESCE(SUM(LENGTH(p.data)), 0) FROM records r JOIN properties p ON p.record=r.oid"
                   " WHERE r.db=?1)");
  counts.Bind(1, oid);
  if (counts.Step() != SQLITE_ROW) return counts.error() ? counts.error() : err::kInvalidData;
  out.num_records = static_cast<uint32_t>(counts.Int(0));
  out.size = static_cast<uint32_t>(std::min<int64_t>(counts.Int(1), 0xFFFFFFFF));
  *info = std::move(out);
  return err::kOk;
}

ErrorCode ObjectStore::Open(const VolumeId& id, Oid oid, std::u16string_view name, const SortOrderSpec* sort,
                            bool auto_advance, std::unique_ptr<OpenDatabase>* db) {
  std::shared_ptr<StoreVolume> volume;
  if (ErrorCode e = VolumeFor(id, &volume)) return e;
  Oid found = 0;
  {
    std::lock_guard<std::mutex> lock(volume->mutex);
    // A nonzero identifier takes precedence, and the name is then ignored.
    Statement q(*volume->db, oid != 0 ? "SELECT oid FROM databases WHERE oid=?"
                                      : "SELECT oid FROM databases WHERE name_key=?");
    if (oid != 0) {
      q.Bind(1, oid);
    } else {
      q.Bind(1, NameKey(name));
    }
    const int rc = q.Step();
    if (rc == SQLITE_DONE) return err::kFileNotFound;
    if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
    found = static_cast<Oid>(q.Int(0));
  }
  std::unique_ptr<OpenDatabase> handle(new OpenDatabase());
  handle->volume_ = std::move(volume);
  handle->oid_ = found;
  handle->auto_advance_ = auto_advance;
  // The specification is copied, so the caller's may go away. The list itself is not built until
  // the first read or seek.
  if (sort != nullptr && sort->num_props > 0) {
    handle->sorted_ = true;
    handle->sort_ = *sort;
  }
  *db = std::move(handle);
  return err::kOk;
}

ErrorCode ObjectStore::CreateDatabase(const VolumeId& id, const DatabaseInfo& info, Oid* oid) {
  // Allows names of 1 to 31 characters, since the 32 include the terminator; EncodeDatabaseInfo
  // would cut a longer one.
  if (info.name.empty() || info.name.size() >= kDatabaseNameChars || info.num_sort_orders > kMaxSortOrders) {
    return err::kInvalidParameter;
  }
  std::shared_ptr<StoreVolume> volume;
  if (ErrorCode e = VolumeFor(id, &volume)) return e;
  StoreVolume& v = *volume;
  std::lock_guard<std::mutex> lock(v.mutex);
  Transaction tx(*v.db);
  if (ErrorCode e = tx.error()) return e;
  {
    // Asked first so that a taken name gives its own error code rather than the failure of the
    // UNIQUE constraint on name_key.
    Statement q(*v.db, "SELECT 1 FROM databases WHERE name_key=?");
    q.Bind(1, NameKey(info.name));
    if (q.Step() == SQLITE_ROW) return err::kDupName;
  }
  Oid created = 0;
  if (ErrorCode e = AllocateOid(v, &created)) return e;
  const std::array<uint8_t, kDatabaseInfoSize> bytes = EncodeDatabaseInfo(info);
  Statement insert(*v.db,
                   "INSERT INTO databases(oid, name, name_key, type, flags, num_sort, sort_orders, modified)"
                   " VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
  insert.Bind(1, created)
      .Bind(2, ToUtf8(info.name))
      .Bind(3, NameKey(info.name))
      .Bind(4, info.type)
      .Bind(5, info.flags & 0xFFFF0000u)
      .Bind(6, info.num_sort_orders)
      .BindBlob(7, bytes.data() + 92, 128)
      .Bind(8, static_cast<int64_t>(device_.clock().LocalNow()));
  if (ErrorCode e = insert.Run()) return e;
  if (ErrorCode e = tx.Commit()) return e;
  *oid = created;
  return err::kOk;
}

ErrorCode ObjectStore::DeleteDatabase(const VolumeId& id, Oid oid) {
  std::shared_ptr<StoreVolume> volume;
  if (ErrorCode e = VolumeFor(id, &volume)) return e;
  StoreVolume& v = *volume;
  std::lock_guard<std::mutex> lock(v.mutex);
  Transaction tx(*v.db);
  if (ErrorCode e = tx.error()) return e;
  // The deletes below would succeed without matching a row, so an unknown identifier has to be
  // refused here.
  if (!DatabaseExists(v, oid)) return err::kInvalidParameter;
  // The order matters: the properties are found through the rows in records, so those rows must
  // still be there when the first statement runs.
  for (const char* sql : {"DELETE FROM properties WHERE record IN (SELECT oid FROM records WHERE db=?)",
                          "DELETE FROM records WHERE db=?", "DELETE FROM databases WHERE oid=?"}) {
    Statement s(*v.db, sql);
    s.Bind(1, oid);
    if (ErrorCode e = s.Run()) return e;
  }
  if (ErrorCode e = tx.Commit()) return e;
  // Makes open handles' lists stale; their next seek finds no records, and reads pass over the
  // deleted ones to the end.
  v.changes.fetch_add(1);
  return err::kOk;
}

}  // namespace talvo::platform
