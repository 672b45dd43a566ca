/*
 * Exercises the helpers that find storage cards, system folders and the owner's name, read and
 * write whole files, format sizes and take paths apart. Tests on the StorageTest fixture first
 * change the test device's configuration, registry, cards or files and then ask the helper; the
 * size and path tests need no device. After cards are added or removed, RefreshCardList() has to
 * run before the card list is asked. The folder helpers are expected to return a trailing
 * backslash, except for the network folder name.
 */
#include <gtest/gtest.h>

#include "core/card_list.h"
#include "core/device_folders.h"
#include "core/device_paths.h"
#include "core/registry_key.h"
#include "platform/device.h"
#include "tests/support/test_device.h"

namespace talvo {
namespace {

class StorageTest : public testing::DeviceTest {
 protected:
  // Changes one setting in a copy of the configuration and hands the whole copy back. A failed
  // ASSERT leaves only this helper, not the calling test, but the failure is still recorded.
  void SetLanguage(const char* language) {
    platform::DeviceConfig c = dev_->device().config();
    c.SetString("device", "language", language);
    ASSERT_EQ(dev_->device().UpdateConfig(c), 0u);
  }
  void SetOwner(std::u16string_view owner) {
    RegistryKey k(u"ControlPanel\\Owner", platform::RegRoot::kCurrentUser);
    // The empty subkey opens the base path itself, creating it when missing.
    ASSERT_TRUE(k.open(u"", true));
    ASSERT_TRUE(k.setString(u"Owner", owner));
  }
};

TEST_F(StorageTest, CardListSkipsTheNetworkFolderAndMatchesWithCase) {
  dev_->AddCard(u"Storage Card");
  dev_->AddCard(u"Network");
  RefreshCardList();
  // Two cards were added, but the one with the network folder's name does not count.
  ASSERT_EQ(CardCount(), 1);
  EXPECT_EQ(CardRoot(0), u"\\Storage Card\\");
  // An index past the end gives an empty string, not an error.
  EXPECT_EQ(CardRoot(1), u"");
  EXPECT_EQ(CardIndexForPath(u"\\Storage Card\\TalvoBackup\\x"), 0);
  EXPECT_EQ(CardIndexForPath(u"\\storage card\\TalvoBackup\\x"), -1);
  // The card's root ends in a backslash, so a longer name that merely starts the same is no match.
  EXPECT_EQ(CardIndexForPath(u"\\Storage Cardx"), -1);
  EXPECT_EQ(CardIndexForPath(u"\\My Documents\\x"), -1);
  // The old content shows that a failed lookup empties the string.
  std::string id = "stale";
  EXPECT_EQ(GetCardIdForPath(u"\\My Documents\\x", &id), err::kPathNotFound);
  EXPECT_EQ(id, "");
  ASSERT_EQ(GetCardIdForPath(u"\\Storage Card\\x", &id), 0u);
  EXPECT_EQ(id, "TestCards0001");
  ASSERT_EQ(dev_->device().SetCardInserted(u"Storage Card", false), 0u);
  RefreshCardList();
  EXPECT_EQ(CardCount(), 0);
}

TEST_F(StorageTest, NetworkFolderFollowsTheLanguage) {
  SetLanguage("German");
  EXPECT_EQ(NetworkFolderName(), u"\\Network");  // no \Netzwerk folder on this device
}

TEST_F(StorageTest, LocalizedNetworkFolderWhenItExists) {
  SetLanguage("German");
  // The language is German in the previous test too; only the existence of this folder switches
  // the result to the localized name.
  ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Netzwerk"), 0u);
  EXPECT_EQ(NetworkFolderName(), u"\\Netzwerk");
}

TEST_F(StorageTest, OsVersionTestsAndMessagingKey) {
  platform::DeviceConfig c = dev_->device().config();
  c.SetString("device", "os_version", "4.21.1088");
  ASSERT_EQ(dev_->device().UpdateConfig(c), 0u);
  // The tests are decided once per device: a fresh device for this one.
  testing::TestDevice old_device;
  platform::DeviceConfig oc = old_device.device().config();
  oc.SetString("device", "os_version", "3.0.9348");
  ASSERT_EQ(old_device.device().UpdateConfig(oc), 0u);
  EXPECT_FALSE(IsOsVersion5OrLater());
  EXPECT_FALSE(UseClearTypeFonts());
  // No AttachPath is stored yet, so the default folder comes back. Once stored, the value wins,
  // and the backslashes it lacks at both ends are added.
  EXPECT_EQ(MessagingAttachmentsFolder(), u"\\Windows\\Messaging\\Attachments\\");
  RegistryKey mapi(u"Software\\Microsoft\\MAPI", platform::RegRoot::kCurrentUser);
  ASSERT_TRUE(mapi.open(u"", true));
  ASSERT_TRUE(mapi.setString(u"AttachPath", u"Storage Card\\Att"));
  EXPECT_EQ(MessagingAttachmentsFolder(), u"\\Storage Card\\Att\\");
}

TEST_F(StorageTest, WellKnownFoldersFromShellAndRegistry) {
  EXPECT_TRUE(IsOsVersion5OrLater());
  EXPECT_EQ(MyDocumentsFolder(), u"\\My Documents\\");
  EXPECT_EQ(WindowsFolder(), u"\\Windows\\");
  EXPECT_EQ(ProgramDataFolder(), u"\\Application Data\\Talvo Backup\\");
  EXPECT_EQ(InternetCacheFolder(), u"\\Windows\\Profiles\\guest\\Temporary Internet Files\\");
  EXPECT_EQ(DefaultDatabaseVolume(), u"\\Documents and Settings\\default.vol");
  RegistryKey shell(u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                    platform::RegRoot::kCurrentUser);
  ASSERT_TRUE(shell.open(u"", true));
  ASSERT_TRUE(shell.setString(u"Cookies", u"Windows\\Cookies"));
  // An empty value counts as none: History falls back to its default folder, while Cookies takes
  // the stored one.
  ASSERT_TRUE(shell.setString(u"History", u""));
  EXPECT_EQ(InternetCookiesFolder(), u"\\Windows\\Cookies\\");
  EXPECT_EQ(InternetHistoryFolder(), u"\\Windows\\Profiles\\guest\\History\\");
  RegistryKey inbox(u"System\\Inbox\\Settings");
  ASSERT_TRUE(inbox.open(u"", true));
  ASSERT_TRUE(inbox.setString(u"PropertyPath", u"\\Messages"));
  EXPECT_EQ(MessagingPropertiesFolder(), u"\\Messages\\");
  EXPECT_TRUE(IsDefaultDatabaseVolume(u"\\Documents and Settings\\default.vol"));
  // This comparison is case-sensitive, so the same path in lower case is not recognized.
  EXPECT_FALSE(IsDefaultDatabaseVolume(u"\\documents and settings\\default.vol"));
}

// The unit changes at powers of 1000, but the division is by powers of 1024. So 999999 is still
// 976.6 kB, while 1000000 / 1048576 gives 0.95 MB. Bytes have no decimals, kB one, MB and GB two.
TEST(FormatSizeTest, Thresholds) {
  const struct {
    uint64_t size;
    std::u16string want;
  } cases[] = {
      {0, u"0 B"},
      {999, u"999 B"},
      {1000, u"1.0 kB"},
      {45000, u"43.9 kB"},
      {999999, u"976.6 kB"},
      {1000000, u"0.95 MB"},
      {10485760, u"10.00 MB"},
      {999999999, u"953.67 MB"},
      {1000000000, u"0.93 GB"},
      {5000000000ULL, u"4.66 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatSize(c.size), c.want) << c.size;
  // With the flag set, the size comes in parentheses after a space, ready to follow other text.
  EXPECT_EQ(FormatSize(999, true), u" (999 B)");
}

TEST_F(StorageTest, OwnerNameForFiles) {
  std::u16string name;
  // Without an owner the result is false, yet the name is still usable: "X".
  EXPECT_FALSE(OwnerNameForFiles(36, &name));
  EXPECT_EQ(name, u"X");
  // Leading blanks are dropped and the slash becomes an underscore.
  SetOwner(u"  A/B");
  ASSERT_TRUE(OwnerNameForFiles(36, &name));
  EXPECT_EQ(name, u"A_B");
  // Each of these punctuation marks becomes its own underscore; they are not merged into one.
  SetOwner(u"\t!\"*/:<>?\\|z");
  ASSERT_TRUE(OwnerNameForFiles(36, &name));
  EXPECT_EQ(name, u"__________z");
  SetOwner(u"Alexandra Morgan-Smith");
  // The limit counts characters: the first nine of the name are exactly "Alexandra".
  ASSERT_TRUE(OwnerNameForFiles(9, &name));
  EXPECT_EQ(name, u"Alexandra");
  // Blanks alone leave nothing after trimming, which is treated like a missing owner.
  SetOwner(u"   ");
  EXPECT_FALSE(OwnerNameForFiles(36, &name));
  EXPECT_EQ(name, u"X");
}

TEST_F(StorageTest, WholeFiles) {
  const std::string big(100000, 'q');
  // The parent folder does not exist yet, and writing does not create it.
  ASSERT_EQ(WriteWholeFile(u"\\My Documents\\big.txt", big.data(), big.size()), err::kPathNotFound);
  ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\My Documents"), 0u);
  ASSERT_EQ(WriteWholeFile(u"\\My Documents\\big.txt", big.data(), big.size()), 0u);
  std::vector<uint8_t> bytes;
  // The folder is given without a trailing backslash here and with one below; both forms are
  // accepted.
  ASSERT_EQ(ReadWholeFile(u"\\My Documents", u"big.txt", &bytes), 0u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), big);
  EXPECT_EQ(ReadWholeFile(u"\\My Documents\\", u"none.txt", &bytes), err::kFileNotFound);
  // Writing zero bytes removes the existing file and leaves no empty one.
  ASSERT_EQ(WriteWholeFile(u"\\My Documents\\big.txt", nullptr, 0), 0u);
  EXPECT_FALSE(dev_->Exists(u"\\My Documents\\big.txt"));
  // A write that fails leaves no file behind.
  dev_->AddCard(u"Tiny", 1000);
  ASSERT_EQ(WriteWholeFile(u"\\Tiny\\f.bin", big.data(), big.size()), err::kDiskFull);
  EXPECT_FALSE(dev_->Exists(u"\\Tiny\\f.bin"));
}

TEST(DevicePathsTest, PartsOfPaths) {
  struct Case {
    std::u16string_view path, with, without, leaf, parent;
  };
  // LeafName and ParentFolder ignore one trailing backslash, while WithoutTrailingBackslash cuts
  // all of them except a lone root. So "\A\B\" has the leaf "B", but with two backslashes at the
  // end the leaf is empty and the parent is "\A\B\".
  const Case cases[] = {
      {u"\\A\\B\\c.txt", u"\\A\\B\\c.txt\\", u"\\A\\B\\c.txt", u"c.txt", u"\\A\\B\\"},
      {u"\\A\\B\\", u"\\A\\B\\", u"\\A\\B", u"B", u"\\A\\"},
      {u"\\A\\B\\\\", u"\\A\\B\\\\", u"\\A\\B", u"", u"\\A\\B\\"},
      {u"\\A", u"\\A\\", u"\\A", u"A", u"\\"},
      {u"\\", u"\\", u"\\", u"", u""},
      {u"name", u"name\\", u"name", u"name", u""},
      {u"", u"\\", u"", u"", u""},
  };
  for (const Case& c : cases) {
    // Adds the path to any failure message, since the four checks below do not name the row.
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    EXPECT_EQ(WithTrailingBackslash(c.path), c.with);
    EXPECT_EQ(WithoutTrailingBackslash(c.path), c.without);
    EXPECT_EQ(LeafName(c.path), c.leaf);
    EXPECT_EQ(ParentFolder(c.path), c.parent);
  }
}

TEST(DevicePathsTest, JoinAndPercentNames) {
  EXPECT_EQ(JoinPath(u"\\A", u"b"), u"\\A\\b");
  EXPECT_EQ(JoinPath(u"\\A\\", u"b"), u"\\A\\b");
  std::u16string out;
  // Hex digits count in either case: %2E is a dot and %5c a backslash.
  EXPECT_TRUE(DecodePercentName(u"pim%2Evol%5cx", &out));
  EXPECT_EQ(out, u"pim.vol\\x");
  // A percent sign without two hex digits after it makes the call return false, and the text comes
  // back unchanged.
  EXPECT_FALSE(DecodePercentName(u"100% sure %4", &out));
  EXPECT_EQ(out, u"100% sure %4");
  EXPECT_FALSE(DecodePercentName(u"%zz%", &out));
  EXPECT_EQ(out, u"%zz%");
}

}  // namespace
}  // namespace talvo
