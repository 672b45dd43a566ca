/*
 * Computes, stores and verifies one checksum for all entries of a backup set. Writing goes through
 * SetChecksum, with the CRCs either handed in by the caller or collected by walking the set.
 * CheckSetChecksum reads the stored value, walks the set again and compares the two, turning to
 * the user only when they do not agree.
 */
#include "project/set_checksum.h"

#include <algorithm>
#include <functional>
#include <memory>

#include <zlib.h>

#include "base/byte_order.h"
#include "core/device_paths.h"
#include "core/prompter.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "project/set_walk.h"

namespace talvo {

uint32_t SetChecksum(std::vector<uint32_t> crcs) {
  // Sorting makes the result independent of the order in which the walk delivers the entries.
  std::sort(crcs.begin(), crcs.end(), std::greater<uint32_t>());
  const z_crc_t* table = get_crc_table();
  uint32_t c = 0;
  // Only the low byte of each value enters: the list {1} gives table[1], 0x77073096, and {0x101}
  // gives the same.
  for (uint32_t v : crcs) c = static_cast<uint32_t>(table[(c ^ v) & 0xFF]) ^ (c >> 8);
  return c;
}

namespace {

ErrorCode WriteChecksumFile(std::u16string_view set_path, uint32_t checksum) {
  uint8_t bytes[4];
  PutLe32(bytes, checksum);
  return WriteWholeFile(JoinPath(set_path, kSetChecksumFileName), bytes, sizeof bytes);
}

}  // namespace

ErrorCode WriteSetChecksum(std::u16string_view set_path, const std::vector<uint32_t>& crcs) {
  return WriteChecksumFile(set_path, SetChecksum(crcs));
}

ErrorCode ReadSetChecksum(std::u16string_view set_path, uint32_t* checksum) {
  *checksum = 0;
  platform::Device* device = platform::CurrentDevice();
  if (device == nullptr) return err::kNotReady;
  std::unique_ptr<platform::File> file;
  ErrorCode e = device->files().CreateFile(JoinPath(set_path, kSetChecksumFileName), platform::kGenericRead,
                                           platform::kShareRead, platform::CreateDisposition::kOpenExisting, 0,
                                           &file);
  // A missing set folder is reported like a missing file, so callers have one code to test.
  if (e == err::kPathNotFound) e = err::kFileNotFound;
  if (e != 0) return e;
  // One byte more than a valid file holds, so that a longer file shows up as 5 bytes read and is
  // rejected.
  uint8_t bytes[5];
  uint32_t got = 0;
  e = file->Read(bytes, sizeof bytes, &got);
  if (e != 0) return e;
  if (got != 4) return err::kInvalidData;
  *checksum = GetLe32(bytes);
  return 0;
}

ErrorCode ComputeSetChecksum(std::u16string_view set_path, uint32_t* checksum) {
  *checksum = 0;
  std::vector<uint32_t> crcs;
  const ErrorCode walked = ForEachSetEntry(
      set_path,
      [&crcs](const SetEntryVisit& visit) -> ErrorCode {
        crcs.push_back(visit.info.crc);
        return 0;
      },
      nullptr, false);
  if (walked != 0) return walked;
  *checksum = SetChecksum(std::move(crcs));
  return 0;
}

ErrorCode RenewSetChecksum(std::u16string_view set_path) {
  uint32_t checksum = 0;
  ErrorCode e = ComputeSetChecksum(set_path, &checksum);
  if (e == 0) e = WriteChecksumFile(set_path, checksum);
  // The value logged is the error code, not the checksum.
  TraceLog::log(1, u"RenewSetChecksum %s -> 0x%x\n", set_path, e);
  return e;
}

bool CheckSetChecksum(std::u16string_view set_path, Prompter* prompter, std::u16string_view question) {
  uint32_t stored = 0;
  // An unreadable stored value counts as a mismatch, and the walk through the archives is then
  // skipped.
  bool matches = ReadSetChecksum(set_path, &stored) == 0;
  if (matches) {
    uint32_t now = 0;
    matches = ComputeSetChecksum(set_path, &now) == 0 && now == stored;
  }
  // Logged before the question, so the trace shows the comparison and not the user's answer.
  TraceLog::log(1, u"CheckSetChecksum %s -> %d\n", set_path, matches ? 1 : 0);
  if (matches) return true;
  if (prompter == nullptr) return false;
  return prompter->ShowMessage(question.empty() ? kIntegrityQuestion : question, kIntegrityCaption,
                               kMbYesNo | kMbIconQuestion) == kIdYes;
}

}  // namespace talvo
