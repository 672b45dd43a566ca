/*
 * Reads, writes and queries the selection files that say what a project backs up. LoadSelection
 * picks the folder, reads the device file and then one file per inserted card, and turns those
 * that parse into entries; SaveSelection goes the other way for one entry. The queries work on the
 * loaded entries alone. A missing entry has opposite meanings: for the device everything is
 * selected, for a card nothing. Sorted paths are a shared rule, set up when writing and parsing
 * and relied on by the path lookup.
 */
#include "project/selection.h"

#include <algorithm>
#include <new>

#include "base/byte_order.h"
#include "base/text.h"
#include "core/card_list.h"
#include "core/device_paths.h"
#include "core/registry_key.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "project/item_kinds.h"
#include "project/project.h"

namespace talvo {
namespace {

constexpr size_t kHeaderSize = 12;

std::u16string CardNameOfRoot(std::u16string_view root) {
  // "\Storage Card\" -> "Storage Card"
  std::u16string_view name = root;
  if (!name.empty() && name.front() == u'\\') name.remove_prefix(1);
  if (!name.empty() && name.back() == u'\\') name.remove_suffix(1);
  return std::u16string(name);
}

// The installation folder that the platform installer records, with a trailing
// backslash, or "" when the device has none.
std::u16string InstallationFolder() {
  RegistryKey key(u"Software\\Apps\\Talvo Backup");
  if (!key.open(u"", false)) return {};
  std::u16string folder;
  if (!key.getString(u"InstallDir", &folder, 261) || folder.empty()) {
    if (!key.getString(u"InstlDir", &folder, 261) || folder.empty()) return {};
  }
  if (folder.back() != u'\\') folder.push_back(u'\\');
  return folder;
}

// Reads one entry's file; false when it is missing, unreadable or damaged.
bool ReadEntryFile(std::u16string_view folder, std::u16string_view card_name, SelectionEntry* entry) {
  // The card name is assigned after parsing succeeds, and the parser writes to the entry only at
  // its end, so a failed read leaves the entry as it was.
  const std::u16string name = SelectionFileName(card_name);
  std::vector<uint8_t> bytes;
  if (ReadWholeFile(folder, name, &bytes) != 0) return false;
  if (!ParseSelectionFile(bytes.data(), bytes.size(), entry)) {
    TraceLog::log(1, u"BadSelection %s\n", name);
    return false;
  }
  entry->card_name.assign(card_name);
  return true;
}

}  // namespace

int Selection::DeviceIndex() const {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].is_device()) return static_cast<int>(i);
  }
  return -1;
}

int Selection::CardIndex(std::u16string_view card_name) const {
  if (card_name.empty()) return -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].is_device() && EqualsNoCase(entries[i].card_name, card_name)) return static_cast<int>(i);
  }
  return -1;
}

// The path lookup in IsSelected stops early on the strength of this order, so both must use the
// same comparison.
void SortSelectionPaths(std::vector<std::u16string>* paths) {
  std::stable_sort(paths->begin(), paths->end(),
                   [](const std::u16string& a, const std::u16string& b) { return CompareNoCase(a, b) < 0; });
}

// The paths come by value, so sorting does not disturb the caller's list. One path "\A\" gives 20
// bytes: 12 for the header, 6 for the characters and 2 for the terminator.
std::vector<uint8_t> SerializeSelectionFile(uint32_t mask, std::vector<std::u16string> paths) {
  SortSelectionPaths(&paths);
  std::vector<uint8_t> out;
  AppendLe32(&out, mask);
  AppendLe32(&out, static_cast<uint32_t>(paths.size()));
  AppendLe32(&out, 0);
  for (const std::u16string& path : paths) {
    for (char16_t c : path) AppendLe16(&out, c);
    AppendLe16(&out, 0);
  }
  return out;
}

bool ParseSelectionFile(const uint8_t* data, size_t size, SelectionEntry* entry) {
  if (size < kHeaderSize) return false;
  const uint32_t mask = GetLe32(data);
  const uint32_t count = GetLe32(data + 4);
  const uint32_t reserved = GetLe32(data + 8);
  // Every string takes at least its terminator: a count beyond that is damage, whatever
  // the rest holds.
  if (count > (size - kHeaderSize) / 2) return false;
  std::vector<std::u16string> paths;
  // The check above bounds this allocation by the file's size: a 20-byte file can claim at most
  // (20 - 12) / 2 = 4 strings, so a damaged count cannot ask for gigabytes.
  paths.reserve(count);
  size_t at = kHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    std::u16string path;
    bool terminated = false;
    // A lone odd byte at the end is not read, and the string it cuts short counts as unterminated.
    // Bytes after the last counted string are ignored.
    while (at + 2 <= size) {
      const char16_t c = GetLe16(data + at);
      at += 2;
      if (c == 0) {
        terminated = true;
        break;
      }
      path.push_back(c);
    }
    if (!terminated) return false;
    paths.push_back(std::move(path));
  }
  SortSelectionPaths(&paths);
  // The entry is filled in only now, when no damage can be found any more.
  entry->mask = mask;
  entry->reserved = reserved;
  entry->paths = std::move(paths);
  return true;
}

