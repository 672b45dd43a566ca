#pragma once
// Archive entry names of items: the kind's two-letter prefix followed by the item's device
// path ("FI\Windows\x.txt", "CO\Storage Card\Empty\", "RL\hkey_local_machine.reg").
//
// Reading a name back is the one place where a backup set decides which device path a
// later restore writes, so a name maps only when its path stays inside its volume: it
// begins with a backslash, and no component is empty, made of dots only ("..") or holds a
// character that the device never allows in a name (control characters and < > : " | ?
// *, which also rules out drive forms such as "C:"). Folder kinds may end with a
// backslash. For database kinds only the volume part is a file path; the database name
// after the last backslash may hold any character but NUL and "/", and is not made of
// dots only.
//
// All functions are pure and thread-safe.

#include <cstdint>
#include <string>
#include <string_view>

namespace talvo {

// The entry name of an item, or "" for a kind that names no entry.
std::u16string EntryNameForItem(uint32_t kind, std::u16string_view path);

// The stored kind that `name` names and, through *path, the item's device path. 0 (and
// *path cleared) when the name has no known prefix followed by a backslash or when its
// path would leave its volume; readers pass such entries over.
uint32_t ParseEntryName(std::u16string_view name, std::u16string* path);

// True when `path` is a device path that stays inside its volume (the rule above).
// `folder` allows one trailing backslash (and the root "\").
bool IsContainedDevicePath(std::u16string_view path, bool folder);

}  // namespace talvo
