#pragma once
// Where mirrored sets lie on the server, and which names from the server may become
// names on the device.
//
// A set's remote folder is the session's start folder followed by the set's local folder
// path with every backslash turned into "/": "\Storage Card\TalvoBackup\Photos\Device
// Owner 26-03-07 09-05\" lies in "/Storage Card/TalvoBackup/Photos/Device Owner 26-03-07
// 09-05" below the start folder (the session builds every server path on it). While an
// upload runs, and after one failed, the folder's name carries a leading "~".
//
// Names in the server's listings and in "manifest.info" are outside input: a download
// joins them to device folders only when they are plain names of one component.
//
// Pure functions; thread-safe.

#include <string>
#include <string_view>

namespace talvo {

// The mark of a remote set whose upload has not completed.
inline constexpr char16_t kIncompleteMark = u'~';

// Whether a name from the server can name a file or folder inside a device folder: not
// empty, not "." or "..", no separator, drive colon, wildcard, quote, angle bracket,
// bar or control character, and at most 255 characters.
bool IsSafeMirrorName(std::u16string_view name);

// The server path (below the start folder) of a device folder: "/Storage Card/TalvoBackup/
// Photos" for "\Storage Card\TalvoBackup\Photos\". No trailing "/".
std::u16string RemoteFolderOf(std::u16string_view local_folder);

// The parent and the last name of a server path: "/a/b/c" -> "/a/b" and "c" ("/" when
// the path has one part).
std::u16string RemoteParentOf(std::u16string_view remote_path);
std::u16string RemoteNameOf(std::u16string_view remote_path);
// parent + "/" + name.
std::u16string RemoteJoin(std::u16string_view parent, std::u16string_view name);

// A path below a set folder with the other separator: "smll\\1.zip" <-> "smll/1.zip".
std::u16string SlashSeparated(std::u16string_view relative);
std::u16string BackslashSeparated(std::u16string_view relative);

// A remote set folder's name without its "~": "~Owner 26-03-07 09-05" -> "Owner 26-03-07 09-05".
std::u16string_view WithoutIncompleteMark(std::u16string_view name);

}  // namespace talvo
