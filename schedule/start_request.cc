/*
 * Converts the start record to and from its 24-byte form and reads the time argument. Writer and
 * reader use the same fixed offsets (0, 4, 8, 16, 20), so a field moved in one has to move in the
 * other.
 */
#include "schedule/start_request.h"

#include "base/byte_order.h"
#include "base/text.h"

namespace talvo {

std::array<uint8_t, kStartRequestSize> StartRequestBytes(const StartRequest& request) {
  std::array<uint8_t, kStartRequestSize> bytes{};
  PutLe32(&bytes[0], request.isScheduled);
  PutLe32(&bytes[4], request.reserved4);
  PutLe64(&bytes[8], request.scheduledTime);
  PutLe32(&bytes[16], request.reserved16);
  PutLe32(&bytes[20], request.countdownPassed);
  return bytes;
}

bool StartRequestFromBytes(std::span<const uint8_t> bytes, StartRequest* request) {
  // Checked before any field is written, so a refused record leaves `*request` unchanged.
  if (bytes.size() != kStartRequestSize) return false;
  request->isScheduled = GetLe32(&bytes[0]);
  request->reserved4 = GetLe32(&bytes[4]);
  request->scheduledTime = GetLe64(&bytes[8]);
  request->reserved16 = GetLe32(&bytes[16]);
  request->countdownPassed = GetLe32(&bytes[20]);
  return true;
}

FileTime ParseScheduledTime(std::u16string_view text) {
  FileTime value = 0;
  for (char16_t c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) break;
    // Each digit adds four bits: "1F" gives 1, then 16 + 15 = 31.
    value = (value << 4) | static_cast<FileTime>(digit);
  }
  return value;
}

}  // namespace talvo
