/*
 * Converts a ProjectRecord to and from its fixed 168-byte stored form, field by field at explicit
 * offsets, so that neither the compiler's padding nor the processor's byte order affects it.
 */
#include "project/project_record.h"

#include <cstring>

#include "base/byte_order.h"

namespace talvo {

// Clearing first gives a defined zero to bytes no field covers. The password fills the end
// exactly: 104 + 32 * 2 = 168. An offset changed here must change in DecodeProjectRecord too.
void EncodeProjectRecord(const ProjectRecord& r, uint8_t bytes[kProjectRecordSize]) {
  std::memset(bytes, 0, kProjectRecordSize);
  PutLe16(bytes + 0, r.compression);
  PutLe16(bytes + 2, r.flags);
  std::memcpy(bytes + 4, r.reserved4, sizeof r.reserved4);
  bytes[7] = r.schedule_days;
  PutLe32(bytes + 8, r.schedule_seconds);
  PutLe16(bytes + 12, r.reserved12);
  PutLe16(bytes + 14, r.schedule_kind);
  PutLe16(bytes + 16, r.window_from);
  PutLe16(bytes + 18, r.window_to);
  std::memcpy(bytes + 20, r.reserved20, sizeof r.reserved20);
  PutLe16(bytes + 100, r.max_sets);
  PutLe16(bytes + 102, r.reserved102);
  for (size_t i = 0; i < 32; ++i) PutLe16(bytes + kProjectPasswordOffset + 2 * i, r.password[i]);
}

// Values are taken without range checks, and the password's 32 units need not contain a
// terminator. Reserved fields are kept, so decoding and encoding again preserves them.
void DecodeProjectRecord(const uint8_t bytes[kProjectRecordSize], ProjectRecord* r) {
  r->compression = GetLe16(bytes + 0);
  r->flags = GetLe16(bytes + 2);
  std::memcpy(r->reserved4, bytes + 4, sizeof r->reserved4);
  r->schedule_days = bytes[7];
  r->schedule_seconds = GetLe32(bytes + 8);
  r->reserved12 = GetLe16(bytes + 12);
  r->schedule_kind = GetLe16(bytes + 14);
  r->window_from = GetLe16(bytes + 16);
  r->window_to = GetLe16(bytes + 18);
  std::memcpy(r->reserved20, bytes + 20, sizeof r->reserved20);
  r->max_sets = GetLe16(bytes + 100);
  r->reserved102 = GetLe16(bytes + 102);
  for (size_t i = 0; i < 32; ++i) r->password[i] = GetLe16(bytes + kProjectPasswordOffset + 2 * i);
}

ProjectRecord DefaultProjectRecord() {
  ProjectRecord record;
  record.compression = kCompressionFastest;
  record.flags = kProjectFlagNewDefaults;
  return record;
}

}  // namespace talvo
