#pragma once
// The family of the message store's items: its folders and files (message bodies and
// attachments) are kept like those of the file system, its databases like the other
// databases. The names of message files that carry identifiers are rewritten by the
// restore before the family writes them (restore/restore_item.cc).

#include "engine/database_family.h"
#include "engine/file_family.h"
#include "engine/item_family.h"

namespace talvo {

class MessageFamily final : public ItemFamily {
 public:
  std::u16string_view name() const override { return u"messages"; }
  [[nodiscard]] ErrorCode WriteToEntry(const BackupItem& item, ZipEntryStream* stream, const ItemWork& work,
                         bool advance_by_bytes, uint64_t* copied) const override;
  [[nodiscard]] ErrorCode CompareWithEntry(const BackupItem& item, ZipEntryStream* entry, const ItemWork& work,
                             bool* equal) const override;
  [[nodiscard]] ErrorCode RestoreFromEntry(const BackupItem& item, ZipEntryStream* entry, const ItemRestoreRequest& request,
                             const ItemWork& work, ItemRestoreOutcome* outcome) const override;

 private:
  // The family that keeps this kind's content like its own.
  const ItemFamily& Like(uint32_t kind) const;

  FileFamily files_;
  DatabaseFamily databases_;
};

}  // namespace talvo
