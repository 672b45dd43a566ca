/*
 * Passes an entry's bytes to and from the archive at a position of its own. Read and Write seek
 * there first, so the archive stream may be moved between calls, and then advance position and
 * count together.
 */
#include "archive/stored_layer.h"

#include <algorithm>

#include "archive/zip_format.h"

namespace talvo {

std::unique_ptr<StoredLayer> StoredLayer::ForWriting(ByteStream* archive, uint64_t position) {
  return std::unique_ptr<StoredLayer>(new StoredLayer(archive, position, 0));
}

std::unique_ptr<StoredLayer> StoredLayer::ForReading(ByteStream* archive, uint64_t position,
                                                     uint64_t length) {
  return std::unique_ptr<StoredLayer>(new StoredLayer(archive, position, length));
}

ErrorCode StoredLayer::Write(const uint8_t* data, size_t size) {
  // Tested before the write, so a refused call changes neither the archive nor the count.
  if (count_ + size > ZipSizeLimit()) return err::kFileTooLarge;
  ErrorCode error = archive_->Seek(position_);
  if (error == err::kOk) error = archive_->Write(data, static_cast<uint32_t>(size));
  if (error != err::kOk) return error;
  position_ += size;
  count_ += size;
  return err::kOk;
}

ErrorCode StoredLayer::Read(uint8_t* buffer, size_t size, size_t* got) {
  *got = 0;
  // With length 100 and 90 bytes already read, a request for 32 becomes 10; at the end it becomes
  // 0, which is success with nothing read.
  const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>({size, length_ - count_, 0xFFFFFFFFull}));
  if (wanted == 0) return err::kOk;
  ErrorCode error = archive_->Seek(position_);
  uint32_t read = 0;
  if (error == err::kOk) error = archive_->Read(buffer, wanted, &read);
  position_ += read;
  count_ += read;
  *got = read;
  if (error != err::kOk) return error;
  return read == wanted ? err::kOk : err::kZipTruncated;
}

}  // namespace talvo
