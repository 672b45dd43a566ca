#pragma once
// The shell's special folders of the device (the CSIDL numbers of the platform). A
// device configuration may move one with "[folders] special_<id> = \Path".

#include <string>

#include "base/error_code.h"

namespace talvo::platform {

class Device;

inline constexpr int kFolderDesktop = 0;
inline constexpr int kFolderPrograms = 2;
inline constexpr int kFolderPersonal = 5;  // My Documents
inline constexpr int kFolderFavorites = 6;
inline constexpr int kFolderStartup = 7;
inline constexpr int kFolderRecent = 8;
inline constexpr int kFolderStartMenu = 11;
inline constexpr int kFolderMyMusic = 13;
inline constexpr int kFolderFonts = 20;
inline constexpr int kFolderAppData = 26;
inline constexpr int kFolderMyPictures = 39;
inline constexpr int kFolderWindows = 36;
inline constexpr int kFolderProgramFiles = 38;

// The folder's device path without a trailing backslash; 2 for an id the shell does not
// know.
[[nodiscard]] ErrorCode GetSpecialFolder(const Device& device, int folder_id, std::u16string* path);

}  // namespace talvo::platform
