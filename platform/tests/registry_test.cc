/*
 * Checks the device's registry for exact storage of types and bytes, names without case,
 * enumeration, deletion and writing from two processes. CreateKey and OpenKey give a RegKey for
 * the calls that follow, while PutValue and GetValue take a root and a path directly. Peer runs a
 * second process on the same device folder, so what it prints shows what has really left this
 * process.
 */
#include "platform/registry/registry.h"

#include <thread>

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/device.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_device.h"

namespace talvo::platform {
namespace {

using talvo::testing::DeviceTest;

class RegistryTest : public DeviceTest {
 protected:
  Registry& reg() { return dev_->device().registry(); }
  RegKey Hklm() { return RegKey::Root(RegRoot::kLocalMachine); }
  // Puts the program and the device folder in front of the arguments and returns what the peer
  // printed. The exit status is not looked at; a failure shows as text that differs from what is
  // expected.
  std::string Peer(std::vector<std::string> args) {
    args.insert(args.begin(), {TALVO_BIN_DIR "/platform_test_peer", dev_->root()});
    std::string out;
    talvo::testing::RunTool(args, &out);
    return out;
  }
};

TEST_F(RegistryTest, ValuesKeepTypesAndBytesAcrossProcesses) {
  RegKey k;
  ASSERT_EQ(reg().CreateKey(Hklm(), u"Software\\Talvo\\Test", &k), 0u);
  const uint8_t odd[] = {0x00, 0xFF, 0x10};  // a REG_SZ with an odd length, as written
  ASSERT_EQ(reg().SetValue(k, u"Odd", kRegSz, odd, sizeof odd), 0u);
  ASSERT_EQ(reg().SetValue(k, u"Custom", 0x12345678, "ab", 2), 0u);
  ASSERT_EQ(reg().SetValue(k, u"", kRegDword, "\x01\x02\x03\x04", 4), 0u);
  ASSERT_EQ(reg().SetValue(k, u"Empty", kRegBinary, nullptr, 0), 0u);
  // Another process reads exactly what was written.
  EXPECT_EQ(Peer({"regget", "0x80000002", "software\\TALVO\\test", "odd"}), "0 1 00ff10\n");
  // The peer prints the error code, the type in decimal and the data in hexadecimal: 305419896 is
  // 0x12345678, and 6162 are the letters "ab". Types outside the known ones must be kept too.
  EXPECT_EQ(Peer({"regget", "0x80000002", "Software\\Talvo\\Test", "Custom"}), "0 305419896 6162\n");
  EXPECT_EQ(Peer({"regget", "0x80000002", "Software\\Talvo\\Test", ""}), "0 4 01020304\n");
  // An empty value is still a value: code 0, its type and no digits. A missing one has a nonzero
  // code.
  EXPECT_EQ(Peer({"regget", "0x80000002", "Software\\Talvo\\Test", "Empty"}), "0 3 \n");
  EXPECT_EQ(Peer({"regget", "0x80000002", "Software\\Talvo\\Test", "Nope"}), "2 0 \n");
  // And what it writes is seen here.
  EXPECT_EQ(Peer({"regset", "0x80000001", "ControlPanel\\Owner", "Blob", "c0ffee"}), "0\n");
  RegValue v;
  ASSERT_EQ(reg().GetValue(RegRoot::kCurrentUser, u"controlpanel\\owner", u"BLOB", &v), 0u);
  EXPECT_EQ(v.type, kRegBinary);
  EXPECT_EQ(v.data, (std::vector<uint8_t>{0xC0, 0xFF, 0xEE}));
  EXPECT_EQ(v.name, u"Blob");
}

TEST_F(RegistryTest, ReopenedDeviceHasTheSameValues) {
  // The size is given because the data contains zeros: one UTF-16 letter and two terminators make
  // six bytes.
  ASSERT_EQ(reg().PutValue(RegRoot::kUsers, u"X\\Y", u"V", kRegMultiSz, "a\0\0\0\0\0", 6), 0u);
  std::unique_ptr<Device> again;
  ASSERT_EQ(Device::Open(dev_->root(), &again), 0u);
  RegValue v;
  ASSERT_EQ(again->registry().GetValue(RegRoot::kUsers, u"x\\y", u"v", &v), 0u);
  EXPECT_EQ(v.type, kRegMultiSz);
  EXPECT_EQ(v.data.size(), 6u);
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirCase) {
  RegKey k;
  bool created = false;
  ASSERT_EQ(reg().CreateKey(Hklm(), u"Software\\MixedCase", &k, &created), 0u);
  EXPECT_TRUE(created);
  RegKey same;
  ASSERT_EQ(reg().CreateKey(Hklm(), u"SOFTWARE\\mixedcase", &same, &created), 0u);
  EXPECT_FALSE(created);
  EXPECT_EQ(same.id, k.id);
  ASSERT_EQ(reg().SetValue(k, u"Value", kRegDword, "\1\0\0\0", 4), 0u);
  ASSERT_EQ(reg().SetValue(k, u"VALUE", kRegDword, "\2\0\0\0", 4), 0u);  // overwrites, keeps the name
  RegValue v;
  ASSERT_EQ(reg().EnumValue(k, 0, &v), 0u);
  EXPECT_EQ(v.name, u"Value");
  EXPECT_EQ(v.data[0], 2);
  EXPECT_EQ(reg().EnumValue(k, 1, &v), err::kNoMoreItems);
  RegKey sw;
  ASSERT_EQ(reg().OpenKey(Hklm(), u"software", false, &sw), 0u);
  std::u16string name;
  ASSERT_EQ(reg().EnumKey(sw, 0, &name), 0u);
  EXPECT_EQ(name, u"MixedCase");
}

TEST_F(RegistryTest, EnumerationQueryInfoAndDeletion) {
  RegKey a;
  ASSERT_EQ(reg().CreateKey(Hklm(), u"A", &a), 0u);
  for (const char16_t* sub : {u"Zeta", u"alpha", u"Mid\\Deep\\Deeper"}) {
    RegKey k;
    ASSERT_EQ(reg().CreateKey(a, sub, &k), 0u);
  }
  ASSERT_EQ(reg().SetValue(a, u"LongerName", kRegBinary, "12345", 5), 0u);
  RegKeyInfo info;
  ASSERT_EQ(reg().QueryInfo(a, &info), 0u);
  // Only direct subkeys count: Mid is the third, and the levels below it are left out. So the
  // longest name is "alpha" with 5 characters, not "Deeper" with 6.
  EXPECT_EQ(info.subkeys, 3u);
  EXPECT_EQ(info.values, 1u);
  EXPECT_EQ(info.max_subkey_length, 5u);
  EXPECT_EQ(info.max_value_name_length, 10u);
  EXPECT_EQ(info.max_value_data_size, 5u);
  std::vector<std::u16string> names;
  std::u16string n;
  for (uint32_t i = 0; reg().EnumKey(a, i, &n) == 0; ++i) names.push_back(n);
  // The order is that of creation; sorted by name, alpha would come first.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Zeta", u"alpha", u"Mid"}));

  RegKey deep;
  // Opened for writing, so that the later SetValue fails because the key is deleted; a key opened
  // without it gives kAccessDenied.
  ASSERT_EQ(reg().OpenKey(a, u"mid\\deep", true, &deep), 0u);
  ASSERT_EQ(reg().DeleteKey(a, u"MID"), 0u);  // with everything below it
  RegKey gone;
  EXPECT_EQ(reg().OpenKey(a, u"Mid\\Deep\\Deeper", false, &gone), err::kFileNotFound);
  EXPECT_EQ(reg().SetValue(deep, u"x", kRegDword, "\0\0\0\0", 4), err::kKeyDeleted);
  EXPECT_EQ(reg().DeleteKey(a, u"Mid"), err::kFileNotFound);
  EXPECT_EQ(reg().DeleteValue(a, u"longername"), 0u);
  EXPECT_EQ(reg().DeleteValue(a, u"longername"), err::kFileNotFound);

  RegKey read_only;
  ASSERT_EQ(reg().OpenKey(Hklm(), u"A", false, &read_only), 0u);
  EXPECT_EQ(reg().SetValue(read_only, u"x", kRegDword, "\0\0\0\0", 4), err::kAccessDenied);
  EXPECT_EQ(reg().Flush(a), 0u);
}

TEST_F(RegistryTest, TwoWritersAtOnce) {
  // This process writes while another process writes too; no write is lost.
  std::thread peer([this] {
    // Each round starts a whole process that opens the device for itself. The results are not
    // checked here; a lost write would show in the count at the end.
    for (int i = 0; i < 20; ++i) Peer({"regset", "0x80000002", "Shared", Concat({"p", std::to_string(i)}), "01"});
  });
  for (int i = 0; i < 100; ++i) {
    // Gives 100 different names: i = 27 becomes "tB1". The first letter keeps them apart from the
    // peer's p0 to p19.
    const std::u16string name = {u't', static_cast<char16_t>(u'A' + i % 26), static_cast<char16_t>(u'0' + i / 26)};
    ASSERT_EQ(reg().PutValue(RegRoot::kLocalMachine, u"Shared", name, kRegDword, "\0\0\0\0", 4), 0u);
  }
  peer.join();
  RegKey k;
  ASSERT_EQ(reg().OpenKey(Hklm(), u"Shared", false, &k), 0u);
  RegKeyInfo info;
  ASSERT_EQ(reg().QueryInfo(k, &info), 0u);
  // 100 values from this process and 20 from the peer, counted after the join so that the peer's
  // writes are finished.
  EXPECT_EQ(info.values, 120u);
}

}  // namespace
}  // namespace talvo::platform
