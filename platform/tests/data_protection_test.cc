/*
 * Tests that sealed data opens again on the same device, and that altered, shortened, unsealed or
 * foreign data is refused with kInvalidData. ProtectData and UnprotectData take no device
 * argument, so the key depends on the device that the fixture or the test has set up.
 */
#include "platform/protect/data_protection.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/test_device.h"

namespace talvo::platform {
namespace {

class DataProtectionTest : public talvo::testing::DeviceTest {};

TEST_F(DataProtectionTest, RoundTripWithAKeyMadeOnFirstUse) {
  const std::string key_path = dev_->device().StatePath(kDataProtectionKeyFile);
  struct stat st {};
  // Checked before the first ProtectData call, as that call makes the key file.
  EXPECT_NE(stat(key_path.c_str(), &st), 0);
  // The empty string checks that a blob without content still opens.
  for (const std::string& plain : {std::string(), std::string("secret"), std::string(5000, 'z')}) {
    std::vector<uint8_t> blob;
    ASSERT_EQ(ProtectData(plain.data(), plain.size(), &blob), 0u);
    EXPECT_TRUE(LooksProtected(blob.data(), blob.size()));
    std::vector<uint8_t> back;
    ASSERT_EQ(UnprotectData(blob.data(), blob.size(), &back), 0u);
    EXPECT_EQ(std::string(back.begin(), back.end()), plain);
  }
  ASSERT_EQ(stat(key_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  // The same data sealed twice differs (a fresh nonce each time).
  std::vector<uint8_t> a, b;
  ASSERT_EQ(ProtectData("x", 1, &a), 0u);
  ASSERT_EQ(ProtectData("x", 1, &b), 0u);
  EXPECT_NE(a, b);
}

TEST_F(DataProtectionTest, DamagedForeignOrPlainBlobsAreInvalidData) {
  std::vector<uint8_t> blob;
  ASSERT_EQ(ProtectData("secret", 6, &blob), 0u);
  std::vector<uint8_t> out;
  // One flipped bit must be noticed at the first byte, inside and at the last byte.
  for (size_t i : {size_t{0}, size_t{5}, size_t{17}, blob.size() - 1}) {
    std::vector<uint8_t> damaged = blob;
    damaged[i] ^= 0x40;
    EXPECT_EQ(UnprotectData(damaged.data(), damaged.size(), &out), err::kInvalidData) << i;
  }
  EXPECT_EQ(UnprotectData(blob.data(), blob.size() - 1, &out), err::kInvalidData);
  EXPECT_EQ(UnprotectData("plain", 5, &out), err::kInvalidData);

  // Another device has another key.
  talvo::testing::TestDevice other;
  // The blob itself is unchanged; creating `other` is what makes it unreadable here.
  EXPECT_EQ(UnprotectData(blob.data(), blob.size(), &out), err::kInvalidData);
}

}  // namespace
}  // namespace talvo::platform
