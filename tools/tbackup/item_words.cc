#include "tools/tbackup/item_words.h"

#include "project/item_kinds.h"

namespace talvo::cli {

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

}  // namespace talvo::cli
