/*
 * Counts the bytes passing through and, if asked, keeps their CRC-32; a layer made by ForReading
 * also checks both against expected values.
 */
#include "archive/crc_layer.h"

#include <zlib.h>

#include "archive/zip_format.h"

namespace talvo {

std::unique_ptr<CrcLayer> CrcLayer::ForReading(std::unique_ptr<EntryLayer> below, uint32_t expected_crc,
                                               uint64_t expected_size) {
  auto layer = std::make_unique<CrcLayer>(std::move(below), true);
  layer->check_ = true;
  layer->expected_crc_ = expected_crc;
  layer->expected_size_ = expected_size;
  return layer;
}

ErrorCode CrcLayer::Write(const uint8_t* data, size_t size) {
  // Tested before anything changes, so a refused write leaves count and CRC alone.
  if (count_ + size > ZipSizeLimit()) return err::kFileTooLarge;
  if (compute_crc_) crc_ = static_cast<uint32_t>(crc32_z(crc_, data, size));
  count_ += size;
  return below_->Write(data, size);
}

ErrorCode CrcLayer::Read(uint8_t* buffer, size_t size, size_t* got) {
  const ErrorCode error = below_->Read(buffer, size, got);
  if (*got > 0) {
    if (compute_crc_) crc_ = static_cast<uint32_t>(crc32_z(crc_, buffer, *got));
    count_ += *got;
  }
  // kZipCorrupted goes on to the checks because AesLayer can return it together with the last
  // bytes; a wrong size or CRC then replaces it.
  if (!check_ || (error != err::kOk && error != err::kZipCorrupted)) return error;
  if (count_ > expected_size_) return err::kCrc;
  const bool ended = error == err::kOk && *got == 0;
  if (ended && count_ != expected_size_) return err::kCrc;
  // Tested once the expected size is reached, without waiting for a read that returns nothing.
  if (count_ == expected_size_ && crc_ != expected_crc_) return err::kCrc;
  return error;
}

}  // namespace talvo
