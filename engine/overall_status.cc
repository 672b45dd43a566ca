/*
 * Reduces the statuses of many items to one code in a single pass, with the order of the items
 * deciding between competing failures.
 */
#include "engine/overall_status.h"

#include "project/item_kinds.h"

namespace talvo {

ErrorCode OverallStatus(const ItemList& items) {
  ErrorCode result = err::kOk;
  for (const auto& item : items) {
    if (item->kind & kKindInaccessibleFolder) continue;
    switch (item->status) {
      case err::kAborted:
        if (result == err::kOk) result = item->status;
        break;
      case err::kOperationAbortedByCall:
        // The items left not done before it were stopped by the same call.
        if (result == err::kOk || result == err::kAborted) result = item->status;
        break;
      case err::kDiskFull:
      case err::kWriteFault:
      case err::kAccessDenied:
      case err::kSharingViolation:
      case err::kNotEnoughMemory:
        // Set unconditionally, so it replaces a stop code, while a later stop code cannot replace
        // it: 12000, 112, 5, 12000 gives 5.
        result = item->status;
        break;
      default:
        break;
    }
  }
  return result;
}

}  // namespace talvo
