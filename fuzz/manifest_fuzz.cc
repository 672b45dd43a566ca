// Fuzz target for "manifest.info" as a server may send it: the reader must reject what
// is out of form as a whole, and what it accepts must name archives inside the set
// folder only, write back to the same entries, and plan no work against itself.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ftp/mirror_manifest.h"
#include "ftp/mirror_names.h"
#include "ftp/mirror_sync_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<talvo::ManifestEntry> entries;
  if (talvo::ReadManifest(bytes, &entries) != 0) {
    if (!entries.empty()) __builtin_trap();
    return 0;
  }
  if (entries.empty()) __builtin_trap();
  for (const talvo::ManifestEntry& e : entries) {
    const std::u16string path = talvo::ManifestArchivePath(e);
    const std::u16string_view file =
        path.rfind(u"smll\\", 0) == 0 ? std::u16string_view(path).substr(5) : std::u16string_view(path);
    if (!talvo::IsSafeMirrorName(file)) __builtin_trap();
  }
  std::vector<talvo::ManifestEntry> again;
  if (talvo::ReadManifest(talvo::WriteManifest(entries), &again) != 0 || again.size() != entries.size()) {
    __builtin_trap();
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (again[i].archive != entries[i].archive || again[i].name != entries[i].name ||
        again[i].crc != entries[i].crc || again[i].dos_time != entries[i].dos_time) {
      __builtin_trap();
    }
  }
  if (!talvo::PlanMirrorSync(&entries, &again).empty()) __builtin_trap();
  return 0;
}
