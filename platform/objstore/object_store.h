#pragma once
// The device's object store: record databases kept in database volumes. Each volume is a
// SQLite file at its device path (so it is also a file of the device); the default volume
// ("DefaultDBVol" of HKLM\System\ObjectStore, "\Documents and Settings\default.vol" when
// unset) is always there, created on first use, and is reached with VolumeId::Default()
// without mounting. A volume holds databases (name, type, flags, up to four sort orders)
// and their records, each a set of typed properties with one property per identifier.
// Databases and records carry 32-bit object identifiers that the volume hands out anew
// for everything created, as the device does: a record written back after a loss never
// gets its old identifier, and two devices give different ones.
//
// Ownership: the Device owns its store; an OpenDatabase or DatabaseFind keeps its volume
// open while it lives and must not outlive the Device.
// Threading: every method may be called from any thread; an OpenDatabase or DatabaseFind
// belongs to one thread at a time. Other processes of the device may use the same
// volumes at once (each change is its own transaction).
//
// Errors: 2 missing volume file, database or name; 3 missing folder of a volume path;
// 87 unknown volume identifier, object identifier or bad arguments; 52 a database of that
// name exists; 25 a seek that finds no record; 259 no more databases or records; 13 a
// volume file that is no volume; the file system's codes for paths.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "platform/objstore/database_info.h"

namespace talvo::platform {

class Device;
struct StoreVolume;

// The databases of a volume as they were when the search started.
class DatabaseFind {
 public:
  ~DatabaseFind();
  // The next database's identifier; 259 after the last.
  [[nodiscard]] ErrorCode Next(Oid* oid);

 private:
  friend class ObjectStore;
  DatabaseFind() = default;
  std::shared_ptr<StoreVolume> volume_;
  std::vector<Oid> oids_;
  size_t next_ = 0;
};

// An open database with its current record. The order is the sort order it was opened
// with, or the order the records were written in.
class OpenDatabase {
 public:
  ~OpenDatabase();
  Oid oid() const { return oid_; }

  // Makes record `index` (0-based, in this handle's order) the current one.
  [[nodiscard]] ErrorCode SeekIndex(uint32_t index, Oid* record);
  // Makes the record `record` the current one; 25 when the database has no such record.
  [[nodiscard]] ErrorCode SeekOid(Oid record);
  // All properties of the current record, ordered by identifier; with automatic advance
  // the next record becomes current. 259 past the last record.
  [[nodiscard]] ErrorCode ReadRecord(std::vector<Property>* properties, Oid* record);
  // `record` 0 writes a new record (its identifier in *written); otherwise the given
  // properties replace or join those of the record (87 for a record of another database).
  // Properties of unknown types are 87.
  [[nodiscard]] ErrorCode WriteRecord(Oid record, const std::vector<Property>& properties, Oid* written);
  [[nodiscard]] ErrorCode DeleteRecord(Oid record);

 private:
  friend class ObjectStore;
  OpenDatabase() = default;
  [[nodiscard]] ErrorCode RefreshOrder();

  std::shared_ptr<StoreVolume> volume_;
  Oid oid_ = 0;
  bool auto_advance_ = true;
  bool sorted_ = false;
  SortOrderSpec sort_{};
  std::vector<Oid> order_;
  uint64_t order_version_ = 0;  // the volume's change count the order was taken at
  bool order_valid_ = false;
  size_t position_ = 0;
};

class ObjectStore {
 public:
  explicit ObjectStore(Device& device);
  ~ObjectStore();
  ObjectStore(const ObjectStore&) = delete;
  ObjectStore& operator=(const ObjectStore&) = delete;

  // The default volume's device path.
  std::u16string DefaultVolumePath();

  // Mounts the volume file at device path `path` (opened existing, or created with
  // `create`). Mounting a mounted volume gives the same identifier and counts once more.
  [[nodiscard]] ErrorCode MountVolume(std::u16string_view path, bool create, VolumeId* id);
  // Takes back one mount; the volume closes with its last one and its last handle.
  [[nodiscard]] ErrorCode UnmountVolume(const VolumeId& id);
  // Makes the volume's changes durable; null: every volume. Each change is already
  // committed when it returns, so this only checks the identifier.
  [[nodiscard]] ErrorCode FlushVolume(const VolumeId* id);

  // Searches the volume's databases of `type` (0: all types).
  [[nodiscard]] ErrorCode FindFirstDatabase(const VolumeId& id, uint32_t type, std::unique_ptr<DatabaseFind>* find);
  // The information of database `oid`: validity flags set for name, type, sort orders,
  // modification time and the database flags; the size counts the records' value bytes.
  [[nodiscard]] ErrorCode GetDatabaseInfo(const VolumeId& id, Oid oid, DatabaseInfo* info);
  // Opens database `oid`, or with `oid` 0 the one named `name` (case-insensitive), in the
  // order of `sort` (null: the order of writing).
  [[nodiscard]] ErrorCode Open(const VolumeId& id, Oid oid, std::u16string_view name, const SortOrderSpec* sort,
                               bool auto_advance, std::unique_ptr<OpenDatabase>* db);
  // Creates a database from the name, type, database flags and sort orders of `info`.
  [[nodiscard]] ErrorCode CreateDatabase(const VolumeId& id, const DatabaseInfo& info, Oid* oid);
  // Deletes a database with all its records.
  [[nodiscard]] ErrorCode DeleteDatabase(const VolumeId& id, Oid oid);

 private:
  [[nodiscard]] ErrorCode VolumeFor(const VolumeId& id, std::shared_ptr<StoreVolume>* volume);
  [[nodiscard]] ErrorCode OpenVolumeFile(std::u16string_view path, bool create, std::shared_ptr<StoreVolume>* volume);

  Device& device_;
  std::mutex mutex_;  // guards the members below
  std::shared_ptr<StoreVolume> default_volume_;
  struct Mount {
    VolumeId id;
    std::u16string key;  // the path, upper case
    uint32_t count = 0;
    std::shared_ptr<StoreVolume> volume;
  };
  std::vector<Mount> mounts_;
  uint32_t next_mount_ = 1;
};

}  // namespace talvo::platform
