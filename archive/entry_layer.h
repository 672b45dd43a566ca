#pragma once
// One stage of the path an entry's data takes between its caller and the archive file.
// An entry stream is a stack of layers, each owning the one below it:
//
//   writing:  CRC -> deflate (method 8 only) -> cipher (encrypted only) -> stored
//   reading:  inflate (method 8 only) -> cipher (encrypted only) -> stored
//
// The stored layer at the bottom moves bytes to or from the archive stream unchanged.
//
// Contract of every layer:
// - Write takes all bytes or returns an error; after an error the layer is unusable.
// - Read fills up to `size` bytes; *got == 0 with 0 returned means the data has ended.
//   A short read is not the end: call again.
// - Finish, when writing, pushes out what the layer still holds, adds its trailer, and
//   finishes the layers below. When reading it reports what only the end shows.
// Threading: one thread at a time, like the archive that owns the stream.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/error_code.h"

namespace talvo {

class EntryLayer {
 public:
  virtual ~EntryLayer() = default;
  EntryLayer(const EntryLayer&) = delete;
  EntryLayer& operator=(const EntryLayer&) = delete;

  [[nodiscard]] virtual ErrorCode Write(const uint8_t* data, size_t size) {
    (void)data;
    (void)size;
    return err::kInvalidFunction;
  }
  [[nodiscard]] virtual ErrorCode Read(uint8_t* buffer, size_t size, size_t* got) {
    (void)buffer;
    (void)size;
    *got = 0;
    return err::kInvalidFunction;
  }
  [[nodiscard]] virtual ErrorCode Finish() { return below_ ? below_->Finish() : err::kOk; }

 protected:
  EntryLayer() = default;
  explicit EntryLayer(std::unique_ptr<EntryLayer> below) : below_(std::move(below)) {}

  std::unique_ptr<EntryLayer> below_;
};

// Reads exactly `size` bytes through `layer`, calling it again after short reads;
// 0x2000012E when the data ends before.
[[nodiscard]] ErrorCode ReadExactly(EntryLayer* layer, uint8_t* buffer, size_t size);

}  // namespace talvo
