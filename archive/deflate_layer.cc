/*
 * Compresses what is written and passes it down a full output buffer at a time. Write gathers
 * small pieces or hands them to Deflate, which calls WriteOutput whenever zlib has filled the
 * buffer. The z_stream keeps input and output state between calls, and Finish must come last to
 * end the stream.
 */
#include "archive/deflate_layer.h"

#include <algorithm>
#include <cstring>

#include "archive/zip_format.h"

namespace talvo {

DeflateLayer::DeflateLayer(std::unique_ptr<EntryLayer> below, std::unique_ptr<Deflater> engine)
    : EntryLayer(std::move(below)), engine_(std::move(engine)) {
  // Write keeps the gathered bytes within this size, so the vector does not reallocate.
  gathered_.reserve(kGatherSize);
  z_stream* z = engine_->stream();
  z->next_out = engine_->buffer().data();
  z->avail_out = static_cast<uInt>(engine_->buffer().size());
}

ErrorCode DeflateLayer::WriteOutput() {
  z_stream* z = engine_->stream();
  const size_t pending = engine_->buffer().size() - z->avail_out;
  if (pending > 0) {
    const ErrorCode error = below_->Write(engine_->buffer().data(), pending);
    if (error != err::kOk) return error;
  }
  z->next_out = engine_->buffer().data();
  z->avail_out = static_cast<uInt>(engine_->buffer().size());
  return err::kOk;
}

ErrorCode DeflateLayer::Deflate(const uint8_t* data, size_t size, int flush) {
  z_stream* z = engine_->stream();
  z->next_in = const_cast<Bytef*>(data);
  // zlib counts input in 32-bit units; feed larger pieces in parts.
  size_t left = size;
  // The body runs at least once, so Finish ends the stream even with nothing gathered. For 2^30 +
  // 5 bytes, the first part goes in with Z_NO_FLUSH and the last 5 with the caller's flush.
  do {
    const uInt part = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
    z->avail_in = part;
    left -= part;
    const int this_flush = left == 0 ? flush : Z_NO_FLUSH;
    for (;;) {
      const int status = deflate(z, this_flush);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        return ZlibError(status);
      }
      if (this_flush == Z_FINISH && status == Z_STREAM_END) break;
      // A full buffer may hide more pending output, so empty it and call zlib again, even with no
      // input left.
      if (z->avail_out == 0) {
        const ErrorCode error = WriteOutput();
        if (error != err::kOk) return error;
        continue;
      }
      if (this_flush != Z_FINISH && z->avail_in == 0) break;
    }
  } while (left > 0);
  return err::kOk;
}

ErrorCode DeflateLayer::Write(const uint8_t* data, size_t size) {
  if (size < kSmallWrite && gathered_.size() + size <= kGatherSize) {
    gathered_.insert(gathered_.end(), data, data + size);
    return err::kOk;
  }
  // Earlier bytes must go first to keep their order. With 16350 gathered, a 60-byte write does not
  // fit, so both are deflated now.
  if (!gathered_.empty()) {
    const ErrorCode error = Deflate(gathered_.data(), gathered_.size(), Z_NO_FLUSH);
    gathered_.clear();
    if (error != err::kOk) return error;
  }
  return Deflate(data, size, Z_NO_FLUSH);
}

ErrorCode DeflateLayer::Finish() {
  ErrorCode error = Deflate(gathered_.data(), gathered_.size(), Z_FINISH);
  gathered_.clear();
  if (error == err::kOk) error = WriteOutput();
  if (error != err::kOk) return error;
  return below_->Finish();
}

}  // namespace talvo
