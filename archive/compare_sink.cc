/*
 * Checks written bytes against a source stream instead of storing them, reading the source forward
 * in step with each Write. The source must therefore stand at the first byte to compare, and
 * CheckEnd, called last, catches a longer source.
 */
#include "archive/compare_sink.h"

#include <algorithm>
#include <cstring>

namespace talvo {

CompareSink::CompareSink(ByteStream* source) : source_(source), buffer_(kBufferSize) {}

ErrorCode CompareSink::Read(void*, uint32_t, uint32_t* read) {
  *read = 0;
  return err::kInvalidFunction;
}

ErrorCode CompareSink::Write(const void* data, uint32_t size) {
  if (differs_) return err::kItemDiffers;
  const auto* in = static_cast<const uint8_t*>(data);
  uint32_t done = 0;
  while (done < size) {
    const uint32_t chunk = std::min(size - done, kBufferSize);
    uint32_t got = 0;
    const ErrorCode error = source_->Read(buffer_.data(), chunk, &got);
    if (error != err::kOk || got != chunk || std::memcmp(buffer_.data(), in + done, chunk) != 0) {
      // A read error counts as a difference too. The flag stays set because source and sink are
      // now out of step.
      differs_ = true;
      return err::kItemDiffers;
    }
    done += chunk;
    position_ += chunk;
  }
  return err::kOk;
}

ErrorCode CompareSink::CheckEnd() {
  if (differs_) return err::kItemDiffers;
  uint8_t extra = 0;
  uint32_t got = 0;
  if (source_->Read(&extra, 1, &got) != err::kOk || got != 0) {
    differs_ = true;
    return err::kItemDiffers;
  }
  return err::kOk;
}

ErrorCode CompareSink::Seek(uint64_t position) {
  // The source is never repositioned, so only a seek to the current position succeeds.
  if (position == position_) return err::kOk;
  return err::kInvalidFunction;
}

}  // namespace talvo