std::u16string SelectionFolder(const Project& project) {
  if (project.is_default) {
    std::u16string installed = InstallationFolder();
    if (!installed.empty()) return installed;
  }
  return project.folder;
}

std::u16string SelectionFileName(std::u16string_view card_name) {
  if (card_name.empty()) return std::u16string(kDeviceSelectionFile);
  std::u16string name(card_name);
  name += kSelectionFileExtension;
  return name;
}

ErrorCode LoadSelection(std::u16string_view folder, Selection* selection) {
  selection->entries.clear();
  try {
    SelectionEntry device;
    if (ReadEntryFile(folder, u"", &device)) selection->entries.push_back(std::move(device));
    for (int i = 0; i < CardCount(); ++i) {
      const std::u16string card = CardNameOfRoot(CardRoot(i));
      // An empty name would select "Device.tbsel" and add the device's file a second time.
      if (card.empty()) continue;
      SelectionEntry entry;
      if (ReadEntryFile(folder, card, &entry)) selection->entries.push_back(std::move(entry));
    }
  } catch (const std::bad_alloc&) {
    // A partial list would silently drop cards. The emptied one looks just like the default
    // selection, so callers must check the result.
    selection->entries.clear();
    return err::kNotEnoughMemory;
  }
  return 0;
}

ErrorCode LoadSelection(const Project& project, Selection* selection) {
  return LoadSelection(SelectionFolder(project), selection);
}

ErrorCode SaveSelection(std::u16string_view folder, std::u16string_view card_name, uint32_t mask,
                        std::vector<std::u16string> paths) {
  const std::u16string path = JoinPath(folder, SelectionFileName(card_name));
  // Dropping the file is right because loading reads its absence as the same choice. A device mask
  // of 0x0FFF without paths is dropped, but with one path it is written; a card mask of 0x0004 is
  // dropped whatever its paths.
  const bool nothing_to_store = card_name.empty()
                                    ? ((mask & kCategoryAll) == kCategoryAll && paths.empty())
                                    : (mask & kCategoryFiles) == 0;
  if (nothing_to_store) {
    const ErrorCode e = WriteWholeFile(path, nullptr, 0);
    // No file to delete is the wanted state already, so saving the default selection twice
    // succeeds.
    return e == err::kFileNotFound ? 0 : e;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes = SerializeSelectionFile(mask, std::move(paths));
  } catch (const std::bad_alloc&) {
    return err::kNotEnoughMemory;
  }
  return WriteWholeFile(path, bytes.data(), bytes.size());
}

// Card entries add the card bit but not their own masks: a device mask of 0x0003 with one card
// entry gives 0x1003.
uint32_t SelectionMask(const Selection& selection) {
  uint32_t mask = kCategoryAll;
  const int device = selection.DeviceIndex();
  if (device >= 0) mask = selection.entries[static_cast<size_t>(device)].mask;
  for (const SelectionEntry& entry : selection.entries) {
    if (!entry.is_device()) mask |= kCategoryCards;
  }
  return mask;
}

bool IsSelected(const Selection& selection, int entry_index, uint32_t bits) {
  // DeviceIndex and CardIndex results can be passed in unchecked, since -1 lands here. One shared
  // bit is enough for a match below.
  if (entry_index < 0 || static_cast<size_t>(entry_index) >= selection.entries.size()) {
    return (bits & kCategoryCards) == 0;
  }
  return (selection.entries[static_cast<size_t>(entry_index)].mask & bits) != 0;
}

bool IsSelected(const Selection& selection, int entry_index, uint32_t bits, std::u16string_view path) {
  if (!IsSelected(selection, entry_index, bits)) return false;
  if (entry_index < 0 || static_cast<size_t>(entry_index) >= selection.entries.size()) return true;
  // Paths narrow files and folders only; for other categories the mask has already decided.
  if ((bits & kCategoryFiles) == 0) return true;
  const SelectionEntry& entry = selection.entries[static_cast<size_t>(entry_index)];
  if (entry.paths.empty()) return true;
  for (const std::u16string& selected : entry.paths) {
    // Whole paths are compared, so "\A\" in the list matches "\A\" but not "\A\b.txt". Looking for
    // "\B\" among "\A\" and "\C\" passes the first and stops at the second.
    const int c = CompareNoCase(selected, path);
    if (c == 0) return true;
    if (c > 0) break;  // sorted: nothing later can be equal
  }
  return false;
}

// Tests that the file exists without reading it, so true does not promise that LoadSelection
// yields a device entry. Without a device the answer is false.
bool HasDeviceSelection(const Project& project) {
  uint32_t attributes = 0;
  platform::Device* device = platform::CurrentDevice();
  return device != nullptr &&
         device->files().GetAttributes(JoinPath(SelectionFolder(project), kDeviceSelectionFile), &attributes) == 0;
}

}  // namespace talvo
