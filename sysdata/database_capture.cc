/*
 * Walks one object-store database and produces its capture as a sequence of bytes, which is either
 * stored or checked against a stored one. Capture does the walk and hands each piece to a
 * CaptureOut: WriterOut passes it on, CompareOut reads as many bytes from the stored side and
 * compares them. Both directions therefore share one layout, and the order of the Put and PutOid
 * calls is that layout. A difference leaves the walk through the same early returns as a failure,
 * as err::kItemDiffers, and CompareDatabase turns it back into a result.
 */
#include "sysdata/database_capture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/byte_order.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "platform/objstore/mounted_volume.h"
#include "platform/objstore/object_store.h"
#include "sysdata/database_capture_format.h"
#include "sysdata/protected_values.h"

namespace talvo {
namespace {

using platform::Oid;
using platform::Property;

// Where the capture goes: a writer takes every byte; the comparison passes the OID
// fields over.
class CaptureOut {
 public:
  virtual ~CaptureOut() = default;
  virtual ErrorCode Put(const void* data, uint32_t size) = 0;
  virtual ErrorCode PutOid(uint32_t oid) = 0;
};

class WriterOut final : public CaptureOut {
 public:
  explicit WriterOut(CaptureWriter* writer) : writer_(writer) {}
  ErrorCode Put(const void* data, uint32_t size) override { return writer_->Write(data, size); }
  ErrorCode PutOid(uint32_t oid) override {
    uint8_t bytes[4];
    PutLe32(bytes, oid);
    return writer_->Write(bytes, 4);
  }

 private:
  CaptureWriter* writer_;
};

class CompareOut final : public CaptureOut {
 public:
  explicit CompareOut(CaptureReader* stored) : stored_(stored) {}
  // Compares in pieces of the buffer's size: 10000 bytes are read as 4096, 4096 and 1808. A stored
  // side that ends early or cannot be read counts as a difference, not as an error.
  ErrorCode Put(const void* data, uint32_t size) override {
    const auto* in = static_cast<const uint8_t*>(data);
    while (size > 0) {
      const uint32_t chunk = std::min<uint32_t>(size, sizeof(buffer_));
      uint32_t got = 0;
      if (stored_->ReadFull(buffer_, chunk, &got) != err::kOk || got != chunk ||
          std::memcmp(buffer_, in, chunk) != 0) {
        return Differs();
      }
      in += chunk;
      size -= chunk;
    }
    return err::kOk;
  }
  // The four stored bytes are ignored but must be consumed, or the next Put would compare against
  // the wrong position.
  ErrorCode PutOid(uint32_t) override {
    uint32_t got = 0;
    if (stored_->ReadFull(buffer_, 4, &got) != err::kOk || got != 4) return Differs();
    return err::kOk;
  }
  // Call after a walk without differences. One more stored byte is enough to show that the stored
  // capture is longer than the database.
  ErrorCode CheckEnd() {
    uint32_t got = 0;
    if (stored_->ReadFull(buffer_, 1, &got) != err::kOk || got != 0) return Differs();
    return err::kOk;
  }

