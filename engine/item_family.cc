/*
 * Maps an item kind to the object that handles its content. The choice rests on KindCategory
 * alone, so kinds of one category share a family, and callers get a reference they need not free.
 * Whatever matches no case goes to a fallback that refuses to write or restore.
 */
#include "engine/item_family.h"

#include "engine/database_family.h"
#include "engine/file_family.h"
#include "engine/message_family.h"
#include "engine/registry_family.h"
#include "project/item_kinds.h"

namespace talvo {
namespace {

// Kinds that name no item the program knows: nothing to take, nothing equal.
class UnknownFamily final : public ItemFamily {
 public:
  std::u16string_view name() const override { return u"unknown"; }
  ErrorCode WriteToEntry(const BackupItem&, ZipEntryStream*, const ItemWork&, bool, uint64_t* copied) const override {
    *copied = 0;
    return err::kNotSupported;
  }
  ErrorCode CompareWithEntry(const BackupItem&, ZipEntryStream*, const ItemWork&, bool* equal) const override {
    *equal = false;
    // Success here means that the comparison was made, with the answer that the item differs.
    return err::kOk;
  }
  ErrorCode RestoreFromEntry(const BackupItem&, ZipEntryStream*, const ItemRestoreRequest&, const ItemWork&,
                             ItemRestoreOutcome*) const override {
    return err::kNotSupported;
  }
};

}  // namespace

const ItemFamily& ItemFamilyFor(uint32_t kind) {
  // Each family is built on the first call, and only once even if several threads make that call
  // together.
  static const FileFamily files;
  static const RegistryFamily registry;
  static const DatabaseFamily databases;
  static const MessageFamily messages;
  static const UnknownFamily unknown;
  switch (KindCategory(kind)) {
    case kKindFolder:
    case kKindFile:
    case kKindPim:
      return files;
    case kKindRegClassesRoot:
    case kKindRegCurrentUser:
    case kKindRegLocalMachine:
    case kKindRegUsers:
      return registry;
    case kKindDatabase:
    case kKindDatabaseOther:
      return databases;
    case kKindMessageFolder:
    case kKindMessageFile:
    case kKindMessageDatabase:
      return messages;
    default:
      return unknown;
  }
}

}  // namespace talvo
