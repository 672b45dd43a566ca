#pragma once
// zlib's raw deflate and inflate states with the I/O buffer of the stream that uses
// them. An archive keeps a finished engine while an update is open and hands it to the
// next entry stream of the same kind, reset, instead of building a new one.

#include <memory>

#include <zlib.h>

#include "archive/work_buffer.h"
#include "base/error_code.h"

namespace talvo {

class Deflater {
 public:
  // Raw deflate (window bits -15, memory level 8, default strategy) at `level` 1-9.
  [[nodiscard]] static ErrorCode Create(int level, std::unique_ptr<Deflater>* out);
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Makes a used engine ready for a new entry at `level`.
  [[nodiscard]] ErrorCode Reset(int level);

  z_stream* stream() { return &stream_; }
  WorkBuffer& buffer() { return buffer_; }

 private:
  Deflater() = default;
  z_stream stream_{};
  bool initialised_ = false;
  int level_ = 0;
  WorkBuffer buffer_;
};

class Inflater {
 public:
  [[nodiscard]] static ErrorCode Create(std::unique_ptr<Inflater>* out);
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  [[nodiscard]] ErrorCode Reset();

  z_stream* stream() { return &stream_; }
  WorkBuffer& buffer() { return buffer_; }

 private:
  Inflater() = default;
  z_stream stream_{};
  bool initialised_ = false;
  WorkBuffer buffer_;
};

}  // namespace talvo
