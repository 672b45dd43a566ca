#pragma once
// The device's well-known folders and operating-system facts. Folder paths end with a
// backslash, except the default database volume, which is a file.
//
// Threading: any thread. What is "computed once" is computed once per device.

#include <string>
#include <string_view>

#include "platform/win_constants.h"

namespace talvo {

// The localized name of the network folder ("\Network", "\Netzwerk", ...).
std::u16string NetworkFolderName();
bool IsOsVersion5OrLater();
// False only for systems older than version 4 with a build number below 10000: the user
// interface then creates its fonts without ClearType quality.
bool UseClearTypeFonts();

// A shell special folder with a trailing backslash, or `fallback` when the shell has none.
std::u16string SpecialFolderPath(int folder_id, std::u16string_view fallback);
// A path configured in a registry string value (at most 260 characters), with a leading
// backslash added when missing, or `fallback` when the value is missing or empty.
std::u16string RegistryFolderPath(std::u16string_view fallback, platform::RegRoot root,
                                  std::u16string_view key, std::u16string_view value);

std::u16string MyDocumentsFolder();
std::u16string ApplicationDataFolder();
std::u16string WindowsFolder();
// Application Data followed by "Talvo Backup\".
std::u16string ProgramDataFolder();
std::u16string MessagingAttachmentsFolder();
std::u16string MessagingPropertiesFolder();
std::u16string InternetCacheFolder();
std::u16string InternetCookiesFolder();
std::u16string InternetHistoryFolder();
// "\Documents and Settings\default.vol" unless the object store names another.
std::u16string DefaultDatabaseVolume();
bool IsDefaultDatabaseVolume(std::u16string_view path);

}  // namespace talvo
