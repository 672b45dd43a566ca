/*
 * Sets up, reuses and frees zlib's raw deflate and inflate states. The initialised flag is set as
 * soon as zlib's init succeeds, so when the buffer cannot be acquired afterwards, the destructor
 * still releases the zlib state, and a failed init is never ended.
 */
#include "archive/zlib_engine.h"

#include "archive/zip_format.h"

namespace talvo {

ErrorCode Deflater::Create(int level, std::unique_ptr<Deflater>* out) {
  std::unique_ptr<Deflater> d(new Deflater());
  // Negative window bits select raw deflate data with a 32 KiB window and no zlib header or
  // checksum, the form ZIP method 8 stores.
  const int status = deflateInit2(&d->stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  if (status != Z_OK) return ZlibError(status);
  d->initialised_ = true;
  d->level_ = level;
  if (!d->buffer_.Acquire()) return err::kNotEnoughMemory;
  *out = std::move(d);
  return err::kOk;
}

Deflater::~Deflater() {
  if (initialised_) deflateEnd(&stream_);
}

ErrorCode Deflater::Reset(int level) {
  int status = deflateReset(&stream_);
  if (status == Z_OK && level != level_) {
    // Done right after the reset, when no input is pending that would have to be compressed at the
    // old level.
    status = deflateParams(&stream_, level, Z_DEFAULT_STRATEGY);
    if (status == Z_OK) level_ = level;
  }
  if (status != Z_OK) return ZlibError(status);
  return buffer_.Acquire() ? err::kOk : err::kNotEnoughMemory;
}

ErrorCode Inflater::Create(std::unique_ptr<Inflater>* out) {
  std::unique_ptr<Inflater> i(new Inflater());
  const int status = inflateInit2(&i->stream_, -15);
  if (status != Z_OK) return ZlibError(status);
  i->initialised_ = true;
  if (!i->buffer_.Acquire()) return err::kNotEnoughMemory;
  *out = std::move(i);
  return err::kOk;
}

Inflater::~Inflater() {
  if (initialised_) inflateEnd(&stream_);
}

ErrorCode Inflater::Reset() {
  const int status = inflateReset(&stream_);
  if (status != Z_OK) return ZlibError(status);
  return buffer_.Acquire() ? err::kOk : err::kNotEnoughMemory;
}

}  // namespace talvo
