/*
 * Puts the program's embedded launcher on disk and recognises its path. ExtractLauncher gets the
 * bytes from FindProgramResource as a view of the built-in array and writes them out only when
 * nothing answers at the path; LauncherPath builds the usual target. No state is kept between
 * calls.
 */
#include "schedule/launcher_file.h"

#include "base/text.h"
#include "core/device_folders.h"
#include "core/device_paths.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "project/folder_tree.h"

// Generated at build time from the launcher's file (or the stand-in).
extern const unsigned char talvo_launcher_resource[];
extern const size_t talvo_launcher_resource_size;

namespace talvo {

std::u16string LauncherPath() { return ProgramDataFolder() + std::u16string(kLauncherFileName); }

bool IsLauncherPath(std::u16string_view application) {
  // With no backslash the whole text counts as the file name; a path ending in one leaves an empty
  // name, which does not match.
  const size_t slash = application.rfind(u'\\');
  const std::u16string_view leaf = slash == std::u16string_view::npos ? application : application.substr(slash + 1);
  return EqualsNoCase(leaf, kLauncherFileName);
}

ErrorCode FindProgramResource(std::u16string_view type, uint32_t id, std::span<const uint8_t>* bytes) {
  if (!EqualsNoCase(type, u"EXE") || id != kLauncherResourceId) return kResourceNameNotFound;
  *bytes = std::span<const uint8_t>(talvo_launcher_resource, talvo_launcher_resource_size);
  return err::kOk;
}

bool LauncherResourceIsStandIn() {
#ifdef TALVO_LAUNCHER_STAND_IN
  return true;
#else
  return false;
#endif
}

ErrorCode ExtractLauncher(std::u16string_view path) {
  platform::Device& device = *platform::CurrentDevice();
  uint32_t attributes = 0;
  if (device.files().GetAttributes(path, &attributes) == err::kOk) return err::kOk;
  TraceLog::log(0, u"ExtractScheduler %s", path);
  ErrorCode error = err::kOk;
  const size_t slash = path.rfind(u'\\');
  // A bare file name, or one directly under the root (slash at 0), has no folder to create.
  if (slash != std::u16string_view::npos && slash > 0) error = CreateFolderAndParents(device, path.substr(0, slash));
  std::span<const uint8_t> bytes;
  // Each step runs only while `error` is still kOk, so the first failure is the one logged and
  // returned.
  if (error == err::kOk) error = FindProgramResource(u"EXE", kLauncherResourceId, &bytes);
  if (error == err::kOk) error = WriteWholeFile(path, bytes.data(), bytes.size());
  if (error != err::kOk) TraceLog::logError(0, u"FATAL: CantExtractScheduler", error);
  return error;
}

}  // namespace talvo
