#include "sysdata/database_restore.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/byte_order.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "platform/objstore/mounted_volume.h"
#include "platform/objstore/object_store.h"
#include "sysdata/database_capture_format.h"
#include "sysdata/oid_reference_table.h"
#include "sysdata/protected_values.h"

namespace talvo {
namespace {

using platform::Oid;
using platform::Property;

constexpr uint32_t kReadChunk = 65536;

// The capture as read forward, with room to give back the four bytes that turned out not
// to be a protected value's length.
class CaptureInput {
 public:
  explicit CaptureInput(CaptureReader* reader) : reader_(reader) {}

  // Up to `size` bytes; fewer only at the end of the data.
  ErrorCode Read(void* buffer, uint32_t size, uint32_t* got) {
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < size && pushed_ > 0) {
      out[done++] = back_[4 - pushed_];
      --pushed_;
    }
    uint32_t more = 0;
    const ErrorCode e = done < size ? reader_->ReadFull(out + done, size - done, &more) : err::kOk;
    *got = done + more;
    return e;
  }
  // Exactly `size` bytes, 30 when the data ends first.
  ErrorCode Exact(void* buffer, uint32_t size) {
    uint32_t got = 0;
    if (ErrorCode e = Read(buffer, size, &got)) return e;
    return got == size ? err::kOk : err::kReadFault;
  }
  ErrorCode U16(uint16_t* value) {
    uint8_t b[2];
    if (ErrorCode e = Exact(b, 2)) return e;
    *value = GetLe16(b);
    return err::kOk;
  }
  ErrorCode U32(uint32_t* value) {
    uint8_t b[4];
    if (ErrorCode e = Exact(b, 4)) return e;
    *value = GetLe32(b);
    return err::kOk;
  }
  // `size` bytes into `out`, read in pieces, so that a length the data does not hold
  // costs no more memory than the data that is there.
  ErrorCode Bytes(uint32_t size, std::vector<uint8_t>* out) {
    out->clear();
    while (out->size() < size) {
      const uint32_t chunk = std::min<uint32_t>(size - static_cast<uint32_t>(out->size()), kReadChunk);
      const size_t at = out->size();
      out->resize(at + chunk);
      if (ErrorCode e = Exact(out->data() + at, chunk)) return e;
    }
    return err::kOk;
  }
  // Gives back the last four bytes read (`bytes`, of which `count` arrived).
  void Unread(const uint8_t* bytes, uint32_t count) {
    std::memcpy(back_ + 4 - count, bytes, count);
    pushed_ = count;
  }

 private:
  CaptureReader* reader_;
  uint8_t back_[4] = {};
  uint32_t pushed_ = 0;
};

bool KnownCaptureType(uint16_t type) {
  return platform::FixedValueSize(type) != 0 || type == platform::kPropString || type == platform::kPropBlob;
}

// One property entry. `budget` is what is left of the record's variable bytes.
ErrorCode ReadProperty(platform::Device& device, CaptureInput& in, const DatabaseRestoreRequest& request,
                       bool reprotect, uint32_t variable_bytes, uint32_t* budget, Property* prop,
                       uint64_t* counted) {
  if (ErrorCode e = in.U32(&prop->tag)) return e;
  const uint16_t type = prop->type();
  uint32_t kind = 0;
  if (type == platform::kPropBlob) {
    if (ErrorCode e = in.U32(&kind)) return e;
    if (kind > 2) return err::kReadFault;
  }
  uint32_t length = 0;
  if (ErrorCode e = in.U32(&length)) return e;
  *counted += length + kDatabasePropertyOverhead;
  if (!KnownCaptureType(type)) return err::kReadFault;
  const size_t fixed = platform::FixedValueSize(type);
  if (fixed != 0) {
    // The writer stores exactly the type's size; anything else is damage.
    if (length != fixed) return err::kReadFault;
    return in.Bytes(length, &prop->data);
  }
  if (type == platform::kPropString) {
    if (length % 2 != 0 || length > *budget || *budget - length < 2) return err::kReadFault;
    *budget -= length + 2;
    return in.Bytes(length, &prop->data);
  }
  if (kind == 0) {
    if (length > *budget) return err::kReadFault;
    *budget -= length;
    return in.Bytes(length, &prop->data);
  }
  // A protected value: first its plain form, scrambled.
  if (length > variable_bytes) return err::kReadFault;
  std::vector<uint8_t> plain;
  if (ErrorCode e = in.Bytes(length, &plain)) return e;
  prop->data = plain;
  if (request.new_format) {
    // The protected form follows when the next four bytes are a length the record can
    // hold; otherwise they begin the next entry.
    uint8_t b[4];
    uint32_t got = 0;
    if (ErrorCode e = in.Read(b, 4, &got)) return e;
    const uint32_t stored = got == 4 ? GetLe32(b) : 0;
    if (got == 4 && stored <= variable_bytes) {
      if (stored > *budget) return err::kReadFault;
      *budget -= stored;
      if (ErrorCode e = in.Bytes(stored, &prop->data)) return e;
      *counted += stored + 4;
    } else {
      in.Unread(b, got);
    }
  }
  if (reprotect) {
    UnscrambleValue(&plain);
    std::vector<uint8_t> protected_form;
    if (ErrorCode e = ProtectValue(device, kind, plain, &protected_form)) return e;
    prop->data = std::move(protected_form);
  }
  return err::kOk;
}

}  // namespace

