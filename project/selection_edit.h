#pragma once
// A project's selection as the user edits it: the categories of the device, paths added
// and removed (a path on a storage card goes to that card), whole cards taken in or left
// out. The device entry is always present (its default is everything); each inserted card
// has one entry, selected or not.
//
// Threading: the thread that owns the project.

#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "project/item_kinds.h"
#include "project/selection.h"

namespace talvo {

struct EditableSelection {
  uint32_t device_mask = kCategoryAll;
  std::vector<std::u16string> device_paths;
  bool device_file = false;  // the device's selection file exists
  struct Card {
    std::u16string name;
    std::u16string root;
    bool selected = false;
    std::vector<std::u16string> paths;
  };
  std::vector<Card> cards;

  bool empty() const;
};

// The loaded selection with an entry for every inserted card.
EditableSelection ToEditable(const Selection& selection);
// The inserted card of that name (any case), or null.
EditableSelection::Card* FindCard(EditableSelection* e, std::u16string_view name);

// Back to the default: everything of internal storage, no card.
void ResetSelection(EditableSelection* e);
// The whole card in (`selected`) or out; its paths go either way.
void SetWholeCard(EditableSelection::Card* card, bool selected);
// Adds a device path (a folder ends with a backslash). An entry without paths stands for
// the whole volume, so the first path added to a volume that is backed up whole narrows
// it to the paths given; the volume's root widens it again. A path a selected folder holds
// is not added; paths the new one holds go.
void AddSelectedPath(EditableSelection* e, const std::u16string& path);
// Removes a selected path from the device and every card; a volume left without paths
// is no longer backed up. False when no volume had it selected.
bool RemoveSelectedPath(EditableSelection* e, const std::u16string& path);

// Writes the device's and every card's selection file into `folder`.
[[nodiscard]] ErrorCode SaveEditableSelection(const std::u16string& folder, const EditableSelection& e);

}  // namespace talvo
