/*
 * Searches the set folder and then its cluster folder for leftover temporary archives and deletes
 * them. The search pattern is only a first filter; the exact name check decides.
 */
#include "engine/stale_temp_archives.h"

#include <memory>
#include <string>

#include "base/text.h"
#include "core/device_paths.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "project/set_archives.h"

namespace talvo {
namespace {

// "REXP" and three digits, then ".zip".
bool IsTempArchiveName(std::u16string_view name) {
  // Eleven characters are four letters, three digits and the extension. "REXP007.zip" passes;
  // "REXPORT.zip" has the right length but fails the digit check.
  if (name.size() != 11 || !StartsWithNoCase(name, u"REXP") || !EndsWithNoCase(name, u".zip")) return false;
  for (size_t i = 4; i < 7; ++i) {
    if (name[i] < u'0' || name[i] > u'9') return false;
  }
  return true;
}

void RemoveIn(std::u16string_view folder) {
  platform::FileSystem& files = platform::CurrentDevice()->files();
  std::unique_ptr<platform::FindHandle> find;
  platform::FindData data;
  ErrorCode error = files.FindFirst(JoinPath(folder, u"REXP*.zip"), &find, &data);
  while (error == err::kOk) {
    if ((data.attributes & platform::kAttrDirectory) == 0 && IsTempArchiveName(data.name)) {
      const std::u16string path = JoinPath(folder, data.name);
      // The deletion happens while the log call's arguments are evaluated. Its result is only
      // logged, so a failure does not end the search.
      TraceLog::log(1, u"DelTemp %s -> 0x%x\n", path, files.DeleteFile(path));
    }
    error = find->Next(&data);
  }
}

}  // namespace

void RemoveStaleTempArchives(std::u16string_view set_path) {
  RemoveIn(set_path);
  RemoveIn(JoinPath(set_path, kClusterFolderName));
}

}  // namespace talvo
