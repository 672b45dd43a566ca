/*
 * Turns the policy and one item into the level, password and AES flag of its entry, and the item's
 * own details into the entry's ZipFileInfo.
 */
#include "engine/entry_settings.h"

#include "archive/entry_compression.h"
#include "project/item_kinds.h"

namespace talvo {

EntrySettings EntrySettingsFor(const EntryPolicy& policy, const BackupItem& item) {
  const bool plain_file = KindCategory(item.kind) == kKindFile;
  const EntryCompression chosen = ChooseEntryCompression(policy.compression, policy.password,
                                                         policy.encrypt_known_files, plain_file, item.path);
  EntrySettings settings;
  settings.level = chosen.level;
  settings.password = chosen.password;
  settings.aes = policy.aes;
  return settings;
}

ZipFileInfo EntryInfoFor(const BackupItem& item) {
  ZipFileInfo info;
  info.mask = item.info.mask & (kInfoAttributes | kInfoTime);
  info.attributes = item.info.attributes;
  info.modified = item.info.modified;
  // Sizes past 32 bits are capped: a plain cast would turn 0x100000000 into 0 and make the entry
  // look empty.
  info.size = item.info.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(item.info.size);
  return info;
}

}  // namespace talvo
