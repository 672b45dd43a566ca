/*
 * Converts device paths to server paths by plain string work, and judges whether a server name may
 * be used on the device. Changing the separator is one character-for-character replacement shared
 * by both directions, so lengths stay the same; the remote folder path also gains a leading slash
 * and loses trailing ones.
 */
#include "ftp/mirror_names.h"

namespace talvo {

bool IsSafeMirrorName(std::u16string_view name) {
  if (name.empty() || name.size() > 255 || name == u"." || name == u"..") return false;
  for (const char16_t c : name) {
    if (c < 0x20 || c == 0x7F) return false;
    if (std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) return false;
  }
  return true;
}

std::u16string RemoteFolderOf(std::u16string_view local_folder) {
  std::u16string path = SlashSeparated(local_folder);
  while (path.size() > 1 && path.back() == u'/') path.pop_back();
  // An empty path also becomes "/"; a lone "/" was kept by the loop above.
  if (path.empty() || path[0] != u'/') path.insert(path.begin(), u'/');
  return path;
}

std::u16string RemoteParentOf(std::u16string_view remote_path) {
  const size_t slash = remote_path.rfind(u'/');
  // "/a" and a name without a slash both have "/" as parent.
  if (slash == std::u16string_view::npos || slash == 0) return u"/";
  return std::u16string(remote_path.substr(0, slash));
}

std::u16string RemoteNameOf(std::u16string_view remote_path) {
  const size_t slash = remote_path.rfind(u'/');
  return std::u16string(slash == std::u16string_view::npos ? remote_path : remote_path.substr(slash + 1));
}

std::u16string RemoteJoin(std::u16string_view parent, std::u16string_view name) {
  std::u16string path(parent);
  // No second slash is added after the root: "/" and "a" give "/a".
  if (path.empty() || path.back() != u'/') path += u'/';
  path += name;
  return path;
}

namespace {

std::u16string Replaced(std::u16string_view path, char16_t from, char16_t to) {
  std::u16string out(path);
  for (char16_t& c : out) {
    if (c == from) c = to;
  }
  return out;
}

}  // namespace

std::u16string SlashSeparated(std::u16string_view relative) { return Replaced(relative, u'\\', u'/'); }
std::u16string BackslashSeparated(std::u16string_view relative) { return Replaced(relative, u'/', u'\\'); }

std::u16string_view WithoutIncompleteMark(std::u16string_view name) {
  // One mark is removed at most, and the result is a view into the caller's text.
  if (!name.empty() && name[0] == kIncompleteMark) name.remove_prefix(1);
  return name;
}

}  // namespace talvo
