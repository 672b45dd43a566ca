/*
 * Turns a loaded selection into an editable form, changes it in memory and writes it back.
 * ToEditable builds the device's part and one entry per inserted card, the edit functions work on
 * that structure, and only SaveEditableSelection stores the result. Throughout, a volume whose
 * files are selected but whose path list is empty counts as taken whole, so every edit has to keep
 * the flag and the list in step.
 */
#include "project/selection_edit.h"

#include <algorithm>

#include "base/text.h"
#include "core/card_list.h"
#include "core/device_paths.h"

namespace talvo {
namespace {

std::u16string CardNameOf(int index) {
  const std::u16string root = CardRoot(index);
  return root.substr(1, root.size() - 2);
}

// A folder covers what lies beneath it only if it ends in a backslash: "\Docs\" covers
// "\Docs\a.txt", while "\Docs" covers just itself and not "\Docs2".
bool Covers(std::u16string_view folder, std::u16string_view path) {
  return EqualsNoCase(folder, path) || (!folder.empty() && folder.back() == u'\\' && StartsWithNoCase(path, folder));
}

// Adds a path unless a selected folder holds it already; paths that the new one holds go.
void AddPath(std::vector<std::u16string>* paths, const std::u16string& path) {
  for (const auto& have : *paths) {
    if (Covers(have, path)) return;
  }
  std::erase_if(*paths, [&](const std::u16string& have) { return Covers(path, have); });
  paths->push_back(path);
  SortSelectionPaths(paths);
}

bool RemovePath(std::vector<std::u16string>* paths, const std::u16string& path) {
  const size_t before = paths->size();
  std::erase_if(*paths, [&](const std::u16string& have) {
    // Comparing with a backslash added lets "\Docs" remove "\Docs\"; paths beneath the folder do
    // not match.
    return EqualsNoCase(have, path) || EqualsNoCase(WithTrailingBackslash(have), WithTrailingBackslash(path));
  });
  return paths->size() != before;
}

}  // namespace

bool EditableSelection::empty() const {
  return device_mask == 0 && std::none_of(cards.begin(), cards.end(), [](const Card& c) { return c.selected; });
}

EditableSelection ToEditable(const Selection& selection) {
  EditableSelection e;
  const int device = selection.DeviceIndex();
  if (device >= 0) {
    e.device_file = true;
    e.device_mask = selection.entries[static_cast<size_t>(device)].mask;
    e.device_paths = selection.entries[static_cast<size_t>(device)].paths;
  }
  // Walks the inserted cards, not the loaded entries, so an entry for a card that is not inserted
  // is not carried over.
  for (int i = 0; i < CardCount(); ++i) {
    EditableSelection::Card card;
    card.name = CardNameOf(i);
    card.root = CardRoot(i);
    const int entry = selection.CardIndex(card.name);
    if (entry >= 0) {
      card.selected = (selection.entries[static_cast<size_t>(entry)].mask & kCategoryFiles) != 0;
      card.paths = selection.entries[static_cast<size_t>(entry)].paths;
    }
    e.cards.push_back(std::move(card));
  }
  return e;
}

EditableSelection::Card* FindCard(EditableSelection* e, std::u16string_view name) {
  for (auto& card : e->cards) {
    if (EqualsNoCase(card.name, name)) return &card;
  }
  return nullptr;
}

void ResetSelection(EditableSelection* e) {
  e->device_mask = kCategoryAll;
  e->device_paths.clear();
  for (auto& card : e->cards) SetWholeCard(&card, false);
}

void SetWholeCard(EditableSelection::Card* card, bool selected) {
  card->selected = selected;
  card->paths.clear();
}

void AddSelectedPath(EditableSelection* e, const std::u16string& path) {
  EditableSelection::Card* card = nullptr;
  for (auto& c : e->cards) {
    if (StartsWithNoCase(WithTrailingBackslash(path), c.root)) card = &c;
  }
  if (card == nullptr) {
    // Paths left over while the files bit was off must not come back when the next line sets it.
    if (!(e->device_mask & kCategoryFiles)) e->device_paths.clear();
    e->device_mask |= kCategoryFiles;
    if (path == u"\\") {
      e->device_paths.clear();
    } else {
      AddPath(&e->device_paths, path);
    }
    return;
  }
  std::u16string on_card = path;
  // Gives the path the root's own spelling. The min covers "\storage card", one character shorter
  // than the root "\Storage Card\", which becomes the root itself and so selects the whole card.
  on_card.replace(0, std::min(card->root.size(), on_card.size()), card->root);
  if (!card->selected) card->paths.clear();
  card->selected = true;
  if (EqualsNoCase(WithTrailingBackslash(on_card), card->root)) {
    card->paths.clear();
  } else {
    AddPath(&card->paths, on_card);
  }
}

bool RemoveSelectedPath(EditableSelection* e, const std::u16string& path) {
  bool removed = RemovePath(&e->device_paths, path);
  // With the bit still set, an emptied list would mean the whole volume. Testing `removed` keeps
  // an unrelated path from deselecting a device that is taken whole.
  if (removed && e->device_paths.empty()) e->device_mask &= ~kCategoryFiles;  // nothing of it is left
  for (auto& card : e->cards) {
    if (card.selected && RemovePath(&card.paths, path)) {
      removed = true;
      if (card.paths.empty()) card.selected = false;
    }
  }
  return removed;
}

// Stops at the first error; the files written before it stay as they are.
ErrorCode SaveEditableSelection(const std::u16string& folder, const EditableSelection& e) {
  if (const ErrorCode error = SaveSelection(folder, u"", e.device_mask, e.device_paths)) return error;
  for (const auto& card : e.cards) {
    const ErrorCode error = SaveSelection(folder, card.name, card.selected ? kCategoryFiles : 0, card.paths);
    if (error != err::kOk) return error;
  }
  return err::kOk;
}

}  // namespace talvo
