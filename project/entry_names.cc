/*
 * Converts between an item's kind and path and its archive entry name, by adding or removing a
 * two-character prefix. Building a name does not check the path; parsing does, component by
 * component, and yields a kind only if the path passes. Database names are split first, because
 * their last part follows looser rules than a file path.
 */
#include "project/entry_names.h"

#include "project/item_kinds.h"

namespace talvo {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsForbiddenNameChar(char16_t c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' ||
         c == u'*';
}

bool IsAcceptableComponent(std::u16string_view part) {
  if (part.empty()) return false;
  // Refuses ".", ".." and longer runs of dots, while "..a" passes.
  if (part.find_first_not_of(u'.') == std::u16string_view::npos) return false;
  for (char16_t c : part) {
    if (IsForbiddenNameChar(c)) return false;
  }
  return true;
}

bool IsFolderKind(uint32_t kind) { return (kind & (kKindFolder | kKindMessageFolder)) != 0; }

bool IsDatabaseKind(uint32_t kind) {
  return (kind & (kKindDatabase | kKindDatabaseOther | kKindMessageDatabase)) != 0;
}

}  // namespace

std::u16string EntryNameForItem(uint32_t kind, std::u16string_view path) {
  const std::u16string_view prefix = KindPrefix(kind);
  if (prefix.empty()) return {};
  std::u16string name(prefix);
  name += path;
  return name;
}

bool IsContainedDevicePath(std::u16string_view path, bool folder) {
  if (path.empty() || !IsSeparator(path[0])) return false;
  std::u16string_view rest = path.substr(1);
  if (rest.empty()) return folder;  // the root itself
  // Just one trailing separator is dropped. A second one, as in "\a\\", leaves an empty component,
  // which is refused.
  if (folder && IsSeparator(rest.back())) rest.remove_suffix(1);
  while (true) {
    size_t cut = 0;
    while (cut < rest.size() && !IsSeparator(rest[cut])) ++cut;
    if (!IsAcceptableComponent(rest.substr(0, cut))) return false;
    if (cut == rest.size()) return true;
    rest = rest.substr(cut + 1);
  }
}

// "FI\Windows\x.txt" gives the path "\Windows\x.txt". Because *path is cleared first, `name` must
// not be a view into it.
uint32_t ParseEntryName(std::u16string_view name, std::u16string* path) {
  path->clear();
  if (name.size() < 3 || name[2] != u'\\') return 0;
  const uint32_t kind = KindForPrefix(name.substr(0, 2));
  if (kind == 0) return 0;
  // Starts at index 2 to keep the backslash, which the containment check requires and which
  // ensures that the rfind below succeeds.
  const std::u16string_view device_path = name.substr(2);
  bool contained;
  if (IsDatabaseKind(kind)) {
    // Volume path, a backslash, the database name.
    const size_t cut = device_path.rfind(u'\\');
    const std::u16string_view database = device_path.substr(cut + 1);
    // A cut of 0 means there is no volume part, as in "\Name", and is refused. An empty database
    // name fails the dots test too. The explicit length 2 keeps the NUL in the searched set.
    contained = cut != 0 && IsContainedDevicePath(device_path.substr(0, cut), false) &&
                database.find_first_not_of(u'.') != std::u16string_view::npos &&
                database.find_first_of(std::u16string_view(u"/\0", 2)) == std::u16string_view::npos;
  } else {
    contained = IsContainedDevicePath(device_path, IsFolderKind(kind));
  }
  if (!contained) return 0;
  path->assign(device_path);
  return kind;
}

}  // namespace talvo
