#pragma once
// A byte stream over a device file handle, without buffering.

#include <memory>
#include <string_view>

#include "archive/byte_stream.h"
#include "platform/fs/file_system.h"

namespace talvo {

namespace platform {
class Device;
}

class FileStream final : public ByteStream {
 public:
  explicit FileStream(std::unique_ptr<platform::File> file);
  ~FileStream() override;

  // Opens an existing file for reading. Another program may hold it open, so the share
  // modes none, read, write and read+write are tried in turn, moving on only while the
  // open fails with a sharing violation (32).
  [[nodiscard]] static ErrorCode OpenForReading(platform::Device& device, std::u16string_view path,
                                  std::unique_ptr<FileStream>* out);
  // The same on the current device.
  [[nodiscard]] static ErrorCode OpenForReading(std::u16string_view path, std::unique_ptr<FileStream>* out);

  [[nodiscard]] ErrorCode Read(void* buffer, uint32_t size, uint32_t* read) override;
  [[nodiscard]] ErrorCode Write(const void* data, uint32_t size) override;
  [[nodiscard]] ErrorCode Seek(uint64_t position) override;
  uint64_t Tell() const override { return position_; }
  [[nodiscard]] ErrorCode Flush() override;
  [[nodiscard]] ErrorCode Close() override;
  uint64_t Size() const override;

  platform::File* file() { return file_.get(); }

 private:
  std::unique_ptr<platform::File> file_;
  uint64_t position_ = 0;
};

}  // namespace talvo
