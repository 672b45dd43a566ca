#include "project/item_tree.h"

#include <algorithm>
#include <new>

#include "base/format.h"
#include "core/card_list.h"
#include "core/device_paths.h"
#include "project/exclusions.h"
#include "project/item_kinds.h"
#include "project/object_store_items.h"
#include "project/tree_walk.h"

namespace talvo {
namespace {

using Node = ItemTree::Node;
using Check = ItemTree::Check;

// The top nodes above "Device", in their order.
constexpr uint32_t kCategoryNodes[] = {kCategoryMessages, kCategoryPim, kCategoryRegistry, kCategoryDatabases};

std::u16string CardName(int index) {
  const std::u16string root = CardRoot(index);
  return root.size() > 2 ? root.substr(1, root.size() - 2) : std::u16string();
}

std::u16string LastComponent(std::u16string_view path) {
  const std::u16string trimmed = WithoutTrailingBackslash(path);
  // Without a backslash rfind gives npos, and npos + 1 wraps to 0, which takes the whole string.
  return trimmed.substr(trimmed.rfind(u'\\') + 1);
}

void SetAll(Node* node, bool checked, bool* changed) {
  if (node->checked != checked) *changed = true;
  node->checked = checked;
  for (auto& child : node->children) SetAll(child.get(), checked, changed);
}

void Collect(const Node& node, std::vector<std::u16string>* paths) {
  switch (node.state()) {
    // A checked folder is written as one path that stands for all below it; only a partial one is
    // broken down, and its own path is left out.
    case Check::kChecked: paths->push_back(node.path); return;
    case Check::kPartial:
      for (const auto& child : node.children) Collect(*child, paths);
      return;
    case Check::kUnchecked: return;
  }
}

void CountLeaves(const Node& node, ItemTree::Counts* counts) {
  // Only leaves are counted, a readable empty folder among them. A childless node without an item,
  // such as an empty card, and inaccessible items are left out of both totals.
  if (!node.children.empty()) {
    for (const auto& child : node.children) CountLeaves(*child, counts);
    return;
  }
  if (node.item == nullptr || IsInaccessibleKind(node.item->kind)) return;
  int& total = node.card >= 0 ? counts->card_total : counts->device_total;
  int& checked = node.card >= 0 ? counts->card_checked : counts->device_checked;
  ++total;
  if (node.checked) ++checked;
}

// Whether a selection entry selects a node on internal storage or a card: through the
// entry's mask, and, when the entry lists paths, through the node's own path or that of a
// folder above it.
class CheckSource {
 public:
  CheckSource(const Selection& selection, uint32_t preset_mask) : selection_(selection), preset_(preset_mask) {}

  bool Category(uint32_t bits) const {
    return preset_ ? (preset_ & bits) != 0 : IsSelected(selection_, selection_.DeviceIndex(), bits);
  }

  bool Path(const Node& node, const Node* stop) const {
    const uint32_t bits = node.card >= 0 ? (kKindFile | kKindOnCard) : kKindFile;
    // A card node needs both bits, 0x1002: a preset of 0x0FFF checks the internal files but no
    // card.
    if (preset_) return (preset_ & bits) == bits;
    const int entry = node.card >= 0 ? selection_.CardIndex(CardName(node.card)) : selection_.DeviceIndex();
    if (!IsSelected(selection_, entry, bits)) return false;
    // An entry without paths selects everything on its storage; ToChoice relies on this when it
    // leaves a list empty.
    if (entry < 0 || selection_.entries[static_cast<size_t>(entry)].paths.empty()) return true;
    // Climbs towards the root so that a selected folder also checks what is below it; stop itself
    // is not asked.
    for (const Node* n = &node; n != nullptr && n != stop; n = n->parent) {
      if (n->path.empty()) continue;
      if (IsSelected(selection_, entry, bits, n->path)) return true;
      if (n->is_folder() && IsSelected(selection_, entry, bits, WithoutTrailingBackslash(n->path))) return true;
    }
    return false;
  }

