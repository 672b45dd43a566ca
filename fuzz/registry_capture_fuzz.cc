// Feeds arbitrary bytes to the registry restore as a stored capture, into the machine
// root of a scratch device (so that the restore skip rule is met too), with the removal
// of stale entries on. Nothing may crash, hang, overrun a buffer or take memory the
// input does not justify. A restore that succeeds must leave a root whose capture
// restores onto it unchanged: capture, restore, capture gives the same bytes twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "archive/memory_stream.h"
#include "core/trace_log.h"
#include "platform/clock/clock.h"
#include "platform/device.h"
#include "sysdata/capture_stream.h"
#include "sysdata/registry_capture.h"
#include "sysdata/registry_restore.h"

namespace {

using talvo::ErrorCode;
using talvo::platform::RegRoot;

constexpr RegRoot kRoot = RegRoot::kLocalMachine;

std::string g_root;

void RemoveRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(g_root, ignored);
}

void FuzzDevice() {
  static std::unique_ptr<talvo::platform::Device> device = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "regfuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    g_root = pattern;
    std::atexit(RemoveRoot);
    std::unique_ptr<talvo::platform::Device> created;
    if (talvo::platform::Device::Create(g_root, &created) != 0) std::abort();
    // Retries wait on the device clock; a manual one lets them pass at once.
    created->SetClock(std::make_unique<talvo::platform::ManualClock>(133000000000000000ULL));
    talvo::platform::SetCurrentDevice(created.get());
    // Every trace line is formatted, so names from the input go through the formatter.
    talvo::TraceLog::set_threshold(3);
    return created;
  }();
}

ErrorCode Restore(std::string_view bytes) {
  talvo::MemoryStream in(bytes);
  talvo::ByteStreamCaptureReader reader(&in);
  return talvo::RestoreRegistryRoot(kRoot, &reader, true, nullptr);
}

// A capture may fail for a root the input made (a path that the registry's stored case
// makes longer than a capture may hold); only a successful one is compared.
bool Capture(std::string* bytes) {
  talvo::MemoryStream out;
  talvo::ByteStreamCaptureWriter writer(&out);
  if (talvo::CaptureRegistryRoot(kRoot, &writer, nullptr) != 0) return false;
  *bytes = std::string(out.view());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzDevice();
  (void)talvo::platform::CurrentDevice()->files().DeleteFile(talvo::TraceLog::kPath);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (Restore(input) != 0) return 0;
  std::string first;
  std::string second;
  if (!Capture(&first)) return 0;
  if (Restore(first) != 0) std::abort();
  if (!Capture(&second) || second != first) std::abort();
  return 0;
}
