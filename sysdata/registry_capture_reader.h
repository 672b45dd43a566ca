#pragma once
// Reads the records of a stored registry capture one by one. A stored capture is outside
// input: every length is checked against the limits the writer keeps (a key path of at
// most 16382 bytes, a value name of at most 16383 characters) before anything is read
// for it, and value data is taken in growing pieces as it actually arrives, so a damaged
// length ends the reading with 30 before a buffer is overrun or memory runs out.
//
// Ownership: the reader does not own its stream. Threading: one thread at a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "sysdata/capture_stream.h"

namespace talvo {

class RegistryCaptureReader {
 public:
  explicit RegistryCaptureReader(CaptureReader* stream) : stream_(stream) {}

  // The next key record: its path ("" for the root) and its number of value records.
  // *end is set, and 0 returned, when the capture ends cleanly before a key record.
  // Errors: 30 for a head or path cut short, a path over the limit or a path that is not
  // "" or "\name\name..." (a leading backslash, no empty names, none at the end); 30 also
  // when the stream fails, even before a head, since a damaged entry is not an end;
  // 1113 for a path that is not UTF-8.
  ErrorCode ReadKey(std::u16string* path, uint32_t* value_count, bool* end);

  // The next value record. `data` gets exactly the record's bytes; its capacity is kept
  // between calls. Errors: 30 for a head, name or data cut short or a name over the
  // limit, 1113 for a name that is not UTF-8, 8 when memory for the data runs out.
  ErrorCode ReadValue(std::u16string* name, uint32_t* type, std::vector<uint8_t>* data);

  // The trace text of the last failure ("CantReadKeyHdr", "CantReadValHdr",
  // "CantReadValName", "CantReadValData", "BadKeyPath", "mb2wc failed",
  // "mb2wc val name failed"); empty when there is none to log (also for 8).
  std::u16string_view failure() const { return failure_; }
  // Bytes taken from the stream so far.
  uint64_t consumed() const { return consumed_; }

 private:
  // Reads exactly `size` bytes; false when fewer arrive or the stream fails.
  bool ReadExactly(void* buffer, uint32_t size);
  ErrorCode Fail(ErrorCode code, std::u16string_view text);

  CaptureReader* stream_;
  std::string name_utf8_;  // reused for paths and names
  std::u16string_view failure_;
  uint64_t consumed_ = 0;
};

}  // namespace talvo
