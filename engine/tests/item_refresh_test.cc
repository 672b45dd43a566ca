// What an item learns of itself from the device before a comparison acts on it.
#include "engine/item_refresh.h"

#include <gtest/gtest.h>

#include "project/item_kinds.h"
#include "tests/support/test_device.h"

namespace talvo::testing {
namespace {

using ItemRefreshTest = DeviceTest;

// The three kinds of source are told apart here: a real file, a folder, and roots whose size is a
// fixed nominal value.
TEST_F(ItemRefreshTest, FilesTakeTheirAttributesTimeAndSizeAndRootsTheirNominalSize) {
  dev_->WriteFile(u"\\Data\\a.txt", "12345");
  ItemList items;
  BackupItem* file = items.Add(u"\\Data\\a.txt", kKindFile);
  ASSERT_EQ(RefreshItemInfo(file, false, nullptr), 0u);
  EXPECT_EQ(file->info.size, 5u);
  EXPECT_EQ(file->info.mask, 7u);
  EXPECT_NE(file->info.modified, 0u);
  // Bit 0x10 is the directory attribute, so it must be clear for the file and set for the folder
  // below.
  EXPECT_EQ(file->info.attributes & 0x10, 0u);
  dev_->WriteFile(u"\\Data\\a.txt", "1234567");
  // With true the mask is 4, not 7, yet the size still follows the rewritten file from 5 to 7
  // bytes.
  ASSERT_EQ(RefreshItemInfo(file, true, nullptr), 0u);
  EXPECT_EQ(file->info.size, 7u);
  EXPECT_EQ(file->info.mask, 4u);

  BackupItem* folder = items.Add(u"\\Data\\", kKindFolder);
  ASSERT_EQ(RefreshItemInfo(folder, false, nullptr), 0u);
  EXPECT_EQ(folder->info.size, 0u);
  EXPECT_NE(folder->info.attributes & 0x10, 0u);

  BackupItem* missing = items.Add(u"\\Data\\gone.txt", kKindFile);
  // The planted 99 would be lost if a failed refresh wrote to the item.
  missing->info.size = 99;
  EXPECT_EQ(RefreshItemInfo(missing, false, nullptr), err::kFileNotFound);
  EXPECT_EQ(missing->info.size, 99u);

  BackupItem* hklm = items.Add(u"\\hkey_local_machine.reg", kKindRegLocalMachine);
  ASSERT_EQ(RefreshItemInfo(hklm, false, nullptr), 0u);
  EXPECT_EQ(hklm->info.size, 409600u);
  BackupItem* database = items.Add(u"\\x.vol\\db", kKindDatabase);
  ASSERT_EQ(RefreshItemInfo(database, false, nullptr), 0u);
  EXPECT_EQ(database->info.size, kUnreadableDatabaseSize);
}

}  // namespace
}  // namespace talvo::testing
