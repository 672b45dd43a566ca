#pragma once
// Raw deflate of a writing entry stream. Writes under 100 bytes are gathered (up to
// 16384 bytes) before they reach zlib, since the backup engine writes many small
// records; compressed output collects in the stream's I/O buffer and goes down a full
// buffer at a time.

#include <memory>
#include <vector>

#include "archive/entry_layer.h"
#include "archive/zlib_engine.h"

namespace talvo {

class DeflateLayer final : public EntryLayer {
 public:
  static constexpr size_t kGatherSize = 16384;
  static constexpr size_t kSmallWrite = 100;

  DeflateLayer(std::unique_ptr<EntryLayer> below, std::unique_ptr<Deflater> engine);

  [[nodiscard]] ErrorCode Write(const uint8_t* data, size_t size) override;
  // Deflates what is gathered, runs Z_FINISH to the end of the deflate stream, then
  // finishes the layers below.
  [[nodiscard]] ErrorCode Finish() override;

  // The engine, for reuse by the next entry; null once taken.
  std::unique_ptr<Deflater> TakeEngine() { return std::move(engine_); }

 private:
  [[nodiscard]] ErrorCode Deflate(const uint8_t* data, size_t size, int flush);
  [[nodiscard]] ErrorCode WriteOutput();

  std::unique_ptr<Deflater> engine_;
  std::vector<uint8_t> gathered_;
};

}  // namespace talvo
