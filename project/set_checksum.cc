#include "project/set_checksum.h"

#include <algorithm>
#include <functional>
#include <memory>

#include <zlib.h>

#include "base/byte_order.h"
#include "core/device_paths.h"
#include "platform/device.h"

namespace talvo {

uint32_t SetChecksum(std::vector<uint32_t> crcs) {
  std::sort(crcs.begin(), crcs.end(), std::greater<uint32_t>());
  const z_crc_t* table = get_crc_table();
  uint32_t c = 0;
  for (uint32_t v : crcs) c = static_cast<uint32_t>(table[(c ^ v) & 0xFF]) ^ (c >> 8);
  return c;
}

ErrorCode WriteSetChecksum(std::u16string_view set_path, const std::vector<uint32_t>& crcs) {
  uint8_t bytes[4];
  PutLe32(bytes, SetChecksum(crcs));
  return WriteWholeFile(JoinPath(set_path, kSetChecksumFileName), bytes, sizeof bytes);
}

ErrorCode ReadSetChecksum(std::u16string_view set_path, uint32_t* checksum) {
  *checksum = 0;
  platform::Device* device = platform::CurrentDevice();
  if (device == nullptr) return err::kNotReady;
  std::unique_ptr<platform::File> file;
  ErrorCode e = device->files().CreateFile(JoinPath(set_path, kSetChecksumFileName), platform::kGenericRead,
                                           platform::kShareRead, platform::CreateDisposition::kOpenExisting, 0,
                                           &file);
  if (e == err::kPathNotFound) e = err::kFileNotFound;
  if (e != 0) return e;
  uint8_t bytes[5];
  uint32_t got = 0;
  e = file->Read(bytes, sizeof bytes, &got);
  if (e != 0) return e;
  if (got != 4) return err::kInvalidData;
  *checksum = GetLe32(bytes);
  return 0;
}

}  // namespace talvo
