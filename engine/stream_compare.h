#pragma once
// Comparing two readable streams byte for byte in one work buffer split in two halves:
// each round fills one half from each stream; the streams are equal while both rounds
// bring the same length and the same bytes, until both end together. What the device
// file, the stored entry and a second set's entry have in common is their Read call, so
// this is a template over the two stream types.
//
// Threading: the caller's; `progress` may be asked to stop from another thread.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/error_code.h"
#include "core/operation_progress.h"

namespace talvo {

// Reads until `size` bytes have come or the data has ended.
template <typename Stream>
[[nodiscard]] ErrorCode ReadUpTo(Stream* stream, uint8_t* buffer, uint32_t size, uint32_t* got) {
  *got = 0;
  while (*got < size) {
    uint32_t n = 0;
    const ErrorCode error = stream->Read(buffer + *got, size - *got, &n);
    *got += n;
    if (error != err::kOk) return error;
    if (n == 0) break;
  }
  return err::kOk;
}

// *equal tells the outcome when 0 is returned; otherwise the error of either stream or
// the stop code of `progress` (checked after each round) kept the comparison from ending.
// `first` is read before `second` in each round, so an error of `first` wins.
template <typename First, typename Second>
[[nodiscard]] ErrorCode CompareStreams(First* first, Second* second, uint8_t* buffer, size_t size, OperationProgress* progress,
                         bool* equal) {
  const uint32_t half = static_cast<uint32_t>(std::min<size_t>(size / 2, 0x7FFFFFFF));
  uint8_t* a = buffer;
  uint8_t* b = buffer + half;
  *equal = false;
  for (;;) {
    uint32_t got_a = 0;
    uint32_t got_b = 0;
    ErrorCode error = ReadUpTo(first, a, half, &got_a);
    if (error != err::kOk) return error;
    error = ReadUpTo(second, b, half, &got_b);
    if (error != err::kOk) return error;
    if (got_a != got_b || std::memcmp(a, b, got_a) != 0) return err::kOk;
    if (got_a == 0) {
      *equal = true;
      return err::kOk;
    }
    error = StopCodeOf(progress);
    if (error != err::kOk) return error;
  }
}

}  // namespace talvo
