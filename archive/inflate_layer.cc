/*
 * Inflates straight into the caller's buffer, refilling the engine's input buffer from below only
 * when zlib has used it up. Unused input stays in the z_stream between reads. `input_ended_` stops
 * further refills, while `ended_` makes later reads return no data.
 */
#include "archive/inflate_layer.h"

#include <algorithm>

#include "archive/zip_format.h"

namespace talvo {

InflateLayer::InflateLayer(std::unique_ptr<EntryLayer> below, std::unique_ptr<Inflater> engine)
    : EntryLayer(std::move(below)), engine_(std::move(engine)) {
  engine_->stream()->next_in = engine_->buffer().data();
  // No input yet, so the first Read fetches some.
  engine_->stream()->avail_in = 0;
}

ErrorCode InflateLayer::DrainBelow() {
  for (;;) {
    size_t got = 0;
    const ErrorCode error = below_->Read(engine_->buffer().data(), engine_->buffer().size(), &got);
    if (error != err::kOk) return error;
    if (got == 0) return err::kOk;
  }
}

ErrorCode InflateLayer::Read(uint8_t* buffer, size_t size, size_t* got) {
  *got = 0;
  if (ended_) return err::kOk;
  z_stream* z = engine_->stream();
  z->next_out = buffer;
  // zlib counts output in 32-bit units; a larger request simply gets a short read.
  const size_t wanted = std::min<size_t>(size, 1u << 30);
  z->avail_out = static_cast<uInt>(wanted);
  while (z->avail_out > 0) {
    if (z->avail_in == 0 && !input_ended_) {
      size_t filled = 0;
      const ErrorCode error =
          below_->Read(engine_->buffer().data(), engine_->buffer().size(), &filled);
      z->next_in = engine_->buffer().data();
      z->avail_in = static_cast<uInt>(filled);
      if (error != err::kOk && filled == 0) {
        *got = wanted - z->avail_out;
        return error;
      }
      // Bytes came with the error: keep it until they are inflated.
      if (error != err::kOk) below_error_ = error;
      if (filled == 0 || error != err::kOk) input_ended_ = true;
    }
    const uInt before_in = z->avail_in;
    const uInt before_out = z->avail_out;
    const int status = inflate(z, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      ended_ = true;
      *got = wanted - z->avail_out;
      if (below_error_ != err::kOk) return below_error_;
      // Skip draining if the layer below has already reported its end.
      return input_ended_ ? err::kOk : DrainBelow();
    }
    if (status == Z_NEED_DICT || (status != Z_OK && status != Z_BUF_ERROR)) {
      ended_ = true;
      *got = wanted - z->avail_out;
      return err::kZipCorrupted;
    }
    const bool progress = z->avail_in != before_in || z->avail_out != before_out;
    // Z_BUF_ERROR alone is not fatal. Only a call that moves neither input nor output, with no
    // refill possible or input still waiting, ends the read.
    if (!progress && (input_ended_ || z->avail_in > 0)) {
      // The entry's data ends inside the deflate stream.
      ended_ = true;
      *got = wanted - z->avail_out;
      return below_error_ != err::kOk ? below_error_ : err::kZipCorrupted;
    }
  }
  *got = wanted;
  // When the buffer fills before zlib reports the stream end, the next Read finds that end or the
  // kept error.
  return err::kOk;
}

}  // namespace talvo
