#pragma once
// The top of an entry stream: counts the caller's bytes and keeps the CRC-32 of them.
//
// Writing: the CRC is kept when asked; more bytes than the format's 32-bit sizes hold
// give 223.
// Reading: the data is checked against the entry's record. Once the recorded size has
// been delivered (or the data ends), a CRC-32 or a size that differs from the record is
// the data error 23, returned with the last bytes; every read after it returns it too.
// A data error from below (0x2000012F) with all the recorded bytes delivered is also 23
// when the CRC does not match, since the CRC names the damage more exactly; otherwise
// the errors of the layers below pass through unchanged.

#include <cstdint>

#include "archive/entry_layer.h"

namespace talvo {

class CrcLayer final : public EntryLayer {
 public:
  CrcLayer(std::unique_ptr<EntryLayer> below, bool compute_crc)
      : EntryLayer(std::move(below)), compute_crc_(compute_crc) {}
  // A reader that checks what it delivers against `expected_crc` and `expected_size`.
  static std::unique_ptr<CrcLayer> ForReading(std::unique_ptr<EntryLayer> below, uint32_t expected_crc,
                                              uint64_t expected_size);

  [[nodiscard]] ErrorCode Write(const uint8_t* data, size_t size) override;
  [[nodiscard]] ErrorCode Read(uint8_t* buffer, size_t size, size_t* got) override;

  uint32_t crc() const { return crc_; }
  uint64_t count() const { return count_; }

 private:
  const bool compute_crc_;
  bool check_ = false;
  uint32_t expected_crc_ = 0;
  uint64_t expected_size_ = 0;
  uint32_t crc_ = 0;
  uint64_t count_ = 0;
};

}  // namespace talvo
