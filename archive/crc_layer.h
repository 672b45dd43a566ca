#pragma once
// The top of a writing entry stream: counts the caller's bytes and, when asked, keeps
// the CRC-32 of them. More bytes than the format's 32-bit sizes hold give 223.

#include <cstdint>

#include "archive/entry_layer.h"

namespace talvo {

class CrcLayer final : public EntryLayer {
 public:
  CrcLayer(std::unique_ptr<EntryLayer> below, bool compute_crc)
      : EntryLayer(std::move(below)), compute_crc_(compute_crc) {}

  ErrorCode Write(const uint8_t* data, size_t size) override;

  uint32_t crc() const { return crc_; }
  uint64_t count() const { return count_; }

 private:
  const bool compute_crc_;
  uint32_t crc_ = 0;
  uint64_t count_ = 0;
};

}  // namespace talvo
