#pragma once
// The user's selection of what a project backs up: a category mask and lists of selected
// paths, one entry for the device and one per storage card that has a selection file.
//
// Selection files (".tbsel"), little-endian: u32 category mask, u32 path count N, u32 0,
// then N UTF-16 strings, each with its terminator, sorted ascending without regard to case.
// "Device.tbsel" holds the device entry, "<card name>.tbsel" a card's ("Storage
// Card.tbsel"). They lie in the project folder; the default project keeps them in the
// program's own folder.
//
// Paths: a folder path ends with a backslash and selects the folder with everything in
// it; a path without one names a file (or a folder). An entry without paths selects
// everything of its categories.
//
// Threading: plain data; the functions touch the current device's files and may be
// called from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"

namespace talvo {

class Project;

inline constexpr std::u16string_view kDeviceSelectionFile = u"Device.tbsel";
inline constexpr std::u16string_view kSelectionFileExtension = u".tbsel";

struct SelectionEntry {
  std::u16string card_name;  // empty for the device entry
  uint32_t mask = 0;         // category mask
  uint32_t reserved = 0;     // stored as 0
  std::vector<std::u16string> paths;  // sorted ascending without regard to case

  bool is_device() const { return card_name.empty(); }
};

struct Selection {
  std::vector<SelectionEntry> entries;

  // The index of the device entry or of a card's entry (by card name, without regard to
  // case), or -1 when there is none. IsSelected takes -1 as "outside the list".
  int DeviceIndex() const;
  int CardIndex(std::u16string_view card_name) const;
};

// Sorts paths ascending without regard to case, the order the files keep.
void SortSelectionPaths(std::vector<std::u16string>* paths);

// The bytes of a selection file for `mask` and `paths` (sorted here).
std::vector<uint8_t> SerializeSelectionFile(uint32_t mask, std::vector<std::u16string> paths);
// Reads a selection file into `entry` (mask, reserved word, paths; the card name is left
// alone). False for a damaged file: shorter than its header, or with fewer terminated
// strings than its count says. Paths out of order are sorted.
bool ParseSelectionFile(const uint8_t* data, size_t size, SelectionEntry* entry);

// The folder that holds a project's selection files: its own folder, or for the default
// project the program's installation folder (HKEY_LOCAL_MACHINE "Software\Apps\Talvo
// Backup" value "InstallDir", else "InstlDir"). A device without an installation folder
// keeps the default project's selection in the project's own folder.
std::u16string SelectionFolder(const Project& project);
// The file name of an entry: "Device.tbsel" or the card name followed by ".tbsel".
std::u16string SelectionFileName(std::u16string_view card_name);

// Reads "Device.tbsel" and, for each storage card of the card list, its file, from
// `folder`. A missing, unreadable or damaged file means no entry. 0, or 8 when memory runs
// out (loading stops).
ErrorCode LoadSelection(std::u16string_view folder, Selection* selection);
ErrorCode LoadSelection(const Project& project, Selection* selection);

// Writes or deletes the file of one entry (`card_name` empty for the device entry) in
// `folder`. The device entry with all twelve category bits and no paths is the default
// selection and needs no file: it is deleted. A card entry that selects no files (no bit
// of 0x0003) is deleted too: nothing of the card is backed up. 0 or the file error.
ErrorCode SaveSelection(std::u16string_view folder, std::u16string_view card_name, uint32_t mask,
                        std::vector<std::u16string> paths);

// The device entry's mask, or 0x0FFF without a device entry; plus 0x1000 when any card
// entry exists.
uint32_t SelectionMask(const Selection& selection);

// Whether an item of the categories `bits` (with 0x1000 for an item on a card) and, for
// files and folders, with `path`, is selected by entry `entry_index`. An index outside the
// list selects exactly when the bits do not include 0x1000.
bool IsSelected(const Selection& selection, int entry_index, uint32_t bits);
bool IsSelected(const Selection& selection, int entry_index, uint32_t bits, std::u16string_view path);

// Whether the project has a device selection file (else it backs up everything).
bool HasDeviceSelection(const Project& project);

}  // namespace talvo
