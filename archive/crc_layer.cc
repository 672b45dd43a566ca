#include "archive/crc_layer.h"

#include <zlib.h>

#include "archive/zip_format.h"

namespace talvo {

ErrorCode CrcLayer::Write(const uint8_t* data, size_t size) {
  if (count_ + size > ZipSizeLimit()) return err::kFileTooLarge;
  if (compute_crc_) crc_ = static_cast<uint32_t>(crc32_z(crc_, data, size));
  count_ += size;
  return below_->Write(data, size);
}

}  // namespace talvo
