// Feeds arbitrary bytes to the archive reader as an archive file on an emulated device:
// the directory, every entry's data (with the password "fuzz", so that encrypted inputs
// get past the password test), an update that deletes an entry, the first-entry peek
// and the password check. Nothing may crash, hang or read outside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_password.h"
#include "archive/peek_first_entry.h"
#include "archive/zip_archive.h"
#include "platform/device.h"

namespace {

using talvo::ErrorCode;

constexpr char16_t kPath[] = u"\\fuzz.zip";
constexpr size_t kMaxEntriesRead = 64;
constexpr uint32_t kMaxBytesPerEntry = 1 << 20;

std::string g_root;

void RemoveRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(g_root, ignored);
}

talvo::platform::Device* FuzzDevice() {
  static std::unique_ptr<talvo::platform::Device> device = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zipfuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    g_root = pattern;
    std::atexit(RemoveRoot);
    std::unique_ptr<talvo::platform::Device> created;
    if (talvo::platform::Device::Create(g_root, &created) != 0) std::abort();
    talvo::platform::SetCurrentDevice(created.get());
    return created;
  }();
  return device.get();
}

void WriteInput(const uint8_t* data, size_t size) {
  std::unique_ptr<talvo::platform::File> file;
  if (FuzzDevice()->files().CreateFile(kPath, talvo::platform::kGenericWrite,
                                       talvo::platform::kShareNone,
                                       talvo::platform::CreateDisposition::kCreateAlways,
                                       talvo::platform::kAttrNormal, &file) != 0) {
    std::abort();
  }
  uint32_t written = 0;
  if (size > 0 && file->Write(data, static_cast<uint32_t>(size), &written) != 0) std::abort();
  (void)file->Close();
}

void ReadEntries(talvo::ZipArchive* zip) {
  std::vector<uint8_t> buffer(65536);
  const size_t count = std::min(zip->entry_count(), kMaxEntriesRead);
  for (size_t i = 0; i < count; ++i) {
    const std::u16string name = zip->entry(i).name;
    talvo::ZipEntryStream* stream = nullptr;
    if (zip->OpenEntry(name, u"fuzz", &stream) != 0) continue;
    uint32_t total = 0;
    for (;;) {
      uint32_t got = 0;
      const ErrorCode error = stream->Read(buffer.data(), static_cast<uint32_t>(buffer.size()), &got);
      total += got;
      if (error != 0 || got == 0 || total >= kMaxBytesPerEntry) break;
    }
    zip->CloseEntry(stream);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  talvo::platform::Device* device = FuzzDevice();
  WriteInput(data, size);

  std::unique_ptr<talvo::ZipArchive> zip;
  if (talvo::CreateZip(kPath, false, &zip) == 0) {
    ReadEntries(zip.get());
    // Rewriting copies every kept entry; only small directories, so that one input
    // cannot multiply its bytes many times over.
    if (zip->entry_count() > 0 && zip->entry_count() <= 8) {
      zip->DeleteEntry(zip->entry(0).name);
      ReadEntries(zip.get());
    }
    (void)talvo::DestroyZip(std::move(zip), false);
  }

  talvo::PeekedEntry peeked;
  (void)talvo::PeekFirstEntry(kPath, &peeked);
  bool fits = false;
  (void)talvo::CheckArchivePassword(kPath, u"fuzz", &fits);
  (void)device->files().DeleteFile(kPath);
  return 0;
}