ErrorCode RestoreDatabase(platform::Device& device, CaptureReader* stream, const DatabaseRestoreRequest& request,
                          OidMap* map, OperationProgress* progress) {
  using namespace platform;
  const bool reprotect = request.reprotect || !request.new_format;
  CaptureInput in(stream);
  if (request.new_format) {
    uint32_t version = 0;
    if (ErrorCode e = in.U32(&version)) return e;
    if (version > kDatabaseCaptureVersion) return err::kNeedsNewerVersion;
  }
  uint32_t old_oid = 0;
  if (ErrorCode e = in.U32(&old_oid)) return e;
  uint8_t info_bytes[kDatabaseInfoSize];
  if (ErrorCode e = in.Exact(info_bytes, kDatabaseInfoSize)) return e;
  DatabaseInfo info = DecodeDatabaseInfo(info_bytes);
  if (!request.name_override.empty()) info.name = std::u16string(request.name_override);
  const bool referenced = MatchOidReferenceRow(info.name) != nullptr;

  ObjectStore& store = device.objects();
  MountedVolume volume(store);
  if (ErrorCode e = volume.Open(request.volume_path, true)) return e;

  std::unique_ptr<OpenDatabase> db;
  ErrorCode opened = store.Open(volume.id(), 0, info.name, nullptr, true, &db);
  if (opened == err::kOk) {
    // The database keeps its identity; only its records are replaced.
    Oid current = 0;
    while (db->SeekIndex(0, &current) == err::kOk) {
      if (ErrorCode e = db->DeleteRecord(current)) return e;
    }
    db.reset();
  } else if (opened == err::kFileNotFound) {
    Oid created = 0;
    const ErrorCode made = store.CreateDatabase(volume.id(), info, &created);
    if (made != err::kOk && made != err::kDupName) return made;
  } else {
    return opened;
  }
  if (ErrorCode e = store.Open(volume.id(), 0, info.name, nullptr, true, &db)) return e;
  if (map != nullptr) {
    if (ErrorCode e = map->Add(old_oid, db->oid())) return e;
  }
  TraceLog::log(1, u"  0x%08x -> 0x%08x\n", old_oid, db->oid());

  std::vector<Property> props;
  for (uint32_t r = 0; r < info.num_records; ++r) {
    uint8_t oid_bytes[4];
    uint32_t got = 0;
    if (ErrorCode e = in.Read(oid_bytes, 4, &got)) return e;
    if (got == 0) break;  // the capture ends early; what it held is back
    if (got != 4) return err::kReadFault;
    const uint32_t record_oid = GetLe32(oid_bytes);
    uint16_t count = 0;
    uint32_t variable = 0;
    if (ErrorCode e = in.U16(&count)) return e;
    if (ErrorCode e = in.U32(&variable)) return e;
    if (variable > kMaxRecordVariableBytes) return err::kReadFault;
    uint64_t counted = kDatabaseRecordHeadSize;
    uint32_t budget = variable;
    props.clear();
    for (uint16_t i = 0; i < count; ++i) {
      Property prop;
      if (ErrorCode e = ReadProperty(device, in, request, reprotect, variable, &budget, &prop, &counted)) return e;
      props.push_back(std::move(prop));
    }
    Oid written = 0;
    if (ErrorCode e = db->WriteRecord(0, props, &written)) return e;
    if (referenced && map != nullptr) {
      if (ErrorCode e = map->Add(record_oid, written)) return e;
      TraceLog::log(1, u"  0x%08x -> 0x%08x\n", record_oid, written);
    }
    if (ErrorCode stop = StopCodeOf(progress)) return stop;
    if (request.batch_progress) AdvanceProgress(progress, counted);
  }
  return err::kOk;
}

}  // namespace talvo
