/*
 * Collects the device's files and folders that a restore may later delete, and the paths to be
 * spared. The two lists work at different moments: an excluded folder stops the scan, so that
 * neither it nor its contents enter the StaleEntrySet, while the keep list marks entries that are
 * already in the set. Both rely on folders being written with a trailing backslash.
 */
#include "restore/exact_copy.h"

#include <deque>
#include <memory>
#include <utility>

#include "base/text.h"
#include "core/device_folders.h"
#include "core/device_paths.h"
#include "core/trace_log.h"
#include "platform/device.h"

namespace talvo {
namespace {

using platform::RegRoot;

// Compares whole paths, not prefixes. Folders below an excluded one need no test of their own,
// because the scan does not queue the excluded folder and so never reaches them.
bool IsExcluded(const std::vector<std::u16string>& excluded, std::u16string_view folder) {
  for (const std::u16string& e : excluded) {
    if (EqualsNoCase(folder, e)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::u16string> ExactCopyExcludedFolders(const std::vector<std::u16string>& also) {
  std::vector<std::u16string> folders = {MyDocumentsFolder() + u"TalvoBackup\\", WindowsFolder() + u"Activesync\\"};
  for (const std::u16string& f : also) {
    if (!f.empty()) folders.push_back(WithTrailingBackslash(f));
  }
  return folders;
}

ErrorCode ScanDeviceForExactCopy(platform::Device& device, const std::vector<std::u16string>& excluded,
                                 StaleEntrySet* set, OperationProgress* progress) {
  platform::FileSystem& files = device.files();
  // Folders still to be listed, each with its entry in the set, which becomes the parent of what
  // is found inside. The root has no entry, so its children get a null parent.
  std::deque<std::pair<std::u16string, StaleEntry*>> folders;
  folders.emplace_back(u"\\", nullptr);
  while (!folders.empty()) {
    if (const ErrorCode stop = StopCodeOf(progress)) return stop;
    // Copied rather than referenced, because pop_front destroys the element.
    const auto [folder, parent] = folders.front();
    folders.pop_front();
    std::unique_ptr<platform::FindHandle> find;
    platform::FindData data;
    ErrorCode e = files.FindFirst(folder + u"*", &find, &data);
    for (; e == err::kOk; e = find->Next(&data)) {
      // Tested before the folder branch, so that a mounted card is neither recorded nor queued.
      // Files with the temporary attribute are passed over too.
      if (data.attributes & (platform::kAttrInRom | platform::kAttrTemporary)) continue;
      if (data.attributes & platform::kAttrDirectory) {
        const std::u16string path = folder + data.name + u"\\";
        if (IsExcluded(excluded, path)) continue;
        // A folder is added before its contents are listed, so the parent entry exists by the time
        // its children need it.
        StaleEntry* entry = set->Add(path, StaleKind::kFolder, parent);
        if (entry == nullptr) return err::kNotEnoughMemory;
        folders.emplace_back(path, entry);
      } else if (set->Add(folder + data.name, StaleKind::kFile, parent) == nullptr) {
        return err::kNotEnoughMemory;
      }
    }
    // The loop also ends in the normal case with a code other than 0. A folder deleted after it
    // was queued gives one of the two "not found" codes, and the scan goes on with the next
    // folder.
    if (e != err::kNoMoreFiles && e != err::kFileNotFound && e != err::kPathNotFound) {
      TraceLog::log(0, u"ScanDevice %s -> ERR 0x%x\n", folder, e);
      return e;
    }
  }
  return err::kOk;
}

std::vector<std::u16string> ExactCopyKeepList() {
  constexpr std::u16string_view kWindowsKey = u"Software\\Microsoft\\Windows";
  constexpr std::u16string_view kDumpKey = u"\\System\\ErrorReporting\\DumpSettings";
  // Paths must have the form in which the scan records them, so folder values from the registry,
  // which may lack the final backslash, are given one.
  return {
      RegistryFolderPath(u"\\Documents and Settings\\system.hv", RegRoot::kLocalMachine, u"\\init\\BootVars",
                         u"SystemHive"),
      u"\\pim.vol",
      u"\\cemail.vol",
      DefaultDatabaseVolume(),
      RegistryFolderPath(u"\\mxip_initdb.vol", RegRoot::kCurrentUser, kWindowsKey, u"DbPath"),
      RegistryFolderPath(u"\\mxip_lang.vol", RegRoot::kCurrentUser, kWindowsKey, u"LangDbPath"),
      RegistryFolderPath(u"\\mxip_notify.vol", RegRoot::kLocalMachine, u"System\\GWE\\Notify", u"volume"),
      u"\\mxip_system.vol",
      u"\\mxip_swmgmt.vol",
      RegistryFolderPath(u"\\ReplStorVol", RegRoot::kLocalMachine, u"\\System\\StorageManager\\Filters\\fsreplxfilt",
                         u"ReplStorePath"),
      InternetCacheFolder(),
      InternetCookiesFolder(),
      InternetHistoryFolder(),
      WithTrailingBackslash(RegistryFolderPath(u"\\Application Data\\Volatile\\", RegRoot::kLocalMachine,
                                               u"\\System\\FileSys", u"TempPath")),
      MyDocumentsFolder(),
      WithTrailingBackslash(
          RegistryFolderPath(u"\\Windows\\System\\DumpFiles\\", RegRoot::kLocalMachine, kDumpKey, u"DumpDirectory")),
      WithTrailingBackslash(RegistryFolderPath(u"\\Windows\\ExtraDumpFiles\\", RegRoot::kLocalMachine, kDumpKey,
                                               u"ExtraFilesDirectory")),
      ApplicationDataFolder(),
      std::u16string(TraceLog::kPath),
  };
}

void MarkKeepListKept(StaleEntrySet* set) {
  // The list is built anew at each call, so it follows the registry as it stands at that moment.
  for (const std::u16string& path : ExactCopyKeepList()) set->MarkKept(path);
}

}  // namespace talvo
