#pragma once
// The differences check (operation kind 8) and its content recompare (kind 9). The check
// compares the project's items on the device with a backup set by date and size only
// (registry roots, databases and folders, which have no useful date, by content) and
// leaves on each item where it stands, in its date and content states:
//
//   1 only on the device, 2 different (sizes at equal times, or content), 4 newer on the
//   device, 8 older on the device, 16 only in the set, 32 equal.
//
// It then selects the items that a following restore (restore side: 2, 4, 8, 16) or
// backup (backup side: 1, 2, 4, 8) of the differences would act on. Items compared by
// date get the content state 2 (not compared yet) until the recompare compares them by
// content and marks the equal ones 32. Nothing is written anywhere.
//
// Threading: see engine/operation.h.

#include <cstdint>
#include <string>

#include "base/error_code.h"
#include "base/filetime.h"
#include "engine/operation.h"
#include "project/backup_item.h"

namespace talvo {

namespace platform {
class Device;
}

// The date states a side selects.
inline constexpr uint32_t kRestoreSideStates = 30;  // 2, 4, 8, 16
inline constexpr uint32_t kBackupSideStates = 15;   // 1, 2, 4, 8

class DifferencesOperation final : public Operation {
 public:
  explicit DifferencesOperation(platform::Device& device) : Operation(OperationKind::kDiff), device_(device) {}

  // Settled by the starter.
  std::u16string set_path;    // ends in a backslash
  std::u16string password;    // the set's (registry roots and databases are read)
  bool restore_side = false;

  // 0, the stop code, or the error of loading the device's items or of listing the set.
  [[nodiscard]] ErrorCode Run(OperationDriver& driver) override;

  ItemList items;
  uint32_t processed = 0;
  uint64_t elapsed = 0;

 private:
  platform::Device& device_;
};

// Compares by content the items of a differences check that were compared by date and
// are in the set. The items come from the check (move them in) and go back to it.
class RecompareOperation final : public Operation {
 public:
  explicit RecompareOperation(platform::Device& device)
      : Operation(OperationKind::kRecompareContent), device_(device) {}

  std::u16string set_path;
  std::u16string password;

  // 0; 12000 when the set holds an entry the check did not list (the set changed since;
  // the driver's owner is told "File not found");
  // the stop code; an error of listing the set.
  [[nodiscard]] ErrorCode Run(OperationDriver& driver) override;

  ItemList items;

 private:
  platform::Device& device_;
};

// Whether an item was compared by date in the differences check (files, the PIM volume
// and message files).
bool ComparedByDate(uint32_t kind);

// The date state of a device copy against its stored copy: 8 older, 4 newer, and at
// equal times (whole seconds, the device's rounded down to an even second, as the
// archive keeps them) 32 for equal sizes and 2 for different ones.
uint32_t DateState(FileTime device_time, uint64_t device_size, FileTime stored_time, uint64_t stored_size);

}  // namespace talvo
