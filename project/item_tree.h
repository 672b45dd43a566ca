#pragma once
// The model of the selection tree, the check boxes in which the user says what a project
// backs up. Its top nodes, in this order: "Messages (E-mail, SMS, MMS)" (0x00E0), "PIM
// (Appointments, Contacts, Tasks)" (0x0010), "Registry" (0x0F00), "System Databases"
// (0x000C), then "Device" with the folders and files of internal storage and one node per
// storage card below it. A window shows the model; the model knows no window.
//
// A node without children has its own check; a node with children is checked when all of
// them are, unchecked when none is, and partly checked otherwise. The tree owns its items
// and nodes.
//
// Threading: the thread that built it (the window thread).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "base/text.h"
#include "project/backup_item.h"
#include "core/operation_progress.h"
#include "project/selection.h"

namespace talvo {

class ItemTree {
 public:
  enum class Check { kUnchecked, kChecked, kPartial };

  struct Node {
    std::u16string text;  // shown text: category, folder, file or card name
    std::u16string path;  // device path (folders end with a backslash); "" for the top nodes
    uint32_t bits = 0;    // category bits; kCategoryFiles for "Device" and what lies below it
    int card = -1;        // the card's index for a card node and everything on it
    const BackupItem* item = nullptr;  // the item a leaf stands for, if any
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    bool checked = false;  // the node's own check (what counts for a node without children)

    Check state() const;
    bool is_folder() const { return !path.empty() && path.back() == u'\\'; }
  };

  // What the setup page shows in its title line: checked and all items of internal
  // storage, and of all cards together.
  struct Counts {
    int device_checked = 0;
    int device_total = 0;
    int card_checked = 0;
    int card_total = 0;
  };

  // The selection that the check boxes say.
  struct CardChoice {
    std::u16string card_name;
    bool selected = false;              // false: the card is not backed up
    std::vector<std::u16string> paths;  // empty: the whole card
  };
  struct Choice {
    uint32_t device_mask = 0;
    std::vector<std::u16string> device_paths;  // empty: all of internal storage
    std::vector<CardChoice> cards;             // one per storage card, in card order
    bool empty() const;
  };

  // Builds the tree of the device for the setup page: internal storage walked from "\"
  // with the cards and the message store's folders (and the object-store volumes) left
  // out, each card walked from its root. Checks come from `selection`, or, when
  // `preset_mask` is not 0 (a new project with preset categories), from the preset.
  // 0, 8, or the progress display's stop code.
  static ErrorCode Build(const Selection& selection, uint32_t preset_mask, OperationProgress* progress,
                         std::unique_ptr<ItemTree>* out);

  const Node& root() const { return root_; }  // invisible; the top nodes are its children
  Node& root() { return root_; }
  Node* device() { return device_; }
  Node* category(uint32_t bits);
  // The node of a device path (folders with or without their trailing backslash), or null.
  Node* Find(std::u16string_view path);

  // Checks or unchecks a node and everything below it.
  void SetChecked(Node* node, bool checked);
  // Whether any check changed since the tree was built.
  bool changed() const { return changed_; }

  Counts counts() const;
  // "%s: %d/%d  %s: %d/%d" with the two words (the window's language) and the counts:
  // "Device: 4/4  Card: 0/1".
  std::u16string CountsText(std::u16string_view device = u"Device", std::u16string_view card = u"Card") const;

  Choice ToChoice() const;
  // Saves the choice into `folder` (every entry's file written or deleted). An empty
  // choice writes nothing and sets *empty; 0 or the first save error.
  ErrorCode Save(std::u16string_view folder, bool* empty) const;

  const ItemList& items() const { return items_; }

 private:
  ItemTree();
  ErrorCode Assemble(const Selection& selection, uint32_t preset_mask);
  Node* FolderNode(const std::u16string& folder_path, int card);
  void Sort(Node* node);

  ItemList items_;
  Node root_;
  Node* device_ = nullptr;
  std::vector<Node*> card_nodes_;
  std::map<std::u16string, Node*, LessNoCase> folder_nodes_;  // folder path -> its node
  bool changed_ = false;
};

}  // namespace talvo
