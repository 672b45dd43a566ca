#pragma once
// The family of the object-store databases (system databases and those of the mail
// store): a database is stored as its capture, compared with a stored capture by content
// (identifiers aside), and restored by recreating it from the capture under new
// identifiers, which the restore's OidMapList records. Databases of the second kind
// (".edb") are neither captured nor restored (50).

#include "engine/item_family.h"

namespace talvo {

class DatabaseFamily final : public ItemFamily {
 public:
  std::u16string_view name() const override { return u"databases"; }
  // Also 1630 for a message database whose OID no longer names a database.
  [[nodiscard]] ErrorCode WriteToEntry(const BackupItem& item, ZipEntryStream* stream, const ItemWork& work,
                         bool advance_by_bytes, uint64_t* copied) const override;
  [[nodiscard]] ErrorCode CompareWithEntry(const BackupItem& item, ZipEntryStream* entry, const ItemWork& work,
                             bool* equal) const override;
  // Also 1630 for a path that names no volume; the capture's errors (30, 0x20000074).
  [[nodiscard]] ErrorCode RestoreFromEntry(const BackupItem& item, ZipEntryStream* entry, const ItemRestoreRequest& request,
                             const ItemWork& work, ItemRestoreOutcome* outcome) const override;
};

}  // namespace talvo
