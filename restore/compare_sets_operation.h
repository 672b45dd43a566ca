#pragma once
// The comparison of two backup sets (operation kind 7), entry by entry: every entry of
// the first set becomes an item; the second set's entries are matched to them by path
// and kind and their contents compared. An item ends equal (0x200003E9), different
// (0x20000065), missing in the second set (0x20000067), missing in the first set
// (0x20000066), or with the error that kept its copies from being compared (23 for a copy
// that fails its CRC, 1323 for a wrong password). Besides the code, each item that is in
// both sets records how the copies' dates and sizes stand (Second): its date state is
// 32 for equal times, 4 when the second set's copy is newer and 8 when it is older.
//
// Threading: see engine/operation.h.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "archive/zip_entry.h"
#include "base/error_code.h"
#include "engine/operation.h"
#include "project/backup_item.h"

namespace talvo {

class CompareSetsOperation final : public Operation {
 public:
  CompareSetsOperation() : Operation(OperationKind::kCompareSets) {}

  // Settled by the starter.
  std::u16string first_set;      // each ends in a backslash
  std::u16string second_set;
  std::u16string first_password;
  std::u16string second_password;

  // 0, the stop code, or an error of listing either set.
  [[nodiscard]] ErrorCode Run(OperationDriver& driver) override;

  // The items carry the first set's information (or the second's for items only there).
  ItemList items;
  uint32_t processed = 0;
  uint64_t elapsed = 0;

  // What the second set records for an item that is in both sets; null otherwise.
  const ZipFileInfo* Second(const BackupItem& item) const;

 private:
  std::unordered_map<const BackupItem*, ZipFileInfo> second_;
};

}  // namespace talvo
