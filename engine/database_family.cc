#include "engine/database_family.h"

namespace talvo {

ErrorCode DatabaseFamily::WriteToEntry(const BackupItem&, ZipEntryStream*, const ItemWork&, bool,
                                       uint64_t* copied) const {
  *copied = 0;
  return err::kNotSupported;
}

ErrorCode DatabaseFamily::CompareWithEntry(const BackupItem&, ZipEntryStream*, const ItemWork&,
                                           bool* equal) const {
  *equal = false;
  return err::kOk;
}

ErrorCode DatabaseFamily::RestoreFromEntry(const BackupItem&, ZipEntryStream*, const ItemRestoreRequest&,
                                           const ItemWork&, ItemRestoreOutcome*) const {
  return err::kNotSupported;
}

}  // namespace talvo