 private:
  ErrorCode Differs() { return err::kItemDiffers; }
  CaptureReader* stored_;
  uint8_t buffer_[4096];
};

void AppendBytes(std::vector<uint8_t>* out, const std::vector<uint8_t>& bytes) {
  out->insert(out->end(), bytes.begin(), bytes.end());
}

// The bytes of one record: head and properties, sorted by identifier.
std::vector<uint8_t> EncodeRecord(platform::Device& device, std::vector<Property>* props, bool unprotect,
                                  uint32_t* counted) {
  // A fixed order makes two captures of the same record comparable. The stable sort keeps
  // properties with equal identifiers in the order they were read.
  std::stable_sort(props->begin(), props->end(),
                   [](const Property& a, const Property& b) { return a.id() < b.id(); });
  // Summed in a pass of its own because the total stands before the properties. A string of 5
  // characters counts 10 + 2 = 12, a blob of 7 bytes counts 7, numbers count nothing.
  uint32_t variable = 0;
  for (const Property& p : *props) {
    if (p.type() == platform::kPropString) variable += static_cast<uint32_t>(p.data.size() + 2);
    if (p.type() == platform::kPropBlob) variable += static_cast<uint32_t>(p.data.size());
  }
  std::vector<uint8_t> out;
  AppendLe16(&out, static_cast<uint16_t>(props->size()));
  AppendLe32(&out, variable);
  *counted = kDatabaseRecordHeadSize;
  for (const Property& p : *props) {
    AppendLe32(&out, p.tag);
    const bool known = platform::FixedValueSize(p.type()) != 0 || p.type() == platform::kPropString ||
                       p.type() == platform::kPropBlob;
    if (p.type() == platform::kPropBlob) {
      uint32_t kind = unprotect ? ProtectionKindOf(p.id()) : 0;
      std::vector<uint8_t> plain;
      // A value that cannot be unprotected is stored as an ordinary blob of kind 0, and the
      // capture goes on.
      if (kind != 0 && UnprotectValue(device, kind, p.data, &plain) != err::kOk) kind = 0;
      AppendLe32(&out, kind);
      if (kind != 0) {
        ScrambleValue(&plain);
        AppendLe32(&out, static_cast<uint32_t>(plain.size()));
        AppendBytes(&out, plain);
      }
    }
    // A type without a known layout keeps its tag with length 0, so the property count in the head
    // still holds. Progress counts this length plus 8: a 10-byte protected blob adds 18, however
    // long its plain form is.
    const uint32_t length = known ? static_cast<uint32_t>(p.data.size()) : 0;
    AppendLe32(&out, length);
    if (known) AppendBytes(&out, p.data);
    *counted += length + kDatabasePropertyOverhead;
  }
  return out;
}

bool AllZero(const std::array<uint8_t, 16>& id) {
  return std::all_of(id.begin(), id.end(), [](uint8_t b) { return b == 0; });
}

// Returns at the first error; what was put before it stays in the output.
ErrorCode Capture(platform::Device& device, CaptureOut* out, const DatabaseAddress& where, bool batch_progress,
                  bool unprotect, OperationProgress* progress) {
  using namespace platform;
  ObjectStore& store = device.objects();
  MountedVolume volume(store);
  if (AllZero(where.volume_id)) {
    (void)volume.Open(store.DefaultVolumePath(), false);  // the default volume is never mounted
  } else if (ErrorCode e = volume.Open(where.volume_path, false)) {
    return e;
  }
  TraceLog::log(2, u"Volume: %s\n", where.volume_path);
  DatabaseInfo info;
  if (ErrorCode e = store.GetDatabaseInfo(volume.id(), where.oid, &info)) {
    const auto& w = volume.id().words;
    TraceLog::log(0, u"---> GUID: %08x%08x%08x%08x, OID v%d: 0x%08x, GetOidInfo() -> ERR 0x%x\n", w[0], w[1], w[2],
                  w[3], 1, where.oid, e);
    return e;
  }
  uint8_t head[8];
  PutLe32(head, kDatabaseCaptureVersion);
  if (ErrorCode e = out->Put(head, 4)) return e;
  if (ErrorCode e = out->PutOid(where.oid)) return e;
  const auto info_bytes = EncodeDatabaseInfo(info);
  if (ErrorCode e = out->Put(info_bytes.data(), kDatabaseInfoSize)) return e;
  TraceLog::log(2, u"Database: %s\n", info.name);

  // The header is counted with the first batch, so after a first record of 16200 counted bytes
  // 16428 are reported.
  uint64_t pending = kDatabaseCaptureHeaderSize;
  std::unique_ptr<OpenDatabase> db;
  // The first sort order, if there is one, is used for the open, and the records are stored and
  // compared in the order they are then read.
  const SortOrderSpec* sort = info.num_sort_orders > 0 ? &info.sort_orders[0] : nullptr;
  if (ErrorCode e = store.Open(volume.id(), where.oid, u"", sort, true, &db)) {
    TraceLog::log(0, u"OpenDB(%s) -> ERR 0x%x", info.name, e);
    return e;
  }
  Oid first = 0;
  const ErrorCode sought = db->SeekIndex(0, &first);
  // An empty database has no record 0 to seek to, so err::kSeek is accepted when the information
  // gives no records. With records present it is a failure.
  if (sought != err::kOk && !(sought == err::kSeek && info.num_records == 0)) {
    TraceLog::log(0, u"SeekDB(%s) -> ERR 0x%x", info.name, sought);
    return sought;
  }
  if (sought == err::kOk) {
    std::vector<Property> props;
    Oid record = 0;
    // Does no seeking of its own: it relies on ReadRecord to step to the next record until
    // kNoMoreItems.
    for (;;) {
      const ErrorCode read = db->ReadRecord(&props, &record);
      if (read == err::kNoMoreItems) break;
      if (read != err::kOk) {
        TraceLog::log(0, u"ReadDB(%s) -> ERR 0x%x", info.name, read);
        return read;
      }
      uint32_t counted = 0;
      const std::vector<uint8_t> bytes = EncodeRecord(device, &props, unprotect, &counted);
      if (ErrorCode e = out->PutOid(record)) return e;
      if (ErrorCode e = out->Put(bytes.data(), static_cast<uint32_t>(bytes.size()))) return e;
      pending += counted;
      // Asked after a whole record has been put, in a comparison as well.
      if (ErrorCode stop = StopCodeOf(progress)) return stop;
      if (batch_progress && pending >= kDatabaseProgressBatch) {
        AdvanceProgress(progress, pending);
        pending = 0;
      }
    }
  }
  if (batch_progress) AdvanceProgress(progress, pending);
  return err::kOk;
}

}  // namespace

ErrorCode CaptureDatabase(platform::Device& device, CaptureWriter* stream, const DatabaseAddress& where,
                          bool batch_progress, bool unprotect, OperationProgress* progress) {
  WriterOut out(stream);
  return Capture(device, &out, where, batch_progress, unprotect, progress);
}

ErrorCode CompareDatabase(platform::Device& device, CaptureReader* stored, const DatabaseAddress& where,
                          bool unprotect, bool* equal, OperationProgress* progress) {
  *equal = false;
  CompareOut out(stored);
  ErrorCode error = Capture(device, &out, where, false, unprotect, progress);
  // Only after a complete walk; after an error, unread stored bytes would say nothing about
  // equality.
  if (error == err::kOk) error = out.CheckEnd();
  // Covers a difference found during the walk and one found by CheckEnd; *equal is still false.
  if (error == err::kItemDiffers) return err::kOk;
  if (error == err::kOk) *equal = true;
  return error;
}

}  // namespace talvo
