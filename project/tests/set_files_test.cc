// The descriptive files of a backup set: "project.error", "project.comment", "project.crc".
#include <zlib.h>

#include <gtest/gtest.h>

#include "base/byte_order.h"
#include "core/error_text.h"
#include "core/registry_key.h"
#include "project/set_checksum.h"
#include "project/set_comment.h"
#include "project/set_status.h"
#include "project/today_state.h"
#include "project/tests/sets_fixture.h"

namespace talvo {
namespace {

// The bytes of a literal, embedded zeros included.
template <size_t N>
std::string B(const char (&text)[N]) {
  // N counts the literal's closing zero, so N - 1 drops just that one. Giving the length keeps the
  // zeros inside, where a plain conversion would stop at the first.
  return std::string(text, N - 1);
}

// Gives each test an empty set folder of its own. set_ ends with a backslash, so file names are
// appended to it directly.
class SetFilesTest : public testing::SetsTest {
 protected:
  void SetUp() override {
    SetsTest::SetUp();
    set_ = MakeFolder(u"Device Owner 26-03-07 09-05");
  }
  uint32_t Notif() {
    RegistryKey key(kTodayKeyPath);
    uint32_t n = 0;
    if (key.open(u"", false)) key.getDword(u"Notif", &n);
    return n;
  }
  std::string Bytes(std::u16string_view name) { return dev_->ReadFile(set_ + std::u16string(name)); }
  std::u16string set_;
};

TEST_F(SetFilesTest, StatusFileRecordsKindAndStatus) {
  // The file is two little-endian 32-bit numbers, the kind first and then the status: scheduled is
  // 1, running is FF FF FF FF.
  ASSERT_EQ(WriteSetStatus(set_, kSetStatusRunning, kSetKindScheduled), 0u);
  EXPECT_EQ(Bytes(u"project.error"), std::string("\1\0\0\0\xFF\xFF\xFF\xFF", 8));
  EXPECT_EQ(Notif(), 0u);  // a running backup does not tell the Today item
  // Disk full is 112, hence 70 00 00 00 after the user kind 0. A finished backup, failed or not,
  // advances Notif by one.
  ASSERT_EQ(WriteSetStatus(set_, err::kDiskFull, kSetKindUser), 0u);
  EXPECT_EQ(Bytes(u"project.error"), std::string("\0\0\0\0\x70\0\0\0", 8));
  EXPECT_EQ(Notif(), 1u);
  // Success is stored as an empty file: the eight bytes of the failure are cut away, but the file
  // stays.
  ASSERT_EQ(WriteSetStatus(set_, 0, kSetKindUser), 0u);
  EXPECT_TRUE(dev_->Exists(set_ + u"project.error"));
  EXPECT_EQ(Bytes(u"project.error"), "");
  EXPECT_EQ(Notif(), 2u);
  uint32_t status = 1;
  ASSERT_EQ(ReadSetStatus(set_, &status), 0u);
  EXPECT_EQ(status, 0u);
}

TEST_F(SetFilesTest, StatusReadsFromDiskAndIsRemembered) {
  // Writing through the device goes around WriteSetStatus, so nothing is remembered yet and the
  // first read has to parse the bytes: kind 1, status 0x0D, which is 13.
  dev_->WriteFile(set_ + u"project.error", std::string("\1\0\0\0\x0D\0\0\0", 8));
  uint32_t status = 0, kind = 0;
  ASSERT_EQ(ReadSetStatus(set_, &status, &kind), 0u);
  EXPECT_EQ(status, 13u);
  EXPECT_EQ(kind, kSetKindScheduled);
  // The same set is answered from memory, with or without its trailing backslash.
  dev_->WriteFile(set_ + u"project.error", std::string("\0\0\0\0\x05\0\0\0", 8));
  // The file now says 5, yet the answer stays 13 until ForgetSetStatus. Code that changes the file
  // without WriteSetStatus must call it to see the new value.
  ASSERT_EQ(ReadSetStatus(set_.substr(0, set_.size() - 1), &status), 0u);
  EXPECT_EQ(status, 13u);
  ForgetSetStatus(set_);
  ASSERT_EQ(ReadSetStatus(set_, &status), 0u);
  EXPECT_EQ(status, 5u);
}

TEST_F(SetFilesTest, MissingAndDamagedStatusFiles) {
  uint32_t status = 7;
  ASSERT_EQ(ReadSetStatus(set_, &status), 0u);  // no file: a valid set
  EXPECT_EQ(status, 0u);
  ASSERT_EQ(ReadSetStatus(project_.folder + u"Device Owner 20-01-01 00-00", &status), 0u);
  EXPECT_EQ(status, 0u);
  // The first read above may have left a remembered 0, which would hide the file written next.
  ForgetSetStatus(set_);
  const std::string short_file("\1\0\0", 3);
  dev_->WriteFile(set_ + u"project.error", short_file);
  EXPECT_EQ(ReadSetStatus(set_, &status), err::kInvalidData);
  EXPECT_EQ(status, kSetStatusRunning);  // cannot tell that the backup finished
  EXPECT_EQ(Bytes(u"project.error"), short_file);
  // Longer files: the first eight bytes count.
  dev_->WriteFile(set_ + u"project.error", std::string("\0\0\0\0\x02\0\0\0junk", 12));
  // No ForgetSetStatus is needed before this read: the failure above was not remembered, so the
  // new file is seen at once.
  ASSERT_EQ(ReadSetStatus(set_, &status), 0u);
  EXPECT_EQ(status, 2u);
}

TEST_F(SetFilesTest, StatusTexts) {
  EXPECT_EQ(SetStatusText(0), u"Valid backup set");
  EXPECT_EQ(SetStatusText(kSetStatusRunning), u"There was a crash during backup");
  EXPECT_EQ(SetStatusText(err::kDiskFull), u"Backup completed with this error:\n" + ErrorText(err::kDiskFull));
}

TEST_F(SetFilesTest, CommentRoundTripKeepsIconAndNote) {
  SetComment c;
  c.icon = 3;
  c.note = u"before the update\nsecond line";
  // SaveSetComment stores icon and note; WriteSetComment then adds the system part and has to
  // carry both over. Its true argument becomes the 1 that starts the second part and is read back
  // as whole_default_selection.
  ASSERT_EQ(SaveSetComment(set_, c), 0u);
  ASSERT_EQ(WriteSetComment(set_, true), 0u);
  // The terminators are added as single characters, because a zero inside a literal would end its
  // conversion to std::u16string and cut off the rest.
  const std::u16string expected_text =
      std::u16string(u"3\nbefore the update\nsecond line") + u'\0' + u"1\n5.2.21234\n0.0.0\n" +
      dev_->device().oem_info() + u'\0';
  std::string expected;
  for (char16_t ch : expected_text) {
    expected.push_back(static_cast<char>(ch & 0xFF));
    expected.push_back(static_cast<char>(ch >> 8));
  }
  EXPECT_EQ(Bytes(u"project.comment"), expected);
  SetComment read;
  ASSERT_EQ(ReadSetComment(set_, &read), 0u);
  EXPECT_EQ(read.icon, 3u);
  EXPECT_EQ(read.note, c.note);
  EXPECT_EQ(read.whole_default_selection, 1u);
  EXPECT_EQ(SystemVersionText(read.os_major, read.os_minor, read.os_build), u"WM 6");
  EXPECT_EQ(read.oem_info, dev_->device().oem_info());
}

TEST_F(SetFilesTest, CommentInUseIsNotOverwritten) {
  SetComment c;
  c.note = u"keep me";
  ASSERT_EQ(SaveSetComment(set_, c), 0u);
  const std::string before = Bytes(u"project.comment");
  std::unique_ptr<platform::File> holder;
  // With no sharing allowed, the open handle makes WriteSetComment fail before it can change the
  // file.
  ASSERT_EQ(dev_->device().files().CreateFile(set_ + u"project.comment", platform::kGenericRead, platform::kShareNone,
                                              platform::CreateDisposition::kOpenExisting, 0, &holder),
            0u);
  EXPECT_EQ(WriteSetComment(set_, false), err::kSharingViolation);
  holder.reset();
  EXPECT_EQ(Bytes(u"project.comment"), before);
}

TEST_F(SetFilesTest, DamagedCommentsGiveEmptyFieldsAndStayAsTheyAre) {
  // The literals are split where a digit follows a zero byte, since the digit would otherwise be
  // read as part of the octal escape. In the fourth case the line ends after 4.2, so the 9 on the
  // next line is not taken as the build, which stays 0.
  const struct {
    std::string bytes;
    uint32_t icon;
    std::u16string note;
    uint32_t major, minor, build;
    std::u16string oem;
  } cases[] = {
      {B("7\0\n\0x\0y"), 0, u"x", 0, 0, 0, u""},  // icon 7 counts as 0; the odd byte is dropped
      {B("2\0"), 2, u"", 0, 0, 0, u""},          // no terminators at all
      {B("\0\0" "0\0\n\0" "4\0.\0\0\0"), 0, u"", 4, 0, 0, u""},  // empty first part
      {B("1\0\0\0" "0\0\n\0" "4\0.\0" "2\0\n\0" "9\0"), 1, u"", 4, 2, 0, u""},
      {B("1\0\0\0" "0\0\n\0" "5\0.\0" "1\0.\0" "9\0\n\0" "0\0.\0" "0\0.\0" "0\0\n\0" "A\0.\0B\0\0\0"), 1, u"", 5, 1, 9, u"A.B"},
      {std::string(), 0, u"", 0, 0, 0, u""},
  };
  for (const auto& c : cases) {
    dev_->WriteFile(set_ + u"project.comment", c.bytes);
    SetComment read;
    // Damage is not an error here: reading succeeds, and fields that cannot be found get 0 or
    // empty text.
    ASSERT_EQ(ReadSetComment(set_, &read), 0u);
    EXPECT_EQ(read.icon, c.icon);
    EXPECT_EQ(read.note, c.note);
    EXPECT_EQ(read.os_major, c.major);
    EXPECT_EQ(read.os_minor, c.minor);
    EXPECT_EQ(read.os_build, c.build);
    EXPECT_EQ(read.oem_info, c.oem);
    EXPECT_EQ(Bytes(u"project.comment"), c.bytes);
  }
  SetComment none;
  // Unlike a missing status file, a missing comment file is reported.
  EXPECT_EQ(ReadSetComment(project_.folder + u"Device Owner 20-01-01 00-00", &none), err::kFileNotFound);
}

TEST(SystemVersionTextTest, Forms) {
  EXPECT_EQ(SystemVersionText(5, 1, 14), u"WM 5");
  EXPECT_EQ(SystemVersionText(5, 2, 21234), u"WM 6");
  EXPECT_EQ(SystemVersionText(4, 21, 1088), u"v4.21.1088");
  EXPECT_EQ(SystemVersionText(0, 0, 0), u"");
}

TEST(SetChecksumTest, SortedLowBytesThroughTheCrcTable) {
  EXPECT_EQ(SetChecksum({}), 0u);
  // Descending order: 0xAABBCCDD, 0x11223344, 0x55; only their low bytes enter. The same
  // steps are zlib's CRC-32 of those bytes without its inversions.
  const uint8_t low_bytes[] = {0xDD, 0x44, 0x55};
  // crc32 inverts its start value and its result. Passing all ones makes the inner register start
  // at 0, and the final XOR undoes the closing inversion. With no values the register stays 0, as
  // the first check expects.
  const uint32_t expected = static_cast<uint32_t>(crc32(0xFFFFFFFFu, low_bytes, 3)) ^ 0xFFFFFFFFu;
  EXPECT_EQ(SetChecksum({0x55, 0xAABBCCDD, 0x11223344}), expected);
  EXPECT_EQ(SetChecksum({0x11223344, 0x55, 0xAABBCCDD}), expected);
  EXPECT_NE(SetChecksum({0x11223344, 0x55}), expected);
}

TEST_F(SetFilesTest, ChecksumFileIsExactlyFourBytes) {
  ASSERT_EQ(WriteSetChecksum(set_, {0x12345678, 0x9ABCDEF0}), 0u);
  const std::string bytes = Bytes(u"project.crc");
  ASSERT_EQ(bytes.size(), 4u);
  EXPECT_EQ(GetLe32(reinterpret_cast<const uint8_t*>(bytes.data())), SetChecksum({0x12345678, 0x9ABCDEF0}));
  uint32_t read = 0;
  ASSERT_EQ(ReadSetChecksum(set_, &read), 0u);
  EXPECT_EQ(read, SetChecksum({0x12345678, 0x9ABCDEF0}));
  // One byte less and one byte more are both refused, while a status file may be longer than its
  // eight bytes.
  for (const std::string& bad : {std::string("abc"), std::string("abcde")}) {
    dev_->WriteFile(set_ + u"project.crc", bad);
    EXPECT_EQ(ReadSetChecksum(set_, &read), err::kInvalidData);
    EXPECT_EQ(Bytes(u"project.crc"), bad);
  }
  EXPECT_EQ(ReadSetChecksum(project_.folder + u"Device Owner 20-01-01 00-00", &read), err::kFileNotFound);
}

TEST_F(SetFilesTest, TodayStateValues) {
  // The last argument selects what is written; with 0 not even the key is created.
  UpdateTodayState(set_, 0x01D9A0B0C0D0E0F0ULL, 0, 0);  // nothing asked: nothing written
  RegistryKey key(kTodayKeyPath);
  EXPECT_FALSE(key.open(u"", false));

  UpdateTodayState(set_, 0x01D9A0B0C0D0E0F0ULL, 0, kTodayWriteLast);
  ASSERT_TRUE(key.open(u"", false));
  std::u16string path;
  ASSERT_TRUE(key.getString(u"LPath", &path, 261));
  EXPECT_EQ(path, set_);
  uint8_t date[8];
  uint32_t size = sizeof date;
  ASSERT_TRUE(key.getBinary(u"LDate", date, &size));
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(GetLe64(date), 0x01D9A0B0C0D0E0F0ULL);
  EXPECT_EQ(Notif(), 0u);  // a new last backup alone does not advance the counter

  // The third argument is the time of the next backup. kNoTodayTime is stored as eight FF bytes
  // rather than left out, and writing it moves Notif from 0 to 1.
  UpdateTodayState({}, 0, kNoTodayTime, kTodayWriteNext);
  size = sizeof date;
  ASSERT_TRUE(key.getBinary(u"SDate", date, &size));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(date), 8), std::string(8, '\xFF'));
  EXPECT_EQ(Notif(), 1u);
  ASSERT_EQ(AdvanceTodayNotif(), 0u);
  EXPECT_EQ(Notif(), 2u);
}

}  // namespace
}  // namespace talvo