 private:
  const Selection& selection_;
  uint32_t preset_;
};

void ApplyChecks(const CheckSource& source, Node* node, const Node* stop) {
  node->checked = source.Path(*node, stop);
  for (auto& child : node->children) ApplyChecks(source, child.get(), stop);
}

}  // namespace

Check ItemTree::Node::state() const {
  if (children.empty()) return checked ? Check::kChecked : Check::kUnchecked;
  bool any_checked = false;
  bool any_unchecked = false;
  for (const auto& child : children) {
    switch (child->state()) {
      case Check::kChecked: any_checked = true; break;
      case Check::kUnchecked: any_unchecked = true; break;
      // One partial child settles the result, and so does a checked child next to an unchecked
      // one; the rest need not be visited.
      case Check::kPartial: return Check::kPartial;
    }
    if (any_checked && any_unchecked) return Check::kPartial;
  }
  return any_checked ? Check::kChecked : Check::kUnchecked;
}

bool ItemTree::Choice::empty() const {
  if (device_mask != 0) return false;
  return std::none_of(cards.begin(), cards.end(), [](const CardChoice& c) { return c.selected; });
}

ItemTree::ItemTree() = default;

ErrorCode ItemTree::Build(const Selection& selection, uint32_t preset_mask, OperationProgress* progress,
                          std::unique_ptr<ItemTree>* out) {
  // Stays null on every error return, since the tree is handed over only after Assemble has
  // succeeded.
  out->reset();
  try {
    std::unique_ptr<ItemTree> tree(new ItemTree());
    ExclusionList exclusions;
    if (ErrorCode e = BuildExclusions(&exclusions, true, true)) return e;
    // The object store's volumes are never files of the device node either.
    if (ErrorCode e = LoadDatabaseItems(nullptr, &exclusions, false, true, progress)) return e;
    // With a null list both calls only add to the exclusions, which the walks below read.
    if (ErrorCode e = LoadMessageItems(nullptr, &exclusions, false, true, progress)) return e;
    if (ErrorCode e = LoadTree(u"\\", kDeviceFileKinds, true, &tree->items_, exclusions, true, progress)) return e;
    // Lifted only after the walk from "\", which leaves the cards to their own walks below; the
    // other way round their files could enter items_ twice.
    if (ErrorCode e = exclusions.SetCardsExcluded(false)) return e;
    for (int i = 0; i < CardCount(); ++i) {
      if (ErrorCode e = LoadTree(CardRoot(i), kDeviceFileKinds, true, &tree->items_, exclusions, true, progress)) {
        return e;
      }
    }
    if (ErrorCode e = tree->Assemble(selection, preset_mask)) return e;
    *out = std::move(tree);
  } catch (const std::bad_alloc&) {
    return err::kNotEnoughMemory;
  }
  return 0;
}

// The order matters: the card nodes must exist before the items are placed, because FolderNode
// looks them up by index, and the checks come last, once every node has its path and parent.
ErrorCode ItemTree::Assemble(const Selection& selection, uint32_t preset_mask) {
  const CheckSource source(selection, preset_mask);
  for (uint32_t bits : kCategoryNodes) {
    auto node = std::make_unique<Node>();
    node->text = CategoryText(bits);
    node->bits = bits;
    node->parent = &root_;
    node->checked = source.Category(bits);
    root_.children.push_back(std::move(node));
  }
  auto device = std::make_unique<Node>();
  device->text = CategoryText(kCategoryFiles);
  device->bits = kCategoryFiles;
  device->parent = &root_;
  device_ = device.get();
  root_.children.push_back(std::move(device));
  for (int i = 0; i < CardCount(); ++i) {
    auto card = std::make_unique<Node>();
    card->text = CardName(i);
    card->path = CardRoot(i);
    card->bits = kCategoryFiles;
    card->card = i;
    card->parent = device_;
    card_nodes_.push_back(card.get());
    device_->children.push_back(std::move(card));
  }

  for (const auto& item : items_) {
    const int card = CardIndexForPath(item->path);
    // A path ending in a backslash is a folder item; its node may exist already if an item below
    // it came first.
    if (item->path.back() == u'\\') {
      FolderNode(item->path, card)->item = item.get();
      continue;
    }
    Node* parent = FolderNode(ParentFolder(item->path), card);
    auto leaf = std::make_unique<Node>();
    leaf->text = LastComponent(item->path);
    leaf->path = item->path;
    leaf->bits = kCategoryFiles;
    leaf->card = card;
    leaf->item = item.get();
    leaf->parent = parent;
    parent->children.push_back(std::move(leaf));
  }
  Sort(device_);

  ApplyChecks(source, device_, device_);
  // "Device" itself stands for internal storage when it has nothing to show of it.
  device_->checked = preset_mask ? (preset_mask & kCategoryFiles) != 0
                                 : IsSelected(selection, selection.DeviceIndex(), kKindFile);
  return 0;
}

// Returns the node of a folder, making it and its missing parents on first use. For "\Temp\a\" it
// recurses through "\Temp\" to "\", which is device_, then adds the nodes from the top down.
// folder_nodes_ makes a second request return the same node.
Node* ItemTree::FolderNode(const std::u16string& folder_path, int card) {
  if (card >= 0 && folder_path == CardRoot(card)) return card_nodes_[static_cast<size_t>(card)];
  if (folder_path.empty() || folder_path == u"\\") return device_;
  auto found = folder_nodes_.find(folder_path);
  if (found != folder_nodes_.end()) return found->second;
  Node* parent = FolderNode(ParentFolder(folder_path), card);
  auto node = std::make_unique<Node>();
  node->text = LastComponent(folder_path);
  node->path = folder_path;
  node->bits = kCategoryFiles;
  node->card = card;
  node->parent = parent;
  Node* raw = node.get();
  parent->children.push_back(std::move(node));
  folder_nodes_[folder_path] = raw;
  return raw;
}

void ItemTree::Sort(Node* node) {
  // Folders, then files, each by name; on "Device" the cards come last.
  auto rank = [this](const Node& n) {
    // Nodes inside a card carry its number too, so the path is compared with the card's root.
    if (n.parent == device_ && n.card >= 0 && n.path == CardRoot(n.card)) return 2;
    return n.is_folder() ? 0 : 1;
  };
  std::stable_sort(node->children.begin(), node->children.end(),
                   [&](const std::unique_ptr<Node>& a, const std::unique_ptr<Node>& b) {
                     const int ra = rank(*a), rb = rank(*b);
                     if (ra != rb) return ra < rb;
                     if (ra == 2) return false;  // cards keep their order
                     return CompareNoCase(a->text, b->text) < 0;
                   });
  for (auto& child : node->children) Sort(child.get());
}

Node* ItemTree::category(uint32_t bits) {
  for (auto& node : root_.children) {
    if (node.get() != device_ && (node->bits & bits)) return node.get();
  }
  return nullptr;
}

Node* ItemTree::Find(std::u16string_view path) {
  if (path.empty() || path[0] != u'\\') return nullptr;
  if (path == u"\\") return device_;
  for (Node* card : card_nodes_) {
    if (EqualsNoCase(card->path, path) || EqualsNoCase(WithoutTrailingBackslash(card->path), path)) return card;
  }
  std::u16string key(path);
  auto found = folder_nodes_.find(key);
  if (found == folder_nodes_.end() && (key.empty() || key.back() != u'\\')) found = folder_nodes_.find(key + u"\\");
  if (found != folder_nodes_.end()) return found->second;
  // Files are not in folder_nodes_: for "\Temp\a.txt" the parent "\Temp\" is found first and its
  // children are compared regardless of case. The recursion ends at device_, at a card or known
  // folder, or at a path without a leading backslash.
  Node* parent = Find(ParentFolder(path));
  if (parent == nullptr) return nullptr;
  for (auto& child : parent->children) {
    if (EqualsNoCase(child->path, path)) return child.get();
  }
  return nullptr;
}

void ItemTree::SetChecked(Node* node, bool checked) {
  // A null node is ignored, so the result of Find can be passed on directly. changed_ is only set
  // here, not cleared.
  if (node != nullptr) SetAll(node, checked, &changed_);
}

ItemTree::Counts ItemTree::counts() const {
  Counts counts;
  CountLeaves(*device_, &counts);
  return counts;
}

std::u16string ItemTree::CountsText(std::u16string_view device, std::u16string_view card) const {
  const Counts c = counts();
  return Format(u"%s: %d/%d  %s: %d/%d", std::u16string(device), c.device_checked, c.device_total, std::u16string(card),
                c.card_checked, c.card_total);
}

ItemTree::Choice ItemTree::ToChoice() const {
  Choice choice;
  for (const auto& node : root_.children) {
    if (node.get() != device_ && node->state() != Check::kUnchecked) choice.device_mask |= node->bits;
  }
  // Cards are children of device_ as well, so device_->state() would mix them in; internal holds
  // the rest.
  std::vector<const Node*> internal;
  for (const auto& child : device_->children) {
    if (child->card < 0) internal.push_back(child.get());
  }
  bool selected = device_->checked;
  bool full = device_->checked;
  if (!internal.empty()) {
    selected = std::any_of(internal.begin(), internal.end(),
                           [](const Node* n) { return n->state() != Check::kUnchecked; });
    full = std::all_of(internal.begin(), internal.end(),
                       [](const Node* n) { return n->state() == Check::kChecked; });
  }
  if (selected) {
    choice.device_mask |= kCategoryFiles;
    // Fully checked storage gets no paths, which means everything. With "\Temp\" checked and
    // "\Docs\" unchecked the list is just "\Temp\". It cannot come out empty here, as at least one
    // node below is checked.
    if (!full) {
      for (const Node* n : internal) Collect(*n, &choice.device_paths);
    }
  }
  // Every card gets a choice, even an unchecked one, so that Save writes a 0 mask for it.
  for (const Node* card : card_nodes_) {
    CardChoice c;
    c.card_name = card->text;
    const Check state = card->state();
    c.selected = state != Check::kUnchecked;
    if (state == Check::kPartial) {
      for (const auto& child : card->children) Collect(*child, &c.paths);
    }
    choice.cards.push_back(std::move(c));
  }
  return choice;
}

ErrorCode ItemTree::Save(std::u16string_view folder, bool* empty) const {
  Choice choice;
  try {
    choice = ToChoice();
  } catch (const std::bad_alloc&) {
    return err::kNotEnoughMemory;
  }
  *empty = choice.empty();
  // Nothing is written and the result is still 0, so the caller has to look at empty.
  if (*empty) return 0;
  // The first failure ends the saving and leaves the entries already written in place.
  if (ErrorCode e = SaveSelection(folder, u"", choice.device_mask, choice.device_paths)) return e;
  for (const CardChoice& card : choice.cards) {
    if (ErrorCode e = SaveSelection(folder, card.card_name, card.selected ? kCategoryFiles : 0, card.paths)) return e;
  }
  return 0;
}

}  // namespace talvo
