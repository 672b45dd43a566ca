#pragma once
// The family of the four registry roots: an item's content is the capture of its root
// (sysdata/registry_capture.h), compared by a fresh capture and restored into the root.

#include "engine/item_family.h"

namespace talvo {

class RegistryFamily final : public ItemFamily {
 public:
  std::u16string_view name() const override { return u"registry"; }
  // *copied is the capture's length.
  [[nodiscard]] ErrorCode WriteToEntry(const BackupItem& item, ZipEntryStream* stream, const ItemWork& work,
                         bool advance_by_bytes, uint64_t* copied) const override;
  [[nodiscard]] ErrorCode CompareWithEntry(const BackupItem& item, ZipEntryStream* entry, const ItemWork& work,
                             bool* equal) const override;
  // The capture goes into the root of the item's kind (the target path is not used);
  // with options.remove_stale what the capture does not hold is deleted afterwards.
  [[nodiscard]] ErrorCode RestoreFromEntry(const BackupItem& item, ZipEntryStream* entry, const ItemRestoreRequest& request,
                             const ItemWork& work, ItemRestoreOutcome* outcome) const override;
};

}  // namespace talvo
