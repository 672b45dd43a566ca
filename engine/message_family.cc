/*
 * Forwards the writing, comparing and restoring of message store items to one of two member
 * families, chosen afresh from the item's kind on each call. Arguments and results pass through
 * unchanged.
 */
#include "engine/message_family.h"

#include "project/item_kinds.h"

namespace talvo {

const ItemFamily& MessageFamily::Like(uint32_t kind) const {
  // The cast gives both arms the common base type, which the conditional operator cannot find
  // between two sibling classes. A kind outside the database category falls to the files.
  return KindCategory(kind) == kKindMessageDatabase ? static_cast<const ItemFamily&>(databases_) : files_;
}

ErrorCode MessageFamily::WriteToEntry(const BackupItem& item, ZipEntryStream* stream, const ItemWork& work,
                                      bool advance_by_bytes, uint64_t* copied) const {
  return Like(item.kind).WriteToEntry(item, stream, work, advance_by_bytes, copied);
}

ErrorCode MessageFamily::CompareWithEntry(const BackupItem& item, ZipEntryStream* entry, const ItemWork& work,
                                          bool* equal) const {
  return Like(item.kind).CompareWithEntry(item, entry, work, equal);
}

ErrorCode MessageFamily::RestoreFromEntry(const BackupItem& item, ZipEntryStream* entry,
                                          const ItemRestoreRequest& request, const ItemWork& work,
                                          ItemRestoreOutcome* outcome) const {
  return Like(item.kind).RestoreFromEntry(item, entry, request, work, outcome);
}

}  // namespace talvo
