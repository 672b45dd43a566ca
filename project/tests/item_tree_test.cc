/*
 * Checks the tree in which a user ticks what to back up: how it is built from the device and a
 * selection, how ticks spread, and how they are turned back into saved selections. Build reads the
 * project's stored selection and makes the tree, SetChecked changes it, ToChoice reduces it to
 * category masks and paths, and Save writes that to the project folder. Several tests then build a
 * second tree, or run the loader, to prove that the stored selection means what the first tree
 * showed.
 */
#include "project/item_tree.h"

#include <gtest/gtest.h>

#include "project/item_kinds.h"
#include "project/item_loader.h"
#include "project/project.h"
#include "project/tests/items_fixture.h"

namespace talvo {
namespace {

using Check = ItemTree::Check;
using Strings = std::vector<std::u16string>;

class ItemTreeTest : public testing::ItemsTest {
 protected:
  static constexpr std::u16string_view kFolder = u"\\My Documents\\TalvoBackup\\Photos\\";

  void SetUp() override {
    ItemsTest::SetUp();
    // The card has to be there before the files below are written to it. Of all these files the
    // tree counts four on the device and one on the card; the two message files and the card's
    // backup archive are not counted.
    AddCard(u"Storage Card");
    MakeFolder(u"\\My Documents\\TalvoBackup\\Photos");
    Write(u"\\My Documents\\a.txt");
    Write(u"\\My Documents\\Work\\b.txt");
    Write(u"\\My Documents\\Work\\c.txt");
    Write(u"\\Windows\\x.dll");
    Write(u"\\Windows\\Messaging\\Inbox\\m.dat");
    Write(u"\\Windows\\Messaging\\Attachments\\a.bin");
    Write(u"\\Storage Card\\Photos\\p.jpg");
    Write(u"\\Storage Card\\TalvoBackup\\Photos\\2026\\10000000.zip");
    project_.folder = std::u16string(kFolder);
  }

  // A preset of 0 leaves the ticks to the stored selection, or to the default if there is none.
  // Failures here are EXPECTs, so the returned tree can be null.
  std::unique_ptr<ItemTree> Build(uint32_t preset = 0) {
    Selection selection;
    EXPECT_EQ(LoadSelection(project_, &selection), 0u);
    std::unique_ptr<ItemTree> tree;
    EXPECT_EQ(ItemTree::Build(selection, preset, nullptr, &tree), 0u);
    return tree;
  }

  static Strings Texts(const ItemTree::Node& node) {
    Strings out;
    for (const auto& child : node.children) out.push_back(child->text);
    return out;
  }

