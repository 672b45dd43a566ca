#pragma once
// A byte stream over a growable block of memory. A write that does not fit grows the
// block to the size needed plus 1024 bytes; a seek past the end stops at the end and
// reports 25 (seek error).

#include <cstdint>
#include <string_view>
#include <vector>

#include "archive/byte_stream.h"

namespace talvo {

class MemoryStream final : public ByteStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::string_view bytes);

  [[nodiscard]] ErrorCode Read(void* buffer, uint32_t size, uint32_t* read) override;
  [[nodiscard]] ErrorCode Write(const void* data, uint32_t size) override;
  [[nodiscard]] ErrorCode Seek(uint64_t position) override;
  uint64_t Tell() const override { return position_; }
  [[nodiscard]] ErrorCode Flush() override { return err::kOk; }
  [[nodiscard]] ErrorCode Close() override { return err::kOk; }
  uint64_t Size() const override { return size_; }

  const uint8_t* data() const { return bytes_.data(); }
  std::string_view view() const {
    return std::string_view(reinterpret_cast<const char*>(bytes_.data()), size_);
  }
  size_t capacity() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;  // allocated block; the data is its first size_ bytes
  size_t size_ = 0;
  size_t position_ = 0;
};

}  // namespace talvo
