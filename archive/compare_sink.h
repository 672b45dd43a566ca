#pragma once
// A write-only byte stream that compares: every write reads as many bytes from a source
// stream and compares them with what was written. A difference, or a source that ends
// early, makes that write and every later one report 0x20000065 (the item differs).
// Used to compare a fresh capture with the data stored in a backup set.

#include <cstdint>
#include <vector>

#include "archive/byte_stream.h"

namespace talvo {

class CompareSink final : public ByteStream {
 public:
  static constexpr uint32_t kBufferSize = 32768;

  // `source` is not owned and must outlive the sink.
  explicit CompareSink(ByteStream* source);

  [[nodiscard]] ErrorCode Read(void* buffer, uint32_t size, uint32_t* read) override;
  [[nodiscard]] ErrorCode Write(const void* data, uint32_t size) override;
  [[nodiscard]] ErrorCode Seek(uint64_t position) override;
  uint64_t Tell() const override { return position_; }
  [[nodiscard]] ErrorCode Flush() override { return err::kOk; }
  [[nodiscard]] ErrorCode Close() override { return err::kOk; }
  uint64_t Size() const override { return position_; }

  // After the last write: 0x20000065 also when the source holds more bytes than were
  // written.
  [[nodiscard]] ErrorCode CheckEnd();

  bool differs() const { return differs_; }

 private:
  ByteStream* source_;
  std::vector<uint8_t> buffer_;
  uint64_t position_ = 0;
  bool differs_ = false;
};

}  // namespace talvo
