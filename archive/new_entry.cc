/*
 * Validates the name, level and password of a new entry, then builds its record and the matching
 * ZipEntry. The encryption decision comes last because it modifies both. The output is assigned
 * only on success.
 */
#include "archive/new_entry.h"

#include "archive/aes_crypto.h"
#include "archive/entry_record.h"
#include "archive/zip_format.h"
#include "base/byte_order.h"
#include "platform/device.h"

namespace talvo {

ErrorCode MakeNewEntry(std::u16string_view name, const ZipFileInfo& info, std::u16string_view password,
                       int level, bool compute_crc, bool aes, NewEntry* out) {
  if (level < 0 || level > 9) return err::kInvalidParameter;
  NewEntry made;
  ErrorCode error = EntryNameToUtf8(name, &made.name_utf8);
  if (error != err::kOk) return error;
  if (made.name_utf8.empty()) return err::kInvalidParameter;
  error = PasswordToUtf8(password, &made.options.password);
  if (error != err::kOk) return error;
  // Checked after conversion because the limit counts UTF-8 bytes, not characters.
  if (aes && made.options.password.size() > kAesMaxPasswordBytes) return kPasswordTooLong;
  made.options.level = level;
  made.options.aes = aes;
  made.options.compute_crc = compute_crc;

  auto entry = std::make_unique<ZipEntry>();
  entry->name = std::u16string(name);
  entry->record = std::make_unique<CentralRecord>(
      BuildEntryRecord(info, level, platform::CurrentDevice()->clock().LocalNow()));
  const CentralRecord& record = *entry->record;
  entry->flags = kEntryWritten;
  entry->attributes = record[central::kExternalAttributes];
  entry->method = level >= 1 ? kMethodDeflated : kMethodStored;
  // Read back from the record, so the entry shows the time in DOS precision, as stored.
  entry->modified =
      FromDosDateTime(GetLe16(record.data() + central::kDate), GetLe16(record.data() + central::kTime));
  const bool has_password = !made.options.password.empty();
  const bool encrypt = EntryQualifiesForEncryption(info, has_password);
  // With a password, an unencrypted non-folder is one declared empty. Size 0 with attributes 0x20
  // is pending; with 0x10 it is not.
  made.encryption_pending = has_password && !encrypt &&
                            ((info.mask & kInfoAttributes) == 0 || (info.attributes & 0x10) == 0);
  // Changes the record's method for AES, while `entry->method` keeps the real one.
  if (encrypt) MarkEntryEncrypted(entry->record.get(), entry.get(), aes);
  made.entry = std::move(entry);
  *out = std::move(made);
  return err::kOk;
}

}  // namespace talvo