  Project project_;
};

TEST_F(ItemTreeTest, AFreshProjectShowsEverythingOfInternalStorageCheckedAndNoCard) {
  auto tree = Build();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(Texts(tree->root()), (Strings{u"Messages (E-mail, SMS, MMS)", u"PIM (Appointments, Contacts, Tasks)",
                                          u"Registry", u"System Databases", u"Device"}));
  for (const auto& top : tree->root().children) {
    if (top.get() != tree->device()) {
      EXPECT_EQ(top->state(), Check::kChecked) << ToUtf8(top->text);
    }
  }
  // Internal storage without the message store's folders, then the card.
  EXPECT_EQ(Texts(*tree->device()), (Strings{u"My Documents", u"Windows", u"Storage Card"}));
  EXPECT_EQ(Texts(*tree->Find(u"\\Windows\\")), (Strings{u"x.dll"}));
  // Folders come before files, so Work stands ahead of a.txt. Find takes a folder's path with or
  // without the closing backslash.
  EXPECT_EQ(Texts(*tree->Find(u"\\My Documents")), (Strings{u"Work", u"a.txt"}));
  EXPECT_EQ(Texts(*tree->Find(u"\\Storage Card\\")), (Strings{u"Photos"}));  // not its backup folder
  EXPECT_EQ(tree->Find(u"\\My Documents\\Work\\b.txt")->state(), Check::kChecked);
  EXPECT_EQ(tree->Find(u"\\Storage Card")->state(), Check::kUnchecked);
  // The card hangs below the device node, so an unchecked card makes the device partial even
  // though all four of its own files are checked.
  EXPECT_EQ(tree->device()->state(), Check::kPartial);
  EXPECT_EQ(tree->CountsText(), u"Device: 4/4  Card: 0/1");
  EXPECT_FALSE(tree->changed());

  const ItemTree::Choice choice = tree->ToChoice();
  EXPECT_EQ(choice.device_mask, kCategoryAll);
  // No paths together with the full mask means all of internal storage; the partial state caused
  // by the card does not matter here.
  EXPECT_TRUE(choice.device_paths.empty());
  ASSERT_EQ(choice.cards.size(), 1u);
  EXPECT_FALSE(choice.cards[0].selected);
}

TEST_F(ItemTreeTest, ChecksSaveAsMinimalPathsAndComeBackTheSame) {
  auto tree = Build();
  tree->SetChecked(tree->Find(u"\\Windows\\"), false);
  // Work is now only partly checked, so it can no longer be stored as one folder path and b.txt
  // has to be named by itself. With x.dll also gone, two of four device files remain.
  tree->SetChecked(tree->Find(u"\\My Documents\\Work\\c.txt"), false);
  tree->SetChecked(tree->Find(u"\\Storage Card\\"), true);
  tree->SetChecked(tree->category(kCategoryRegistry), false);
  EXPECT_TRUE(tree->changed());
  EXPECT_EQ(tree->CountsText(), u"Device: 2/4  Card: 1/1");
  EXPECT_EQ(tree->Find(u"\\My Documents\\")->state(), Check::kPartial);

  const ItemTree::Choice choice = tree->ToChoice();
  EXPECT_EQ(choice.device_mask, kCategoryAll & ~kCategoryRegistry);
  EXPECT_EQ(choice.device_paths, (Strings{u"\\My Documents\\Work\\b.txt", u"\\My Documents\\a.txt"}));
  ASSERT_EQ(choice.cards.size(), 1u);
  EXPECT_TRUE(choice.cards[0].selected);
  EXPECT_TRUE(choice.cards[0].paths.empty());  // the whole card

  // Starts with the opposite of the expected value, so the check below passes only if Save sets
  // it.
  bool empty = true;
  ASSERT_EQ(tree->Save(kFolder, &empty), 0u);
  EXPECT_FALSE(empty);
  Selection saved;
  ASSERT_EQ(LoadSelection(project_, &saved), 0u);
  ASSERT_EQ(saved.entries.size(), 2u);
  // The order of paths is not kept through saving: ToChoice gave them in tree order, with Work
  // first, and here a.txt leads.
  EXPECT_EQ(saved.entries[0].paths, (Strings{u"\\My Documents\\a.txt", u"\\My Documents\\Work\\b.txt"}));
  EXPECT_EQ(saved.entries[1].card_name, u"Storage Card");

  auto again = Build();
  EXPECT_EQ(again->CountsText(), u"Device: 2/4  Card: 1/1");
  EXPECT_EQ(again->category(kCategoryRegistry)->state(), Check::kUnchecked);
  EXPECT_EQ(again->Find(u"\\Windows\\x.dll")->state(), Check::kUnchecked);

  // What the backup takes is what the tree shows.
  ItemList items;
  ASSERT_EQ(LoadItems(project_, &items, true, nullptr), 0u);
  Strings files;
  for (const auto& item : items) {
    // KindCategory drops the on-card flag, so this one comparison takes files from both the device
    // and the card.
    if (KindCategory(item->kind) == kKindFile) files.push_back(item->path);
  }
  // The list is not sorted here, so the order is checked too: card files come before device files.
  EXPECT_EQ(files, (Strings{u"\\Storage Card\\Photos\\p.jpg", u"\\My Documents\\a.txt",
                            u"\\My Documents\\Work\\b.txt"}));

  // Checking everything again is the default selection: no device file.
  again->SetChecked(&again->root(), true);
  ASSERT_EQ(again->Save(kFolder, &empty), 0u);
  // The earlier Save had stored a device selection without the registry, so this one has to remove
  // that file. The card's file must stay, because a card without one is not backed up.
  EXPECT_FALSE(HasDeviceSelection(project_));
  EXPECT_TRUE(dev_->Exists(u"\\My Documents\\TalvoBackup\\Photos\\Storage Card.tbsel"));
}

TEST_F(ItemTreeTest, PartOfACardSavesItsPaths) {
  Write(u"\\Storage Card\\Music\\m.mp3");
  auto tree = Build();
  tree->SetChecked(tree->Find(u"\\Storage Card\\Music\\"), true);
  const ItemTree::Choice choice = tree->ToChoice();
  ASSERT_EQ(choice.cards.size(), 1u);
  // A fully checked folder is stored as one path with a closing backslash, not file by file.
  EXPECT_EQ(choice.cards[0].paths, (Strings{u"\\Storage Card\\Music\\"}));
  bool empty = false;
  ASSERT_EQ(tree->Save(kFolder, &empty), 0u);
  auto again = Build();
  EXPECT_EQ(again->Find(u"\\Storage Card\\Music\\m.mp3")->state(), Check::kChecked);
  EXPECT_EQ(again->Find(u"\\Storage Card\\Photos\\p.jpg")->state(), Check::kUnchecked);
  EXPECT_EQ(again->Find(u"\\Storage Card\\")->state(), Check::kPartial);
}

TEST_F(ItemTreeTest, APresetChecksOnlyItsCategories) {
  // Nothing is stored for this project, so without the preset everything on the device would be
  // checked.
  auto tree = Build(kCategoryMessages);
  EXPECT_EQ(tree->category(kCategoryMessages)->state(), Check::kChecked);
  EXPECT_EQ(tree->category(kCategoryRegistry)->state(), Check::kUnchecked);
  EXPECT_EQ(tree->device()->state(), Check::kUnchecked);
  EXPECT_EQ(tree->CountsText(), u"Device: 0/4  Card: 0/1");
  const ItemTree::Choice choice = tree->ToChoice();
  EXPECT_EQ(choice.device_mask, kCategoryMessages);
  // A checked category is enough for a choice to count as not empty, even with no file ticked.
  EXPECT_FALSE(choice.empty());
}

TEST_F(ItemTreeTest, AnEmptySelectionIsNotSaved) {
  // The mask serves as a marker: finding the same value at the end shows that Save left the stored
  // selection alone.
  ASSERT_EQ(SaveSelection(kFolder, u"", 0x0F00, {}), 0u);
  auto tree = Build();
  tree->SetChecked(&tree->root(), false);
  EXPECT_TRUE(tree->ToChoice().empty());
  bool empty = false;
  ASSERT_EQ(tree->Save(kFolder, &empty), 0u);
  // An empty choice is reported through this flag while Save still returns 0, so a caller has to
  // look at both.
  EXPECT_TRUE(empty);
  Selection kept;
  ASSERT_EQ(LoadSelection(project_, &kept), 0u);
  ASSERT_EQ(kept.entries.size(), 1u);
  EXPECT_EQ(kept.entries[0].mask, 0x0F00u);  // untouched
}

}  // namespace
}  // namespace talvo
