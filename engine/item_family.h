#pragma once
// Item families. Every item kind belongs to one family, which knows that kind's content:
// how it is written into an archive entry, compared with a stored entry, and restored
// from one. The families are files and folders (with the PIM volume, which is a file on
// the device), registry roots, object-store databases and the message store's items.
// Code that touches an item's content asks ItemFamilyFor once per item and calls the
// family; no other code switches on the kind for content. A new family is a new class
// behind this interface and one more case in ItemFamilyFor.
//
// Ownership: the families are stateless objects that live as long as the program;
// ItemFamilyFor never returns null. A call works only on what ItemWork and its arguments
// give it, all owned by the caller, and keeps nothing once it returns.
// Threading: the operation's worker thread; as the families hold no state, several
// workers may use them at once. `progress` may be asked to stop by the thread that shows it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/error_code.h"
#include "core/operation_progress.h"
#include "project/backup_item.h"

namespace talvo {

namespace platform {
class Device;
}
class ZipEntryStream;
class OidMapList;

// What one call of a family works with.
struct ItemWork {
  platform::Device& device;               // the device the item lives on
  uint8_t* buffer = nullptr;              // the caller's work buffer; comparing uses its two halves
  size_t size = 0;
  OperationProgress* progress = nullptr;  // null: nobody watches, nobody cancels
};

// How a restore treats what is on the device.
struct RestoreOptions {
  bool remove_stale = true;  // registry roots: delete the keys and values the capture does not hold
};

// Where and how one item is restored.
struct ItemRestoreRequest {
  std::u16string_view target_path;  // the device path to write (the item's own unless renamed)
  ItemInfo stored;                  // size, attributes and last-write time as the entry records them
  RestoreOptions options;
  // Databases: the identifiers the restore gave anew so far, per volume (null: the item's
  // own are kept for this call only); whether protected values are protected again with
  // this device's key (off when the restore also brings back the key store).
  OidMapList* oid_maps = nullptr;
  bool reprotect = true;
};

// What a restore leaves for the run beyond its result code.
struct ItemRestoreOutcome {
  bool reset_needed = false;  // the device must be reset before the item takes effect
};

class ItemFamily {
 public:
  virtual ~ItemFamily() = default;

  // The family's name, for the trace log.
  virtual std::u16string_view name() const = 0;

  // Copies the item's content into `stream`. With `advance_by_bytes` the progress moves
  // with every piece written; otherwise it is only asked whether to stop. *copied counts
  // the bytes written (also after an error). Errors: the device's error for content that
  // cannot be opened or read (32 for a file another program holds), the stream's error,
  // the stop code, 50 for content the program cannot take yet.
  [[nodiscard]] virtual ErrorCode WriteToEntry(const BackupItem& item, ZipEntryStream* stream, const ItemWork& work,
                                 bool advance_by_bytes, uint64_t* copied) const = 0;

  // Compares the item on the device with the opened stored entry. *equal tells the
  // outcome when 0 is returned; otherwise the error kept the comparison from being made
  // (the entry's, the device's, the stop code). Content the program cannot compare yet
  // counts as different.
  [[nodiscard]] virtual ErrorCode CompareWithEntry(const BackupItem& item, ZipEntryStream* entry, const ItemWork& work,
                                     bool* equal) const = 0;

  // Writes the content of the opened entry back onto the device as `request` says.
  // Progress advances by the bytes restored. Errors: the device's error, the entry's error
  // (23 for stored data that fails its CRC), the stop code, 50 for content the program
  // cannot restore yet.
  [[nodiscard]] virtual ErrorCode RestoreFromEntry(const BackupItem& item, ZipEntryStream* entry,
                                     const ItemRestoreRequest& request, const ItemWork& work,
                                     ItemRestoreOutcome* outcome) const = 0;
};

// The family of an item kind (its category bits decide; modifier bits do not matter).
// Kinds of no family get one that takes nothing (50) and compares as different.
const ItemFamily& ItemFamilyFor(uint32_t kind);

}  // namespace talvo
