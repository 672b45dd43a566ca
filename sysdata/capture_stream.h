#pragma once
// The two ends of a system-data capture. Captures are written into an archive entry
// (ZipEntryStream), read back from one, and compared or reported through byte streams
// (ByteStream: the compare sink, a memory stream). The two stream kinds offer the same
// calls but share no base, so the capture code takes these small interfaces and the
// adapters below put either kind behind them.
//
// Ownership: an adapter does not own its stream, which must outlive it.
// Threading: one thread at a time, like the streams.

#include <cstdint>

#include "archive/byte_stream.h"
#include "archive/zip_entry_stream.h"
#include "base/error_code.h"

namespace talvo {

class CaptureWriter {
 public:
  virtual ~CaptureWriter() = default;
  // Takes all `size` bytes or returns the error that kept it from doing so; a capture
  // ends at the first error.
  virtual ErrorCode Write(const void* data, uint32_t size) = 0;
};

class CaptureReader {
 public:
  virtual ~CaptureReader() = default;
  // Delivers up to `size` bytes and reports how many. Fewer than asked only at the end of
  // the data (0 and no error once it has ended) or on an error, which is returned after
  // the bytes before it have been delivered.
  virtual ErrorCode Read(void* buffer, uint32_t size, uint32_t* read) = 0;

  // Reads until `size` bytes have arrived, the data ends or an error comes; *read is the
  // number delivered and the error, if any, is returned.
  ErrorCode ReadFull(void* buffer, uint32_t size, uint32_t* read);
};

// Puts a ByteStream or a ZipEntryStream behind CaptureWriter.
template <typename Stream>
class StreamCaptureWriter final : public CaptureWriter {
 public:
  explicit StreamCaptureWriter(Stream* stream) : stream_(stream) {}
  ErrorCode Write(const void* data, uint32_t size) override { return stream_->Write(data, size); }

 private:
  Stream* stream_;
};

// Puts a ByteStream or a ZipEntryStream behind CaptureReader.
template <typename Stream>
class StreamCaptureReader final : public CaptureReader {
 public:
  explicit StreamCaptureReader(Stream* stream) : stream_(stream) {}
  ErrorCode Read(void* buffer, uint32_t size, uint32_t* read) override {
    return stream_->Read(buffer, size, read);
  }

 private:
  Stream* stream_;
};

using EntryCaptureWriter = StreamCaptureWriter<ZipEntryStream>;
using EntryCaptureReader = StreamCaptureReader<ZipEntryStream>;
using ByteStreamCaptureWriter = StreamCaptureWriter<ByteStream>;
using ByteStreamCaptureReader = StreamCaptureReader<ByteStream>;

// The other way round: a read-only ByteStream over a CaptureReader, so that a stored
// capture can be the source of a CompareSink. It reads forward only: Seek succeeds only
// for the current position, Write and Flush fail with 1, Size is the number read so far.
class CaptureReaderByteStream final : public ByteStream {
 public:
  explicit CaptureReaderByteStream(CaptureReader* reader) : reader_(reader) {}

  ErrorCode Read(void* buffer, uint32_t size, uint32_t* read) override;
  ErrorCode Write(const void* data, uint32_t size) override;
  ErrorCode Seek(uint64_t position) override;
  uint64_t Tell() const override { return position_; }
  ErrorCode Flush() override { return err::kInvalidFunction; }
  ErrorCode Close() override { return err::kOk; }
  uint64_t Size() const override { return position_; }

 private:
  CaptureReader* reader_;
  uint64_t position_ = 0;
};

}  // namespace talvo
