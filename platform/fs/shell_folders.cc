/*
 * Maps a shell folder number to a device path, first from the device's configuration and then from
 * a built-in table, so that one device can move a folder without a change to the code.
 */
#include "platform/fs/shell_folders.h"

#include "base/text.h"
#include "platform/device.h"

namespace talvo::platform {

ErrorCode GetSpecialFolder(const Device& device, int folder_id, std::u16string* path) {
  const std::string configured =
      device.config().GetString("folders", "special_" + std::to_string(folder_id), "");
  // Checked before the table, so a setting may also name an id the table lacks. Trailing
  // backslashes go, but a lone one stays: "\Temp\" becomes "\Temp", while "\" remains the root.
  if (!configured.empty()) {
    *path = FromUtf8(configured);
    while (path->size() > 1 && path->back() == u'\\') path->pop_back();
    return err::kOk;
  }
  const char16_t* known = nullptr;
  switch (folder_id) {
    case kFolderDesktop: known = u"\\Windows\\Desktop"; break;
    case kFolderPrograms: known = u"\\Windows\\Start Menu\\Programs"; break;
    case kFolderPersonal: known = u"\\My Documents"; break;
    case kFolderFavorites: known = u"\\Windows\\Favorites"; break;
    case kFolderStartup: known = u"\\Windows\\StartUp"; break;
    case kFolderRecent: known = u"\\Windows\\Recent"; break;
    case kFolderStartMenu: known = u"\\Windows\\Start Menu"; break;
    case kFolderMyMusic: known = u"\\My Documents\\My Music"; break;
    case kFolderFonts: known = u"\\Windows\\Fonts"; break;
    case kFolderAppData: known = u"\\Application Data"; break;
    case kFolderWindows: known = u"\\Windows"; break;
    case kFolderProgramFiles: known = u"\\Program Files"; break;
    case kFolderMyPictures: known = u"\\My Documents\\My Pictures"; break;
    // *path is left as it was.
    default: return err::kFileNotFound;
  }
  *path = known;
  return err::kOk;
}

}  // namespace talvo::platform
