// The message store around a restore: names that carry identifiers, emptying the store,
// and the registry values that follow the notification records' new identifiers or are
// removed before parts of a restore.
#include <gtest/gtest.h>

#include "base/byte_order.h"
#include "base/text.h"
#include "platform/device.h"
#include "sysdata/mail_store.h"
#include "sysdata/message_names.h"
#include "sysdata/restored_settings.h"
#include "sysdata/tests/database_test_support.h"
#include "tests/support/test_device.h"

namespace talvo::testing {
namespace {

using platform::RegRoot;

// Message files hold their identifier rotated, while attachments and POP databases hold it as it
// is, so the same map entry 0x12345678 shows up as 78123456 in one name and as 12345678 in the
// others. A name that doesn't fit its pattern, or whose identifier isn't in the map, must come
// back unchanged.
TEST(MessageNamesTest, FilesAndPopDatabasesAreRenamedWhenTheMapKnowsTheirIdentifiers) {
  OidMap map(u"\\cemail.vol", true);
  ASSERT_EQ(map.Add(0x12345678, 0xCAFE0001), 0u);
  ASSERT_EQ(map.Add(0x00000042, 0x0BAD0002), 0u);
  // For the first case 0xCAFE0001 rotated right by 8 is 0x01CAFE00, and the lower half 00000001 is
  // carried over. New digits are written in lower case, while the extension and the separator keep
  // the form they had. An attachment name carries two identifiers and changes only when both are
  // known.
  struct Case {
    std::u16string_view name;
    std::u16string_view renamed;
  } cases[] = {
      // The upper 32 bits, rotated right by 24, are the message: 0x78123456 -> 0x12345678;
      // the new one is written rotated right by 8.
      {u"7812345600000001.mpb", u"01cafe0000000001.mpb"},
      {u"7812345600000001.MPB", u"01cafe0000000001.MPB"},
      {u"5656781200000001.mpb", u"5656781200000001.mpb"},  // unknown message
      {u"3456781200000001.txt", u"3456781200000001.txt"},
      {u"345678120000001.mpb", u"345678120000001.mpb"},    // 19 characters
      {u"3456781g00000001.mpb", u"3456781g00000001.mpb"},  // not hexadecimal
      {u"12345678_00000042.att", u"cafe0001_0bad0002.att"},
      {u"12345678_00000043.att", u"12345678_00000043.att"},  // only one is known
      {u"12345678-00000042.ATT", u"cafe0001-0bad0002.ATT"},
  };
  // All cases share this line, so the name is printed to tell which one failed.
  for (const Case& c : cases) EXPECT_EQ(RenamedMessageFile(c.name, map), c.renamed) << ToUtf8(c.name);

  EXPECT_EQ(RenamedPopDatabase(u"POP:1234567800000001:DelItems", map), u"POP:cafe000100000001:DelItems");
  // The prefix keeps its case, but the digits are written again in lower case, even the half that
  // isn't mapped. The part after the second colon is optional.
  EXPECT_EQ(RenamedPopDatabase(u"pop:12345678ABCDEF01", map), u"pop:cafe0001abcdef01");
  // The digits are read as one number, not by position: 0x4200000000 has 0x42 as its upper half,
  // which the map knows, and the result is padded to 16 digits.
  EXPECT_EQ(RenamedPopDatabase(u"POP:4200000000:AgedMsgs", map), u"POP:0bad000200000000:AgedMsgs");
  EXPECT_EQ(RenamedPopDatabase(u"POP:9999999900000001:DelItems", map), u"POP:9999999900000001:DelItems");
  EXPECT_EQ(RenamedPopDatabase(u"pmailMsgs", map), u"pmailMsgs");
  // With no digits between the colons there is nothing to map, so the name stays.
  EXPECT_EQ(RenamedPopDatabase(u"POP::DelItems", map), u"POP::DelItems");
}

class MessageStoreTest : public DeviceTest {
 protected:
  platform::Registry& registry() { return dev_->device().registry(); }
  void Put(RegRoot root, std::u16string_view key, std::u16string_view name, uint32_t type,
           const std::vector<uint8_t>& data) {
    // ASSERT leaves only this helper; the test that called it runs on with the failure recorded.
    ASSERT_EQ(registry().PutValue(root, key, name, type, data.data(), data.size()), 0u);
  }
  // A missing value and one without data both give an empty vector, so tests that check for
  // removal must have stored some bytes first. The value's type isn't compared.
  std::vector<uint8_t> Get(RegRoot root, std::u16string_view key, std::u16string_view name) {
    platform::RegValue v;
    if (registry().GetValue(root, key, name, &v) != 0) return {};
    return v.data;
  }
};

TEST_F(MessageStoreTest, TheAlarmsAndTheWorldClockFollowTheNotificationRecords) {
  // The filler makes a write outside the four bytes of the OID visible in the comparison below.
  std::vector<uint8_t> alarm(24, 0xEE);
  PutLe32(&alarm[16], 0x1111);
  Put(RegRoot::kLocalMachine, u"SOFTWARE\\Microsoft\\Clock\\0", u"AlarmHandle", platform::kRegBinary, alarm);
  // With 19 bytes the value ends one byte before an OID at offset 16 would. The known OID at
  // offset 12 shows that the data isn't searched for a match.
  std::vector<uint8_t> short_alarm(19, 0);
  PutLe32(&short_alarm[12], 0x1111);
  Put(RegRoot::kLocalMachine, u"SOFTWARE\\Microsoft\\Clock\\3", u"AlarmHandle", platform::kRegBinary, short_alarm);
  const std::u16string city = u"SOFTWARE\\MobiMate\\WorldMatePro\\Clocks\\City";
  const std::u16string currency = u"SOFTWARE\\MobiMate\\WorldMatePro\\Currency";
  Put(RegRoot::kLocalMachine, city, u"City1", platform::kRegDword, platform::RegDwordData(0x2222));
  Put(RegRoot::kLocalMachine, city, u"City5", platform::kRegDword, platform::RegDwordData(0x9999));
  // This holds the same OID as City1, which is in the map, so only the name can be the reason that
  // it stays as it is.
  Put(RegRoot::kLocalMachine, city, u"City6", platform::kRegDword, platform::RegDwordData(0x2222));
  Put(RegRoot::kLocalMachine, currency, u"Base_Curr", platform::kRegDword, platform::RegDwordData(0x3333));
  // The first four bytes are the known OID 0x3333, low byte first, but the value is binary and
  // five bytes long instead of a DWORD, and must be left alone.
  Put(RegRoot::kLocalMachine, currency, u"Curr_3", platform::kRegBinary, {0x33, 0x33, 0, 0, 0});

  OidMap map(u"\\mxip_notify.vol", false);
  for (auto [from, to] : {std::pair{0x1111u, 0xA1u}, std::pair{0x2222u, 0xA2u}, std::pair{0x3333u, 0xA3u}}) {
    ASSERT_EQ(map.Add(from, to), 0u);
  }
  ASSERT_EQ(RemapRegistryOids(dev_->device(), map), 0u);
  // The expected bytes are the original ones with only the OID at offset 16 replaced, so all the
  // others must have survived.
  std::vector<uint8_t> expected = alarm;
  PutLe32(&expected[16], 0xA1);
  EXPECT_EQ(Get(RegRoot::kLocalMachine, u"SOFTWARE\\Microsoft\\Clock\\0", u"AlarmHandle"), expected);
  EXPECT_EQ(Get(RegRoot::kLocalMachine, u"SOFTWARE\\Microsoft\\Clock\\3", u"AlarmHandle"), short_alarm);
  EXPECT_EQ(Get(RegRoot::kLocalMachine, city, u"City1"), platform::RegDwordData(0xA2));
  EXPECT_EQ(Get(RegRoot::kLocalMachine, city, u"City5"), platform::RegDwordData(0x9999));  // not in the map
  EXPECT_EQ(Get(RegRoot::kLocalMachine, city, u"City6"), platform::RegDwordData(0x2222));  // not a city value
  EXPECT_EQ(Get(RegRoot::kLocalMachine, currency, u"Base_Curr"), platform::RegDwordData(0xA3));
  EXPECT_EQ(Get(RegRoot::kLocalMachine, currency, u"Curr_3"), (std::vector<uint8_t>{0x33, 0x33, 0, 0, 0}));
}

TEST_F(MessageStoreTest, KeysAndTodayValuesAreRemovedAndOthersKept) {
  const std::vector<uint8_t> data = {1, 2, 3};
  // Each key gets one value that should go and one that should stay, to show that single values
  // are removed and not the whole key.
  for (std::u16string key : {u"Comm\\Security\\Crypto\\UserKeys\\SymbolSecurity",
                             u"Comm\\Security\\Crypto\\UserKeys\\*Default*"}) {
    Put(RegRoot::kCurrentUser, key, u"EPvK", platform::kRegBinary, data);
    Put(RegRoot::kCurrentUser, key, u"Other", platform::kRegBinary, data);
  }
  Put(RegRoot::kCurrentUser, u"Software\\Microsoft\\Today", u"Wall", platform::kRegSz, platform::RegStringData(u"a"));
  Put(RegRoot::kCurrentUser, u"Software\\Microsoft\\Today", u"Skin", platform::kRegSz, platform::RegStringData(u"b"));
  ClearCryptoUserKeys(dev_->device());
  for (std::u16string key : {u"Comm\\Security\\Crypto\\UserKeys\\SymbolSecurity",
                             u"Comm\\Security\\Crypto\\UserKeys\\*Default*"}) {
    EXPECT_TRUE(Get(RegRoot::kCurrentUser, key, u"EPvK").empty());
    EXPECT_EQ(Get(RegRoot::kCurrentUser, key, u"Other"), data);
  }
  // Checked between the two calls: clearing the crypto keys must not touch the Today values, so
  // the removal seen next is the work of ClearTodayAppearance.
  EXPECT_FALSE(Get(RegRoot::kCurrentUser, u"Software\\Microsoft\\Today", u"Wall").empty());
  ClearTodayAppearance(dev_->device());
  EXPECT_TRUE(Get(RegRoot::kCurrentUser, u"Software\\Microsoft\\Today", u"Wall").empty());
  EXPECT_FALSE(Get(RegRoot::kCurrentUser, u"Software\\Microsoft\\Today", u"Skin").empty());
  // Missing keys are no error.
  TestDevice bare;
  ClearCryptoUserKeys(bare.device());
  ClearTodayAppearance(bare.device());
}

TEST_F(MessageStoreTest, ClearingTheMailStoreDeletesItsDatabasesAndMessageFiles) {
  MakeDatabase(dev_->device(), u"\\cemail.vol", u"pmailMsgs", {{Str(1, u"m")}});
  MakeDatabase(dev_->device(), u"\\cemail.vol", u"pmailFolders", {{Str(1, u"f")}});
  // This database is on another volume and must outlive the clearing, together with its record.
  MakeDatabase(dev_->device(), u"\\mxip_notify.vol", u"DB_notify_queue", {{Str(1, u"n")}});
  dev_->WriteFile(u"\\Windows\\Messaging\\0000000100000001.mpb", "body");
  dev_->WriteFile(u"\\Windows\\Messaging\\Attachments\\00000001_00000002.att", "attachment");
  // Files directly in Messaging and in Attachments are deleted, but other subfolders are not
  // entered.
  dev_->WriteFile(u"\\Windows\\Messaging\\Inbox\\kept.dat", "in a subfolder");
  ASSERT_EQ(ClearMailStore(dev_->device()), 0u);
  EXPECT_TRUE(ReadDatabase(dev_->device(), u"\\cemail.vol", u"pmailMsgs").empty());
  // A zero OID says more than an empty record list, which a database that still exists without
  // records could give too.
  EXPECT_EQ(DatabaseOid(dev_->device(), u"\\cemail.vol", u"pmailFolders"), 0u);
  EXPECT_EQ(ReadDatabase(dev_->device(), u"\\mxip_notify.vol", u"DB_notify_queue").size(), 1u);
  EXPECT_FALSE(dev_->Exists(u"\\Windows\\Messaging\\0000000100000001.mpb"));
  EXPECT_FALSE(dev_->Exists(u"\\Windows\\Messaging\\Attachments\\00000001_00000002.att"));
  EXPECT_TRUE(dev_->Exists(u"\\Windows\\Messaging\\Inbox\\kept.dat"));

  // Without a mail store the folders are emptied all the same.
  TestDevice bare;
  bare.WriteFile(u"\\Windows\\Messaging\\x.mpb", "body");
  EXPECT_EQ(ClearMailStore(bare.device()), 0u);
  EXPECT_FALSE(bare.Exists(u"\\Windows\\Messaging\\x.mpb"));
  // Looking for the mail store must not create the volume as a side effect.
  EXPECT_FALSE(bare.Exists(u"\\cemail.vol"));
}

}  // namespace
}  // namespace talvo::testing
