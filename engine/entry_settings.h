#pragma once
// How an item's archive entry is written: the compression level and the password that
// the per-file rule of the archive layer gives it under the project's settings, and
// whether AES is used.
//
// Pure functions; thread-safe.

#include <cstdint>
#include <string>

#include "archive/zip_entry.h"
#include "project/backup_item.h"

namespace talvo {

// The project's settings that decide how entries are written.
struct EntryPolicy {
  uint16_t compression = 0;    // the project's setting (0 normal, 1 maximum, 2 fastest, 3 off)
  std::u16string password;     // empty when the project does not encrypt
  bool encrypt_known_files = false;
  bool aes = false;
};

struct EntrySettings {
  int level = 6;
  std::u16string password;
  bool aes = false;
};

// Captures and message items keep the project's level and password; files follow the
// extension rule (media and archives stored, program files unencrypted unless asked).
EntrySettings EntrySettingsFor(const EntryPolicy& policy, const BackupItem& item);

// What the entry records of the item: its attributes and time where known, and its size
// (only whether it is zero matters when adding: empty entries are never encrypted).
ZipFileInfo EntryInfoFor(const BackupItem& item);

}  // namespace talvo
