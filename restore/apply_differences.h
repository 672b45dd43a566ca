#pragma once
// Acting on what a verify or a differences check found (operation kinds 5, 6, 10, 11):
// the differing items are restored onto the device, or backed up into the set, and then
// each is verified again, so that the report shows where it stands now.
//
// The items picked: after a verify, those found different (0x20000065, 0x20000064) and,
// for a backup, those not in the set (0x20000068); after a differences check, the
// selected items that are in the set (restore) or on the device (backup). Items of an
// inaccessible folder or database are never picked.
//
// A restore is the partial restore of those items (restore/restore_operation.h) without
// the exact copy; a backup is an update of the set that replaces their stored copies
// and leaves the rest of the set as it is (the set takes the time of the update, as
// every update does). Then each processed item is compared with its stored copy: its
// code becomes the comparison's result and both of its states 32 (equal) or 2.
//
// Threading: see engine/operation.h.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error_code.h"
#include "engine/operation.h"
#include "project/backup_item.h"

namespace talvo {

namespace platform {
class Device;
}
class OperationDriver;
class Prompter;

enum class DifferencesSource { kVerify, kDifferencesCheck };
enum class ApplyDirection { kToDevice, kToSet };

inline constexpr std::u16string_view kApplyErrorsPrefix = u"Error(s) occured. Showing the last one:\n";

class ApplyDifferencesOperation final : public Operation {
 public:
  ApplyDifferencesOperation(platform::Device& device, DifferencesSource source, ApplyDirection direction);

  // Settled by the starter.
  std::u16string set_path;
  std::u16string password;
  bool stop_apps = false;  // the user let applications be stopped (restore)
  ItemList items;          // the verify's or the check's result

  // 12000 when nothing was to be done; the restore's or the backup's error; else the
  // result of the second comparison (0 or the stop code).
  [[nodiscard]] ErrorCode Run(OperationDriver& driver) override;

  // What the run leaves.
  std::vector<BackupItem*> processed;  // into `items`
  bool reset_needed = false;           // the device must be reset for a restore to take effect
  ErrorCode applied = err::kOk;        // the restore's or the backup's own result
  std::u16string result_set;           // the set's path afterwards (an update renames it)

  DifferencesSource source() const { return source_; }

 private:
  void Pick();
  ErrorCode Restore(OperationDriver& driver);
  ErrorCode Backup(OperationDriver& driver);
  ErrorCode VerifyAgain(OperationDriver& driver);

  platform::Device& device_;
  DifferencesSource source_;
  ApplyDirection direction_;
};

// Whether the item would be picked.
bool PicksItem(const BackupItem& item, DifferencesSource source, ApplyDirection direction);

// Starts it on the items of the driver's last verify or differences check, or of the
// last run of this operation on a differences check (they move to the new operation). For a restore the user is asked whether applications are stopped
// (`owner`; null: they are not). 0 and a suspended worker; 170 while an operation runs;
// 87 when the last operation was none of these; 0x20000073 when the question was
// cancelled (the items then stay with the last operation).
ErrorCode StartApplyDifferences(OperationDriver* driver, platform::Device& device, ApplyDirection direction,
                                Prompter* owner);

}  // namespace talvo
