/*
 * Reads the start of an archive once, closes the file and picks the entry's name, CRC, size, time
 * and encryption flag straight out of the buffer. Nothing is stored in *out until the checks have
 * passed, so a failed call leaves it untouched.
 */
#include "archive/peek_first_entry.h"

#include "archive/file_stream.h"
#include "archive/zip_format.h"
#include "base/byte_order.h"
#include "base/text.h"

namespace talvo {
namespace {

// Room for the 30-byte local header and a name of up to 260 bytes.
constexpr uint32_t kPeekSize = 290;

}  // namespace

ErrorCode PeekFirstEntry(std::u16string_view path, PeekedEntry* out) {
  std::unique_ptr<FileStream> file;
  ErrorCode error = FileStream::OpenForReading(path, &file);
  if (error != err::kOk) return error;
  uint8_t bytes[kPeekSize];
  uint32_t got = 0;
  error = file->Read(bytes, sizeof(bytes), &got);
  (void)file->Close();  // a reader has nothing to flush
  if (error != err::kOk) return error;
  // The length test comes first: it keeps the header fields within the bytes read, and got -
  // kLocalHeaderSize below from wrapping.
  if (got < kLocalHeaderSize || GetLe32(bytes) != kLocalHeaderSignature) return err::kZipCorrupted;
  const uint16_t name_length = GetLe16(bytes + local::kNameLength);
  if (GetLe32(bytes + local::kCompressedSize) == 0 || name_length == 0 ||
      name_length > got - kLocalHeaderSize) {
    return err::kZipCorrupted;
  }
  out->name = FromUtf8(std::string_view(reinterpret_cast<const char*>(bytes) + kLocalHeaderSize,
                                        name_length));
  out->crc = GetLe32(bytes + local::kCrc);
  out->size = GetLe32(bytes + local::kSize);
  out->modified = FromDosDateTime(GetLe16(bytes + local::kDate), GetLe16(bytes + local::kTime));
  out->encrypted = (GetLe16(bytes + local::kFlags) & kGpEncrypted) != 0;
  return err::kOk;
}

}  // namespace talvo
