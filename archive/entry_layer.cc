/*
 * Repeats a layer's short reads until the requested count is reached; data that ends earlier is an
 * error.
 */
#include "archive/entry_layer.h"

namespace talvo {

ErrorCode ReadExactly(EntryLayer* layer, uint8_t* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    size_t got = 0;
    const ErrorCode error = layer->Read(buffer + done, size - done, &got);
    if (error != err::kOk) return error;
    if (got == 0) return err::kZipTruncated;
    done += got;
  }
  return err::kOk;
}

}  // namespace talvo
