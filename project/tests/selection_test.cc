/*
 * Tests which items a project selects and how that choice is kept in .tbsel files, one for the
 * device and one for each card. The first tests check the file format, the decision for a single
 * item and the combined mask purely in memory. The fixture tests then save and load real files in
 * a project folder on the simulated device. Throughout, a missing device entry means that
 * everything on the device is selected, while a card without an entry is not selected.
 */
#include "project/selection.h"

#include <gtest/gtest.h>

#include "base/byte_order.h"
#include "core/device_paths.h"
#include "project/item_kinds.h"
#include "project/project.h"
#include "project/tests/items_fixture.h"

namespace talvo {
namespace {

// Builds the expected file by hand: little-endian 32-bit header values, then UTF-16 strings, each
// closed by a zero. The header carries the string count as an ordinary value, so a test can make
// it disagree with the strings that follow.
std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> header, std::initializer_list<std::u16string> strings) {
  std::vector<uint8_t> out;
  for (uint32_t v : header) AppendLe32(&out, v);
  for (const auto& s : strings) {
    for (char16_t c : s) AppendLe16(&out, c);
    AppendLe16(&out, 0);
  }
  return out;
}

TEST(SelectionFile, IsWrittenSortedWithoutRegardToCase) {
  // The order ignores case: "\a\" is first because "\A\x.txt" continues after the same three
  // characters. A comparison by character code would put the capital first.
  EXPECT_EQ(SerializeSelectionFile(0x0F03, {u"\\b\\", u"\\A\\x.txt", u"\\a\\"}),
            Bytes({0x0F03, 3, 0}, {u"\\a\\", u"\\A\\x.txt", u"\\b\\"}));
  EXPECT_EQ(SerializeSelectionFile(0x10, {}), Bytes({0x10, 0, 0}, {}));
}

TEST(SelectionFile, DamagedFilesAreRefusedAndOrderIsRestored) {
  SelectionEntry entry;
  // The header holds the mask, the count of 2 and a reserved value. The strings are deliberately
  // out of order: the reader has to sort them, and it keeps the 7.
  const auto good = Bytes({0x0003, 2, 7}, {u"\\Z\\", u"\\a\\"});
  ASSERT_TRUE(ParseSelectionFile(good.data(), good.size(), &entry));
  EXPECT_EQ(entry.mask, 0x0003u);
  EXPECT_EQ(entry.reserved, 7u);
  EXPECT_EQ(entry.paths, (std::vector<std::u16string>{u"\\a\\", u"\\Z\\"}));

  std::vector<uint8_t> with_tail = good;
  with_tail.push_back(0x41);  // an odd byte after the last string is no damage
  EXPECT_TRUE(ParseSelectionFile(with_tail.data(), with_tail.size(), &entry));

  const std::vector<std::vector<uint8_t>> damaged = {
      {},
      {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},        // short header
      Bytes({0x0003, 2, 0}, {u"\\a\\"}),         // one string short
      Bytes({0x0003, 0xFFFFFFFF, 0}, {u"\\a\\"}),
  };
  for (const auto& bytes : damaged) {
    SelectionEntry e;
    // 99 is a marker value. It must still be there after the refusal, so the parser may fill the
    // entry only once the whole file has proved good.
    e.mask = 99;
    EXPECT_FALSE(ParseSelectionFile(bytes.data(), bytes.size(), &e));
    EXPECT_EQ(e.mask, 99u);  // nothing taken from a damaged file
  }
  auto unterminated = Bytes({0x0003, 1, 0}, {});
  // One string is announced and one character is present, but the closing zero is missing. The end
  // of the data does not count as the end of a string.
  AppendLe16(&unterminated, u'\\');
  EXPECT_FALSE(ParseSelectionFile(unterminated.data(), unterminated.size(), &entry));
}

TEST(IsSelected, Table) {
  Selection none;
  EXPECT_TRUE(IsSelected(none, none.DeviceIndex(), kKindFile, u"\\x"));
  EXPECT_TRUE(IsSelected(none, -1, kCategoryRegistry));
  // Without entries the device is fully selected, but a card is not. An index beyond the entries
  // is treated like a card without one.
  EXPECT_FALSE(IsSelected(none, none.CardIndex(u"Storage Card"), kKindFile | kKindOnCard, u"\\Storage Card\\x"));
  EXPECT_FALSE(IsSelected(none, 5, kKindFile | kKindOnCard));

  Selection s;
  // The mask 0x0013 lets files and PIM items through and leaves out the registry. For files, the
  // path list then narrows the choice further, so "\Windows\b.txt" is refused although its
  // neighbour a.txt is listed.
  s.entries.push_back({u"", 0x0013, 0, {u"\\My Documents\\", u"\\Windows\\a.txt"}});
  s.entries.push_back({u"Storage Card", 0x0003, 0, {}});
  const int device = s.DeviceIndex();
  const int card = s.CardIndex(u"storage card");
  ASSERT_EQ(device, 0);
  ASSERT_EQ(card, 1);
  EXPECT_TRUE(IsSelected(s, device, kKindFile, u"\\my documents\\"));
  EXPECT_TRUE(IsSelected(s, device, kKindFile, u"\\WINDOWS\\A.TXT"));
  EXPECT_FALSE(IsSelected(s, device, kKindFile, u"\\Windows\\b.txt"));
  EXPECT_FALSE(IsSelected(s, device, kKindFile, u"\\Zzz\\"));
  EXPECT_TRUE(IsSelected(s, device, kCategoryPim, u"\\Zzz\\"));  // paths only concern files
  EXPECT_FALSE(IsSelected(s, device, kCategoryRegistry));
  // The card's entry has no paths, which means all its files, not none.
  EXPECT_TRUE(IsSelected(s, card, kKindFile | kKindOnCard, u"\\Storage Card\\anything"));
}

TEST(SelectionMask, FollowsTheDeviceEntryAndMarksCards) {
  Selection s;
  EXPECT_EQ(SelectionMask(s), 0x0FFFu);
  s.entries.push_back({u"Storage Card", 0x0003, 0, {}});
  // A card entry adds 0x1000 to the device mask, and its own 0x0003 is not merged in. With no
  // device entry that gives 0x0FFF + 0x1000 = 0x1FFF; with the device mask 0x0F00 it gives 0x1F00.
  EXPECT_EQ(SelectionMask(s), 0x1FFFu);
  s.entries.push_back({u"", 0x0F00, 0, {}});
  EXPECT_EQ(SelectionMask(s), 0x1F00u);
}

class SelectionFilesTest : public testing::ItemsTest {
 protected:
  static constexpr std::u16string_view kFolder = u"\\My Documents\\TalvoBackup\\Photos\\";
  void SetUp() override {
    ItemsTest::SetUp();
    // The folder must exist before anything is saved, because SaveSelection does not create it and
    // reports kPathNotFound.
    MakeFolder(u"\\My Documents\\TalvoBackup\\Photos");
    project_.folder = std::u16string(kFolder);
  }
  Project project_;
};

TEST_F(SelectionFilesTest, DefaultSelectionDeletesTheDeviceFile) {
  EXPECT_FALSE(HasDeviceSelection(project_));
  ASSERT_EQ(SaveSelection(kFolder, u"", 0x0F00, {}), 0u);
  EXPECT_TRUE(HasDeviceSelection(project_));
  // The mask 0x0F00 is stored as 00 0F 00 00, followed by a zero count and a zero reserved value,
  // 12 bytes in all. The length is explicit because the data contains zeros.
  EXPECT_EQ(dev_->ReadFile(u"\\My Documents\\TalvoBackup\\Photos\\Device.tbsel"),
            std::string("\x00\x0F\0\0\0\0\0\0\0\0\0\0", 12));
  // The full mask without paths says the same as having no file, so saving it removes the file.
  ASSERT_EQ(SaveSelection(kFolder, u"", 0x0FFF, {}), 0u);
  EXPECT_FALSE(HasDeviceSelection(project_));
  EXPECT_EQ(SaveSelection(kFolder, u"", 0x0FFF, {}), 0u);  // nothing to delete is fine
  // The whole mask with paths is no default selection.
  ASSERT_EQ(SaveSelection(kFolder, u"", 0x0FFF, {u"\\My Documents\\"}), 0u);
  EXPECT_TRUE(HasDeviceSelection(project_));
}

TEST_F(SelectionFilesTest, EntriesRoundTripForInsertedCardsOnly) {
  AddCard(u"Storage Card");
  ASSERT_EQ(SaveSelection(kFolder, u"", 0x0103, {u"\\Windows\\", u"\\My Documents\\"}), 0u);
  ASSERT_EQ(SaveSelection(kFolder, u"Storage Card", 0x0003, {}), 0u);
  // Saving does not require the card to be inserted; it is the loading below that skips the entry.
  ASSERT_EQ(SaveSelection(kFolder, u"Old Card", 0x0003, {u"\\Old Card\\x\\"}), 0u);
  EXPECT_TRUE(dev_->Exists(u"\\My Documents\\TalvoBackup\\Photos\\Storage Card.tbsel"));

  Selection s;
  ASSERT_EQ(LoadSelection(project_, &s), 0u);
  ASSERT_EQ(s.entries.size(), 2u);  // "Old Card" is not inserted
  EXPECT_TRUE(s.entries[0].is_device());
  EXPECT_EQ(s.entries[0].mask, 0x0103u);
  // The paths were saved with "\Windows\" first and come back sorted.
  EXPECT_EQ(s.entries[0].paths, (std::vector<std::u16string>{u"\\My Documents\\", u"\\Windows\\"}));
  EXPECT_EQ(s.entries[1].card_name, u"Storage Card");
  EXPECT_TRUE(s.entries[1].paths.empty());
  EXPECT_EQ(SelectionMask(s), 0x1103u);

  // A card entry that selects no files is taken away.
  ASSERT_EQ(SaveSelection(kFolder, u"Storage Card", 0, {}), 0u);
  EXPECT_FALSE(dev_->Exists(u"\\My Documents\\TalvoBackup\\Photos\\Storage Card.tbsel"));
}

TEST_F(SelectionFilesTest, DamagedOrMissingFilesCountAsMissing) {
  Write(u"\\My Documents\\TalvoBackup\\Photos\\Device.tbsel", "abc");
  Selection s;
  // A leftover entry is put in beforehand to show that loading empties the selection even when it
  // finds no usable file.
  s.entries.push_back({u"", 1, 0, {}});
  ASSERT_EQ(LoadSelection(project_, &s), 0u);
  EXPECT_TRUE(s.entries.empty());
  EXPECT_EQ(SelectionMask(s), 0x0FFFu);
  // A missing folder is no error for loading, as it amounts to no selection files. Saving to the
  // same folder does fail.
  EXPECT_EQ(LoadSelection(u"\\Nowhere\\", &s), 0u);
  EXPECT_TRUE(s.entries.empty());
  EXPECT_EQ(SaveSelection(u"\\Nowhere\\", u"", 0x10, {}), err::kPathNotFound);
}

TEST_F(SelectionFilesTest, TheDefaultProjectKeepsItsSelectionInTheProgramFolder) {
  Project project;
  project.is_default = true;
  project.folder = u"\\My Documents\\TalvoBackup\\Default\\";
  EXPECT_EQ(SelectionFolder(project), project.folder);  // no installation recorded
  // The value has no final backslash, and the result must gain one so that file names can be
  // appended to it.
  SetRegistryString(platform::RegRoot::kLocalMachine, u"Software\\Apps\\Talvo Backup", u"InstlDir",
                    u"\\Program Files\\Talvo");
  EXPECT_EQ(SelectionFolder(project), u"\\Program Files\\Talvo\\");
  // Both values are now present, and "InstallDir" takes precedence over "InstlDir".
  SetRegistryString(platform::RegRoot::kLocalMachine, u"Software\\Apps\\Talvo Backup", u"InstallDir",
                    u"\\Storage Card\\Talvo Backup\\");
  EXPECT_EQ(SelectionFolder(project), u"\\Storage Card\\Talvo Backup\\");
  EXPECT_EQ(SelectionFolder(project_), kFolder);  // named projects keep their own folder
}

}  // namespace
}  // namespace talvo
