#pragma once
// What a backup changed, for its summary: each item compared with the entry of the same
// name in the set it is measured against (the set being updated, or the newest set before
// a new one). An item kept by the update, or stored again with the same size and CRC-32,
// is unchanged; one stored with other content changed; one the earlier set lacks is new.
//
// Threading: the main thread, before the operation starts and after it has ended.

#include <cstdint>
#include <string_view>
#include <vector>

#include "project/backup_item.h"

namespace talvo::cli {

class EarlierEntries {
 public:
  // Reads the archive directories of `set_folder` (nothing for an empty path; archives
  // that cannot be opened count as holding nothing).
  void Read(std::u16string_view set_folder);
  size_t size() const { return entries_.size(); }

  struct Entry {
    uint64_t size = 0;
    uint32_t crc = 0;
  };
  // The entry of that name (without regard to case); of two with one name, the later.
  const Entry* Find(std::u16string_view entry_name) const;

 private:
  // Only the names' HashNoCase is kept (a set may hold tens of thousands of entries): two
  // names with one 64-bit hash would count as one, which only a summary line could show.
  struct Keyed {
    uint64_t name_hash = 0;
    Entry entry;
  };
  std::vector<Keyed> entries_;  // by name_hash, in reading order among equal hashes
};

struct BackupChanges {
  int new_items = 0;
  int changed = 0;
  int unchanged = 0;
  uint64_t bytes_total = 0;   // of every item of the backup
  uint64_t bytes_stored = 0;  // of the items stored now
};

BackupChanges CompareWithEarlier(const ItemList& items, const EarlierEntries& earlier);

}  // namespace talvo::cli
