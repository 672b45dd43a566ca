#pragma once
// The bottom of every entry stream: the bytes of the entry's data region in the archive
// (encryption header, data, AES code), passed through unchanged.

#include <cstdint>

#include "archive/byte_stream.h"
#include "archive/entry_layer.h"

namespace talvo {

class StoredLayer final : public EntryLayer {
 public:
  // Writing at `position` of `archive` (not owned), counting what goes out. The count is
  // the compressed size of the entry; going past the format's 32-bit limit gives 223.
  static std::unique_ptr<StoredLayer> ForWriting(ByteStream* archive, uint64_t position);
  // Reading `length` bytes from `position`. Data that ends before gives 0x2000012E.
  static std::unique_ptr<StoredLayer> ForReading(ByteStream* archive, uint64_t position,
                                                 uint64_t length);

  [[nodiscard]] ErrorCode Write(const uint8_t* data, size_t size) override;
  [[nodiscard]] ErrorCode Read(uint8_t* buffer, size_t size, size_t* got) override;
  [[nodiscard]] ErrorCode Finish() override { return err::kOk; }

  uint64_t count() const { return count_; }  // bytes written or read so far
  uint64_t position() const { return position_; }

 private:
  StoredLayer(ByteStream* archive, uint64_t position, uint64_t length)
      : archive_(archive), position_(position), length_(length) {}

  ByteStream* archive_;
  uint64_t position_;
  uint64_t length_;  // reading only
  uint64_t count_ = 0;
};

}  // namespace talvo
