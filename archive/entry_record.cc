/*
 * Builds the fixed central record of a new entry and serializes it for the local header and the
 * central directory. Both outputs start from the same record, so MarkEntryEncrypted has to change
 * it before the bytes are made. The name length is not kept in the record; each output adds it.
 */
#include "archive/entry_record.h"

#include <algorithm>

#include "base/byte_order.h"

namespace talvo {

CentralRecord BuildEntryRecord(const ZipFileInfo& info, int level, FileTime now) {
  CentralRecord r{};
  PutLe32(r.data() + central::kSignature, kCentralRecordSignature);
  PutLe16(r.data() + central::kVersionMadeBy, kZipVersion);
  PutLe16(r.data() + central::kVersionNeeded, kZipVersion);
  if ((info.mask & kInfoAttributes) != 0) {
    PutLe32(r.data() + central::kExternalAttributes, info.attributes & kStoredAttributeMask);
  }
  const FileTime time = ((info.mask & kInfoTime) != 0 && info.modified != 0) ? info.modified : now;
  uint16_t dos_date = 0;
  uint16_t dos_time = 0;
  ToDosDateTime(time, &dos_date, &dos_time);
  PutLe16(r.data() + central::kTime, dos_time);
  PutLe16(r.data() + central::kDate, dos_date);
  uint16_t flags = 0;
  // Levels 8 and 9 set the first bit, 0 to 2 the second, and 3 to 7 neither.
  if (level >= 8) flags |= kGpMaximumLevel;
  if (level <= 2) flags |= kGpFastLevel;
  PutLe16(r.data() + central::kFlags, flags);
  PutLe16(r.data() + central::kMethod, level >= 1 ? kMethodDeflated : kMethodStored);
  return r;
}

bool EntryQualifiesForEncryption(const ZipFileInfo& info, bool has_password) {
  // Attributes count only when the mask declares them; otherwise the entry is not taken for a
  // folder.
  const uint32_t attributes = (info.mask & kInfoAttributes) != 0 ? info.attributes : 0;
  return has_password && (attributes & 0x10) == 0 && info.size != 0;
}

void MarkEntryEncrypted(CentralRecord* record, ZipEntry* entry, bool aes) {
  // Start from the existing flags so the level bits survive.
  uint16_t flags = GetLe16(record->data() + central::kFlags) | kGpEncrypted;
  entry->flags |= kEntryEncrypted;
  if (aes) {
    // This overwrites the real method: a level 6 entry goes from 8 to 99. The callers of the byte
    // builders therefore pass the real method separately, for the extra field.
    PutLe16(record->data() + central::kMethod, kMethodAes);
    PutLe16(record->data() + central::kExtraLength, kAesExtraFieldSize);
    entry->flags |= kEntryAes;
  } else {
    flags |= kGpDataDescriptor;
  }
  PutLe16(record->data() + central::kFlags, flags);
}

std::vector<uint8_t> LocalHeaderBytes(const CentralRecord& record, const std::string& name_utf8,
                                      bool aes, uint16_t real_method) {
  const auto header = LocalHeaderFromRecord(record, static_cast<uint16_t>(name_utf8.size()));
  const auto extra = MakeAesExtraField(real_method);
  // Sized once: the header, the name and the extra field are copied in place.
  std::vector<uint8_t> bytes(header.size() + name_utf8.size() + (aes ? extra.size() : 0));
  auto at = std::copy(header.begin(), header.end(), bytes.begin());
  at = std::copy(name_utf8.begin(), name_utf8.end(), at);
  if (aes) std::copy(extra.begin(), extra.end(), at);
  return bytes;
}

std::vector<uint8_t> CentralRecordBytes(const CentralRecord& record, const std::string& name_utf8,
                                        bool aes, uint16_t real_method) {
  std::vector<uint8_t> bytes(record.begin(), record.end());
  // Only the copy gets the name length. The extra length was set by MarkEntryEncrypted, so `aes`
  // must agree with that marking or the record's lengths will not match the bytes that follow.
  PutLe16(bytes.data() + central::kNameLength, static_cast<uint16_t>(name_utf8.size()));
  bytes.insert(bytes.end(), name_utf8.begin(), name_utf8.end());
  if (aes) {
    const auto extra = MakeAesExtraField(real_method);
    bytes.insert(bytes.end(), extra.begin(), extra.end());
  }
  return bytes;
}

}  // namespace talvo
