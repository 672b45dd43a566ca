#pragma once
// The family of the object-store databases (both kinds). Their captures are not part of
// the program yet: writing and restoring give 50, and a stored database always counts as
// different from the device's.

#include "engine/item_family.h"

namespace talvo {

class DatabaseFamily final : public ItemFamily {
 public:
  std::u16string_view name() const override { return u"databases"; }
  [[nodiscard]] ErrorCode WriteToEntry(const BackupItem& item, ZipEntryStream* stream, const ItemWork& work,
                         bool advance_by_bytes, uint64_t* copied) const override;
  [[nodiscard]] ErrorCode CompareWithEntry(const BackupItem& item, ZipEntryStream* entry, const ItemWork& work,
                             bool* equal) const override;
  [[nodiscard]] ErrorCode RestoreFromEntry(const BackupItem& item, ZipEntryStream* entry, const ItemRestoreRequest& request,
                             const ItemWork& work, ItemRestoreOutcome* outcome) const override;
};

}  // namespace talvo
