/*
 * Maps item kinds, result codes and difference states to the fixed words of tbackup's output. Each
 * function returns a string literal, so the caller frees nothing and may keep the pointer. Values
 * without a case of their own fall to a default word.
 */
#include "tools/tbackup/item_words.h"

#include <string_view>

#include "project/backup_item.h"
#include "project/item_kinds.h"

namespace talvo::cli {

// The first match wins. The inaccessible flag is tested on the raw kind before the category, so
// such a folder is not reported as a plain "folder".
const char* KindWord(uint32_t kind) {
  if (kind & kKindInaccessible) return "inaccessible_folder";
  const uint32_t category = KindCategory(kind);
  if (category & kKindFile) return "file";
  if (category & kKindFolder) return "folder";
  if (category & kCategoryDatabases) return "database";
  if (category & kCategoryPim) return "pim";
  if (category & kCategoryMessages) return "message";
  if (category & kCategoryRegistry) return "registry";
  return "other";
}

// kOk does not mean success for a single item: a restored item carries kItemDone, and kOk marks
// one that was left out.
const char* RestoreStatusWord(ErrorCode status) {
  switch (status) {
    case err::kItemDone:
      return "restored";
    case err::kOk:
      return "skipped";
    case err::kAborted:
    case err::kOperationAbortedByCall:
      return "not_done";
    default:
      return "failed";
  }
}

const char* ReportResultWord(ErrorCode status) {
  switch (status) {
    case err::kItemDone: return "ok";
    case err::kItemUnchanged: return "unchanged";
    case err::kOk: return "excluded";
    case err::kAborted:
    case err::kOperationAbortedByCall: return "not_done";
    case err::kItemDiffersUnimportant: return "unimportant_difference";
    case err::kItemDiffers: return "different";
    case err::kMissingInFirstSet: return "missing_in_first";
    case err::kMissingInSecondSet: return "missing_in_second";
    case err::kOnDeviceNotInSet: return "not_in_backup";
    case err::kInSetButExcluded: return "not_in_project";
    case err::kInSetNotOnDevice: return "not_on_device";
    case err::kInSetNotSelected: return "to_be_excluded";
    case err::kCrc: return "crc_error";
    default: return "error";
  }
}

// Decides by the word, not the code: a code that gets its own case in ReportResultWord stops being
// an error here, unless its word is "error" or "crc_error".
bool IsReportError(ErrorCode status) {
  const std::string_view word = ReportResultWord(status);
  return word == "error" || word == "crc_error";
}

// A new state needs a case here, or it reads as "equal".
const char* DifferenceStateWord(uint32_t state) {
  switch (state) {
    case kStateOnlyOnDevice: return "only_on_device";
    case kStateDifferent: return "different";
    case kStateNewerOnDevice: return "newer_on_device";
    case kStateOlderOnDevice: return "older_on_device";
    case kStateOnlyInSet: return "only_in_set";
    default: return "equal";
  }
}

}  // namespace talvo::cli
