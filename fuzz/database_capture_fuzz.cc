// Feeds arbitrary bytes to the database restore as a stored capture, into a volume of a
// scratch device. The first byte chooses the variant (bit 0: with format version) and
// whether values are protected again (bit 1). Nothing may crash, hang, overrun a buffer
// or take memory the input does not justify. A restore that succeeds must leave a
// database whose own capture restores again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "archive/memory_stream.h"
#include "base/byte_order.h"
#include "core/trace_log.h"
#include "platform/clock/clock.h"
#include "platform/device.h"
#include "platform/objstore/mounted_volume.h"
#include "platform/objstore/object_store.h"
#include "sysdata/capture_stream.h"
#include "sysdata/database_capture.h"
#include "sysdata/database_restore.h"

namespace {

using talvo::ErrorCode;

constexpr std::u16string_view kVolume = u"\\fuzz.vol";

std::string g_root;

void RemoveRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(g_root, ignored);
}

talvo::platform::Device& FuzzDevice() {
  static std::unique_ptr<talvo::platform::Device> device = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "dbfuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    g_root = pattern;
    std::atexit(RemoveRoot);
    std::unique_ptr<talvo::platform::Device> created;
    if (talvo::platform::Device::Create(g_root, &created) != 0) std::abort();
    created->SetClock(std::make_unique<talvo::platform::ManualClock>(133000000000000000ULL));
    talvo::platform::SetCurrentDevice(created.get());
    // Every trace line is formatted, so names from the input go through the formatter.
    talvo::TraceLog::set_threshold(3);
    return created;
  }();
  return *device;
}

ErrorCode Restore(std::string_view bytes, bool new_format, bool reprotect, talvo::OidMap* map) {
  talvo::MemoryStream in(bytes);
  talvo::ByteStreamCaptureReader reader(&in);
  talvo::DatabaseRestoreRequest request;
  request.volume_path = kVolume;
  request.new_format = new_format;
  request.reprotect = reprotect;
  return talvo::RestoreDatabase(FuzzDevice(), &reader, request, map, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  talvo::platform::Device& device = FuzzDevice();
  (void)device.files().DeleteFile(kVolume);
  (void)device.files().DeleteFile(talvo::TraceLog::kPath);
  if (size == 0) return 0;
  const bool new_format = (data[0] & 1) != 0;
  const bool reprotect = (data[0] & 2) != 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  talvo::OidMap map(std::u16string(kVolume), true);
  if (Restore(input, new_format, reprotect, &map) != 0) return 0;

  // The database the capture named is there; its capture restores again.
  talvo::platform::ObjectStore& store = device.objects();
  talvo::platform::MountedVolume volume(store);
  if (volume.Open(kVolume, false) != 0) std::abort();
  std::unique_ptr<talvo::platform::DatabaseFind> find;
  if (store.FindFirstDatabase(volume.id(), 0, &find) != 0) std::abort();
  talvo::platform::Oid oid = 0;
  if (find->Next(&oid) != 0) std::abort();
  talvo::DatabaseAddress where{kVolume, {}, oid};
  for (size_t i = 0; i < 4; ++i) talvo::PutLe32(where.volume_id.data() + 4 * i, volume.id().words[i]);
  talvo::MemoryStream out;
  talvo::ByteStreamCaptureWriter writer(&out);
  if (talvo::CaptureDatabase(device, &writer, where, false, true, nullptr) != 0) std::abort();
  if (Restore(out.view(), true, true, &map) != 0) std::abort();
  return 0;
}
