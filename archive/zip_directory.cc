/*
 * Finds a ZIP archive's central directory from the end of the file: the end record gives the
 * directory's size, the size gives its start, and the records are then walked forward from there.
 * The room left before the end record is checked before each fixed part and again before the name
 * and extra field. Entries gather in a local list that reaches the output only after the last
 * record parsed, so a failure leaves the output empty.
 */
#include "archive/zip_directory.h"

#include <algorithm>
#include <string>

#include "base/byte_order.h"
#include "base/text.h"

namespace talvo {

ErrorCode ReadZipDirectory(ByteStream* in, ZipDirectory* out) {
  out->entries.clear();
  out->directory_start = 0;
  out->end_record_pos = 0;
  const uint64_t size = in->Size();
  if (size == 0) return err::kOk;
  if (size < kEndRecordSize) return err::kZipCorrupted;
  // Positions are kept in 32-bit fields such as directory_pos, which a larger file would overflow.
  if (size > 0xFFFFFFFFull) return err::kFileTooLarge;

  const uint64_t end_pos = size - kEndRecordSize;
  uint8_t end[kEndRecordSize];
  ErrorCode error = in->Seek(end_pos);
  if (error == err::kOk) error = in->ReadFully(end, sizeof(end), err::kZipTruncated);
  if (error != err::kOk) return error;
  if (GetLe32(end) != kEndRecordSignature) return err::kZipCorrupted;
  const uint16_t count = GetLe16(end + 8);
  const uint32_t directory_size = GetLe32(end + 12);
  const uint32_t directory_offset = GetLe32(end + 16);
  // The size is tested first so that the subtraction cannot wrap. With end_pos 1000 and a size of
  // 200 the directory starts at 800, and a stored offset up to 800 is accepted; the start itself
  // comes from the size, not from that offset.
  if (directory_size > end_pos || end_pos - directory_size < directory_offset) {
    return err::kZipCorrupted;
  }
  const uint64_t start = end_pos - directory_size;

  std::vector<std::unique_ptr<ZipEntry>> entries;
  // The count is a 16-bit value, so even a false one reserves no more than 65535 pointers.
  entries.reserve(count);
  uint64_t pos = start;
  std::string name_utf8;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t r[kCentralRecordSize];
    // pos never passes end_pos, because the length check below keeps the name and extra field in
    // front of it; the subtraction therefore cannot wrap.
    if (end_pos - pos < kCentralRecordSize) return err::kZipTruncated;
    error = in->Seek(pos);
    if (error == err::kOk) error = in->ReadFully(r, sizeof(r), err::kZipTruncated);
    if (error != err::kOk) return error;
    if (GetLe32(r) != kCentralRecordSignature) return err::kZipNoDirSignature;
    const uint16_t name_length = GetLe16(r + central::kNameLength);
    const uint16_t extra_length = GetLe16(r + central::kExtraLength);
    if (name_length == 0 || name_length > kMaxNameBytes) return err::kZipCorrupted;
    // Only the AES field is understood; anything else would be copied wrongly later.
    if ((extra_length != 0 && extra_length != kAesExtraFieldSize) ||
        GetLe16(r + central::kCommentLength) != 0) {
      return err::kZipCorrupted;
    }
    if (end_pos - pos - kCentralRecordSize < static_cast<uint64_t>(name_length) + extra_length) {
      return err::kZipTruncated;
    }
    name_utf8.resize(name_length);
    // The stream already stands behind the fixed part, so the name and then the extra field are
    // read on without another seek.
    error = in->ReadFully(name_utf8.data(), name_length, err::kZipTruncated);
    if (error != err::kOk) return error;

    auto entry = std::make_unique<ZipEntry>();
    entry->name = FromUtf8(name_utf8);
    entry->directory_pos = static_cast<uint32_t>(pos);
    entry->header_offset = GetLe32(r + central::kHeaderOffset);
    entry->modified = FromDosDateTime(GetLe16(r + central::kDate), GetLe16(r + central::kTime));
    entry->size = GetLe32(r + central::kSize);
    entry->crc = GetLe32(r + central::kCrc);
    entry->compressed_size = GetLe32(r + central::kCompressedSize);
    entry->attributes = static_cast<uint8_t>(r[central::kExternalAttributes] & kStoredAttributeMask);
    entry->method = GetLe16(r + central::kMethod);
    if ((GetLe16(r + central::kFlags) & kGpEncrypted) != 0) entry->flags |= kEntryEncrypted;
    if (extra_length == kAesExtraFieldSize) {
      uint8_t extra[kAesExtraFieldSize];
      error = in->ReadFully(extra, sizeof(extra), err::kZipTruncated);
      if (error != err::kOk) return error;
      uint16_t method = 0;
      error = ParseAesExtraField(extra, &method);
      if (error != err::kOk) return error;
      // For AES entries the record's own method field does not name the compression; the extra
      // field does, and its value replaces the one set above.
      entry->method = method;
      entry->flags |= kEntryAes | kEntryEncrypted;
      if (!AesFieldKeepsCrc(extra)) entry->flags |= kEntryCrcNotKept;
    }
    entries.push_back(std::move(entry));
    pos += kCentralRecordSize + name_length + extra_length;
  }
  // From here on the list order is no longer the file's order; directory_pos still tells where
  // each record lies.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const std::unique_ptr<ZipEntry>& a, const std::unique_ptr<ZipEntry>& b) {
                     return a->name < b->name;
                   });
  out->entries = std::move(entries);
  out->directory_start = start;
  out->end_record_pos = end_pos;
  return err::kOk;
}

}  // namespace talvo
