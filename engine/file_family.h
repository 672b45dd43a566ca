#pragma once
// The family of the file system's items: files, empty folders, and the PIM volume, which
// the device keeps as a file. A file's content is its bytes; a folder has none and is
// equal to its stored entry while it exists.

#include "engine/item_family.h"

namespace talvo {

class FileFamily final : public ItemFamily {
 public:
  std::u16string_view name() const override { return u"files"; }
  [[nodiscard]] ErrorCode WriteToEntry(const BackupItem& item, ZipEntryStream* stream, const ItemWork& work,
                         bool advance_by_bytes, uint64_t* copied) const override;
  [[nodiscard]] ErrorCode CompareWithEntry(const BackupItem& item, ZipEntryStream* entry, const ItemWork& work,
                             bool* equal) const override;
  // A folder is created with every missing folder above it (one that exists is fine); a
  // file is written by RestoreFile (engine/file_restore.h).
  [[nodiscard]] ErrorCode RestoreFromEntry(const BackupItem& item, ZipEntryStream* entry, const ItemRestoreRequest& request,
                             const ItemWork& work, ItemRestoreOutcome* outcome) const override;
};

}  // namespace talvo
