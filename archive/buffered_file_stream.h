#pragma once
// A byte stream over a device file with one buffer for reading or writing. Archives are
// read through 32768 bytes and written through 32768 or 65536; small patches written
// behind the end (the sizes in a local header) are buffered too.
//
// The stream keeps the highest position written as its size. A read after writes sees
// the written bytes. Flush writes the buffer out and makes the file durable.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "archive/byte_stream.h"
#include "platform/fs/file_system.h"

namespace talvo {

class BufferedFileStream final : public ByteStream {
 public:
  static constexpr size_t kDefaultBufferSize = 32768;

  // Opens `path` read-only or for reading and writing with the share mode and
  // disposition given.
  [[nodiscard]] static ErrorCode Open(std::u16string_view path, bool writable, uint32_t share,
                        platform::CreateDisposition disposition, size_t buffer_size,
                        std::unique_ptr<BufferedFileStream>* out);
  // Takes over an open file.
  [[nodiscard]] static ErrorCode Attach(std::unique_ptr<platform::File> file, bool writable,
                          size_t buffer_size, std::unique_ptr<BufferedFileStream>* out);
  ~BufferedFileStream() override;

  [[nodiscard]] ErrorCode Read(void* buffer, uint32_t size, uint32_t* read) override;
  [[nodiscard]] ErrorCode Write(const void* data, uint32_t size) override;
  [[nodiscard]] ErrorCode Seek(uint64_t position) override;
  uint64_t Tell() const override { return position_; }
  [[nodiscard]] ErrorCode Flush() override;
  [[nodiscard]] ErrorCode Close() override;
  uint64_t Size() const override;

  // Writes the buffer out and hands the open file over without making it durable; the
  // stream is closed afterwards. On a write error the file stays with the stream.
  [[nodiscard]] ErrorCode DetachFile(std::unique_ptr<platform::File>* out);

  // The file, for its times; null after Close.
  platform::File* file() { return file_.get(); }

 private:
  BufferedFileStream(std::unique_ptr<platform::File> file, bool writable, size_t buffer_size,
                     uint64_t size);
  [[nodiscard]] ErrorCode WriteOutBuffer();
  [[nodiscard]] ErrorCode ReadAt(uint64_t position, void* buffer, uint32_t size, uint32_t* read);
  [[nodiscard]] ErrorCode WriteAt(uint64_t position, const void* data, uint32_t size);

  std::unique_ptr<platform::File> file_;
  const bool writable_;
  std::vector<uint8_t> buffer_;
  // The buffer holds bytes of the file from buffer_start_ on: read ahead, or (when
  // dirty_) written and not yet stored.
  uint64_t buffer_start_ = 0;
  size_t buffer_length_ = 0;
  bool dirty_ = false;
  uint64_t position_ = 0;
  uint64_t size_ = 0;
};

}  // namespace talvo
