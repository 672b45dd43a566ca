#include "project/object_store_items.h"

#include <algorithm>

#include "base/text.h"
#include "core/device_folders.h"
#include "core/trace_log.h"

namespace talvo {

std::vector<std::u16string> SystemVolumePaths() {
  using platform::RegRoot;
  return {
      DefaultDatabaseVolume(),
      RegistryFolderPath(u"\\mxip_initdb.vol", RegRoot::kCurrentUser, u"Software\\Microsoft\\Windows", u"DbPath"),
      RegistryFolderPath(u"\\mxip_lang.vol", RegRoot::kCurrentUser, u"Software\\Microsoft\\Windows", u"LangDbPath"),
      RegistryFolderPath(u"\\mxip_notify.vol", RegRoot::kLocalMachine, u"System\\GWE\\Notify", u"volume"),
      u"\\mxip_system.vol",
      u"\\mxip_swmgmt.vol",
      RegistryFolderPath(u"\\ReplStorVol", RegRoot::kLocalMachine, u"\\System\\StorageManager\\Filters\\fsreplxfilt",
                         u"ReplStorePath"),
      u"\\ISFSSVolume.vol",
  };
}

std::vector<std::u16string> MessageStoreFolders() {
  std::u16string attachments = MessagingAttachmentsFolder();
  std::u16string properties = MessagingPropertiesFolder();
  const size_t shorter = std::min(attachments.size(), properties.size());
  if (EqualsNoCase(std::u16string_view(attachments).substr(0, shorter),
                   std::u16string_view(properties).substr(0, shorter))) {
    return {attachments.size() <= properties.size() ? attachments : properties};
  }
  return {attachments, properties};
}

ErrorCode LoadDatabaseItems(ItemList* items, ExclusionList* exclusions, bool with_sizes, bool exclude_only,
                            OperationProgress* progress) {
  (void)items;
  (void)with_sizes;
  (void)progress;
  for (const std::u16string& volume : SystemVolumePaths()) {
    if (ErrorCode e = exclusions->AddExclusion(ExclusionKind::kExact, volume)) return e;
  }
  if (!exclude_only) TraceLog::log(1, u"    NoObjectStore: databases not loaded\n");
  return 0;
}

ErrorCode LoadMessageItems(ItemList* items, ExclusionList* exclusions, bool with_sizes, bool exclude_only,
                           OperationProgress* progress) {
  (void)items;
  (void)with_sizes;
  (void)progress;
  if (ErrorCode e = exclusions->AddExclusion(ExclusionKind::kExact, kMailStoreVolume)) return e;
  for (const std::u16string& folder : MessageStoreFolders()) {
    if (ErrorCode e = exclusions->AddExclusion(ExclusionKind::kPrefix, folder)) return e;
  }
  if (!exclude_only) TraceLog::log(1, u"    NoObjectStore: messages not loaded\n");
  return 0;
}

}  // namespace talvo
