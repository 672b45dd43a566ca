/*
 * Checks one item against the rules for its kind, works out the path it is written to, and hands
 * it with its opened entry to the item's family. A refused item returns before anything is
 * written. The caller's reset flag is only ever raised here, so one flag can serve a whole
 * restore.
 */
#include "restore/restore_item.h"

#include "base/text.h"
#include "platform/device.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "sysdata/message_names.h"
#include "sysdata/oid_map.h"

namespace talvo {
namespace {

bool IsFolderKind(uint32_t kind) { return (KindCategory(kind) & (kKindFolder | kKindMessageFolder)) != 0; }
bool IsFileKind(uint32_t kind) { return (KindCategory(kind) & (kKindFile | kKindPim | kKindMessageFile)) != 0; }
bool IsDatabaseKind(uint32_t kind) {
  return (KindCategory(kind) & (kKindDatabase | kKindDatabaseOther | kKindMessageDatabase)) != 0;
}

}  // namespace

bool CardHoldsPath(platform::Device& device, std::u16string_view path) {
  if (path.empty() || path[0] != u'\\') return false;
  // For "\Storage Card\a.txt" the second backslash is at 13, which gives the 12 characters
  // "Storage Card". Without a second backslash the rest of the path is the name.
  const size_t end = path.find(u'\\', 1);
  const std::u16string_view first = path.substr(1, end == std::u16string_view::npos ? path.npos : end - 1);
  for (const platform::FindData& card : device.FindFlashCards()) {
    if (EqualsNoCase(card.name, first)) return true;
  }
  return false;
}

ErrorCode RestoreItem(const BackupItem& item, ZipEntryStream* entry, const ItemWork& work, bool* reset_needed,
                      OidMapList* oid_maps, bool reprotect) {
  const uint32_t kind = item.kind;
  const uint32_t category = KindCategory(kind);
  // Stands before the checks, so an item that is refused below has asked for its reset already.
  if (category == kKindPim || category == kKindMessageFile || IsDatabaseKind(kind)) *reset_needed = true;
  if (IsFolderKind(kind) || IsFileKind(kind)) {
    if ((kind & kKindOnCard) && !CardHoldsPath(work.device, item.path)) return err::kCardNotAvailable;
    // The set's names were checked when they were read; a list from elsewhere is held to
    // the same rule before anything is written.
    if (!IsContainedDevicePath(item.path, IsFolderKind(kind))) return err::kBadPathname;
  }
  if (IsDatabaseKind(kind)) {
    // Only databases of the current kind are written; one of the second kind stays as the
    // device has it and counts as restored.
    if (category == kKindDatabaseOther) return err::kOk;
    const size_t cut = item.path.rfind(u'\\');
    // There must be a component before the last name: "\Contacts" gives 0 and is refused.
    if (cut == 0 || cut == std::u16string::npos) return err::kUnsupportedType;
    if (category == kKindMessageDatabase && !EndsWithNoCase(item.path, u".cedb")) {
      return err::kUnsupportedType;
    }
  }
  // A copy, so that the item keeps the name it has in the set while the file may be written under
  // another.
  std::u16string target = item.path;
  if (category == kKindMessageFile && oid_maps != nullptr) {
    // A rename needs the identifiers of message databases that were restored earlier with the same
    // oid_maps. Only the last name changes, never the folder.
    if (const OidMap* messages = oid_maps->MessageMap()) {
      const size_t cut = target.rfind(u'\\');
      target = target.substr(0, cut + 1) + RenamedMessageFile(std::u16string_view(target).substr(cut + 1), *messages);
    }
  }
  ItemRestoreRequest request{target, item.info, RestoreOptions{}};
  request.oid_maps = oid_maps;
  request.reprotect = reprotect;
  ItemRestoreOutcome outcome;
  const ErrorCode error = ItemFamilyFor(kind).RestoreFromEntry(item, entry, request, work, &outcome);
  if (outcome.reset_needed) *reset_needed = true;
  return error;
}

}  // namespace talvo
