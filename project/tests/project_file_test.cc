/*
 * Checks how projects are stored and read back: a named project as project.tbprj in its folder,
 * the default project as registry values. Tests save a Project, inspect the raw bytes or values,
 * sometimes damage them or swap the card, and load the result into a second Project. An empty
 * folder argument makes LoadProject open the default project. Its prompter argument matters as
 * much as the data: with null, unusable data ends in an error code, while with a prompter the load
 * can fall back to defaults.
 */
#include "project/project_file.h"

#include <cstring>

#include <gtest/gtest.h>

#include "base/byte_order.h"
#include "base/text.h"
#include "core/card_list.h"
#include "core/registry_key.h"
#include "project/tests/sets_fixture.h"
#include "tests/support/scripted_prompter.h"

namespace talvo {
namespace {

class ProjectFileTest : public testing::SetsTest {
 protected:
  void SetUp() override {
    SetsTest::SetUp();
    dev_->AddCard(u"Storage Card");
    RefreshCardList();
  }
  void TearDown() override {
    SetsTest::TearDown();
    RefreshCardList();
  }
  // The file is read from the device again on each call, so a test can compare its contents before
  // and after a save.
  std::string ProjectFile() { return dev_->ReadFile(project_.folder + u"project.tbprj"); }
  // The stored password field of the project file.
  std::string StoredField() { return ProjectFile().substr(4 + kProjectPasswordOffset, 64); }
  // Gives the low byte first and no terminating zero, so "S" becomes 53 00. Tests search the
  // project file for these bytes to show that a password does not appear there in plain form.
  static std::string Utf16Bytes(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) {
      out.push_back(static_cast<char>(c & 0xFF));
      out.push_back(static_cast<char>(c >> 8));
    }
    return out;
  }
  void Reinsert(const std::string& serial) {
    // The configuration is copied before the card is removed, then added again with another serial
    // number. The folder name stays the same, so paths remain valid while the card's identity
    // changes. This relies on the wanted card being the first one on the device.
    platform::CardConfig card = dev_->device().cards()[0];
    ASSERT_EQ(dev_->device().RemoveCard(card.folder_name), 0u);
    card.serial_number = serial;
    ASSERT_EQ(dev_->device().AddCard(card), 0u);
    RefreshCardList();
  }
  testing::ScriptedPrompter prompter_;
};

TEST_F(ProjectFileTest, RecordKeepsItsFieldsAndReservedBytes) {
  project_.record.compression = kCompressionMaximum;
  project_.record.flags = kProjectFlagContentUpdate | kProjectFlagStopApps | kProjectFlagScheduledUpdate;
  // Reserved bytes must survive a save and a load. This one is index 1 of a field that starts at
  // record offset 4, so it is looked for at offset 5; reserved20[79] is likewise at 20 + 79 = 99.
  project_.record.reserved4[1] = 0xAB;
  project_.record.schedule_days = 0x15;
  project_.record.schedule_seconds = 7 * 3600;
  project_.record.reserved12 = 0x1234;
  project_.record.schedule_kind = kScheduleEvery;
  project_.record.window_from = 8 * 60;
  project_.record.window_to = 0;
  project_.record.reserved20[79] = 0xCD;
  project_.record.max_sets = 3;
  project_.record.reserved102 = 0x7777;  // written as 0
  ASSERT_EQ(SaveProject(project_), 0u);
  const std::string file = ProjectFile();
  ASSERT_EQ(file.size(), 4u + kProjectRecordSize);
  // The file starts with a 32-bit value, and the record follows it. That is why every record
  // offset below has 4 added: window_from, at record offset 16, is read from b + 4 + 16 and gives
  // 8 * 60 = 480.
  const auto* b = reinterpret_cast<const uint8_t*>(file.data());
  EXPECT_EQ(GetLe32(b), 1u);
  EXPECT_EQ(GetLe16(b + 4), kCompressionMaximum);
  EXPECT_EQ(b[4 + 5], 0xAB);
  EXPECT_EQ(b[4 + 7], 0x15);
  EXPECT_EQ(GetLe32(b + 4 + 8), 7u * 3600);
  EXPECT_EQ(GetLe16(b + 4 + 12), 0x1234);
  EXPECT_EQ(GetLe16(b + 4 + 14), kScheduleEvery);
  EXPECT_EQ(GetLe16(b + 4 + 16), 480);
  EXPECT_EQ(b[4 + 99], 0xCD);
  EXPECT_EQ(GetLe16(b + 4 + 100), 3);
  EXPECT_EQ(GetLe16(b + 4 + 102), 0);
  Project loaded;
  ASSERT_EQ(LoadProject(project_.folder, nullptr, &loaded), 0u);
  // The record in memory still holds 0x7777 while the file holds 0, so the field is cleared before
  // the two records are compared as raw bytes.
  project_.record.reserved102 = 0;
  EXPECT_EQ(std::memcmp(&loaded.record, &project_.record, sizeof loaded.record), 0);
  EXPECT_EQ(loaded.folder, project_.folder);
  EXPECT_FALSE(loaded.is_default);
  EXPECT_FALSE(loaded.defaults_applied);
  EXPECT_EQ(loaded.name(), u"P");
}

TEST_F(ProjectFileTest, StoredPasswordIsScrambledAndComesBack) {
  // The stored field is 64 bytes, which is 32 UTF-16 units, so 30 characters nearly fill it. The
  // two non-ASCII letters check that whole 16-bit units are restored.
  const std::u16string password = u"Secret \u00e4\u00df 12345678901234567890";  // 30 characters
  ASSERT_EQ(password.size(), 30u);
  project_.record.flags = kProjectFlagEncrypt | kProjectFlagStorePassword;
  project_.set_password(password);
  ASSERT_EQ(SaveProject(project_), 0u);
  // Saving must scramble a copy. If it worked on the caller's record, the open project would lose
  // its usable password after the first save.
  EXPECT_EQ(project_.password(), password);  // the record in memory keeps its plain text
  EXPECT_EQ(ProjectFile().find(Utf16Bytes(u"Secret")), std::string::npos);
  Project loaded;
  ASSERT_EQ(LoadProject(project_.folder, nullptr, &loaded), 0u);
  EXPECT_EQ(loaded.password(), password);
}

TEST_F(ProjectFileTest, UnstoredPasswordIsAScrambledEmptyOne) {
  project_.record.flags = kProjectFlagEncrypt;
  project_.set_password(u"typed each time");
  ASSERT_EQ(SaveProject(project_), 0u);
  const std::string first = StoredField();
  // The field is filled even when no password is kept. It also changes with each save, so two
  // files of the same project cannot be compared byte for byte.
  EXPECT_NE(first, std::string(64, '\0'));
  EXPECT_EQ(ProjectFile().find(Utf16Bytes(u"typed")), std::string::npos);
  ASSERT_EQ(SaveProject(project_), 0u);
  EXPECT_NE(StoredField(), first);  // a new scramble every time
  Project loaded;
  ASSERT_EQ(LoadProject(project_.folder, nullptr, &loaded), 0u);
  EXPECT_EQ(loaded.password(), u"");
  // Even when the file holds a real scrambled password, it is not taken without the flag.
  project_.record.flags = kProjectFlagEncrypt | kProjectFlagStorePassword;
  // project_ still has the typed password in memory, so with the flag set this save writes it in
  // scrambled form.
  ASSERT_EQ(SaveProject(project_), 0u);
  std::string file = ProjectFile();
  // Clears the store flag directly in the file, in the 16-bit flags at record offset 2, and leaves
  // the scrambled bytes alone. The load must then go by the flag and give an empty password.
  PutLe16(reinterpret_cast<uint8_t*>(file.data()) + 4 + 2, kProjectFlagEncrypt);
  dev_->WriteFile(project_.folder + u"project.tbprj", file);
  ASSERT_EQ(LoadProject(project_.folder, nullptr, &loaded), 0u);
  EXPECT_EQ(loaded.password(), u"");
}

TEST_F(ProjectFileTest, ShortProjectFilesWithoutAWindowChangeNothing) {
  // The lengths are given explicitly because the first string contains zero bytes, at which a
  // plain literal would end. At 3, 100 and 0 bytes, each is shorter than the record.
  for (const std::string& bytes : {std::string("\1\0\0", 3), std::string(100, '\x11'), std::string()}) {
    dev_->WriteFile(project_.folder + u"project.tbprj", bytes);
    Project loaded;
    EXPECT_EQ(LoadProject(project_.folder, nullptr, &loaded), err::kReadFault) << bytes.size();
    EXPECT_EQ(ProjectFile(), bytes);
    EXPECT_TRUE(loaded.folder.empty());  // the object is left as it was
  }
  Project loaded;
  // A missing folder and a missing file give different errors: here the folder is absent, and once
  // it exists the same load reports kFileNotFound. Neither attempt may create the project file.
  EXPECT_EQ(LoadProject(u"\\My Documents\\TalvoBackup\\Q\\", nullptr, &loaded), err::kPathNotFound);
  ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\My Documents\\TalvoBackup\\Q"), 0u);
  EXPECT_EQ(LoadProject(u"\\My Documents\\TalvoBackup\\Q\\", nullptr, &loaded), err::kFileNotFound);
  EXPECT_FALSE(dev_->Exists(u"\\My Documents\\TalvoBackup\\Q\\project.tbprj"));
}

TEST_F(ProjectFileTest, ThreeByteFileWithAWindowComesUpWithDefaultsAndIsWrittenBack) {
  dev_->WriteFile(project_.folder + u"project.tbprj", std::string("\1\0\0", 3));
  Project loaded;
  // The same three bytes that fail with a null prompter now load. The prompter is only passed as
  // the sign that a window exists; the defaults are applied without a message.
  ASSERT_EQ(LoadProject(project_.folder, &prompter_, &loaded), 0u);
  EXPECT_TRUE(loaded.defaults_applied);
  EXPECT_EQ(loaded.record.compression, kCompressionFastest);
  EXPECT_EQ(loaded.record.flags, kProjectFlagNewDefaults);
  EXPECT_EQ(ProjectFile().size(), 4u + kProjectRecordSize);
  // Loading again without a prompter shows that the file itself was repaired, not just the object
  // in memory.
  Project again;
  ASSERT_EQ(LoadProject(project_.folder, nullptr, &again), 0u);
  EXPECT_EQ(again.record.compression, kCompressionFastest);
  EXPECT_TRUE(prompter_.messages.empty());
}

TEST_F(ProjectFileTest, DefaultProjectLivesInTheRegistryWithItsCard) {
  ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Storage Card\\TalvoBackup"), 0u);
  Project def;
  def.is_default = true;
  def.folder = u"\\Storage Card\\TalvoBackup\\Default\\";
  def.record.max_sets = 4;
  ASSERT_EQ(SaveProject(def), 0u);
  RegistryKey key(kDefaultProjectKeyPath);
  ASSERT_TRUE(key.open(u"", false));
  uint32_t version = 0;
  ASSERT_TRUE(key.getDword(u"Version", &version));
  EXPECT_EQ(version, 1u);
  uint8_t record[200];
  // getBinary takes the buffer's capacity in size and leaves the length of the value there. It has
  // to be set again before the next read, or the capacity passed would be that of the record.
  uint32_t size = sizeof record;
  ASSERT_TRUE(key.getBinary(u"Preferences", record, &size));
  EXPECT_EQ(size, kProjectRecordSize);
  char card[300];
  size = sizeof card;
  ASSERT_TRUE(key.getBinary(u"Card", card, &size));
  // The card is stored as "TestCards" and the serial "0001" with a closing zero: 9 + 4 + 1 = 14
  // bytes. The explicit length keeps that zero in the comparison.
  EXPECT_EQ(std::string(card, size), std::string("TestCards0001\0", 14));

  // The folder is created when it is missing and the card is the one.
  Project loaded;
  ASSERT_EQ(LoadProject(u"", nullptr, &loaded), 0u);
  EXPECT_TRUE(loaded.is_default);
  EXPECT_EQ(loaded.name(), u"Default");
  EXPECT_EQ(loaded.folder, def.folder);
  EXPECT_EQ(loaded.record.max_sets, 4);
  EXPECT_TRUE(dev_->Exists(def.folder));
}

TEST_F(ProjectFileTest, DefaultProjectOnACardThatIsNotInserted) {
  ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Storage Card\\TalvoBackup"), 0u);
  ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Storage Card\\TalvoBackup\\Default"), 0u);
  Project def;
  def.is_default = true;
  def.folder = u"\\Storage Card\\TalvoBackup\\Default\\";
  // The save has to come before the card is taken out, so that the registry describes a project
  // whose card is then missing.
  ASSERT_EQ(SaveProject(def), 0u);
  ASSERT_EQ(dev_->device().SetCardInserted(u"Storage Card", false), 0u);
  RefreshCardList();
  Project loaded;
  // With the card gone, its path would be an ordinary folder name on the device. The load must
  // fail here instead of creating that folder.
  EXPECT_EQ(LoadProject(u"", nullptr, &loaded), err::kPathNotFound);
  EXPECT_FALSE(dev_->Exists(u"\\Storage Card"));  // nothing made in internal storage
  EXPECT_EQ(LoadProject(u"", &prompter_, &loaded), 0u);  // with a window: defaults elsewhere
  EXPECT_TRUE(loaded.defaults_applied);
  EXPECT_EQ(loaded.folder, u"\\My Documents\\TalvoBackup\\Default\\");
  EXPECT_FALSE(dev_->Exists(u"\\Storage Card"));
  std::u16string stored;
  ASSERT_EQ(ReadDefaultProjectPath(&stored), 0u);
  EXPECT_EQ(stored, def.folder);  // the user has not confirmed anything yet
}

TEST_F(ProjectFileTest, DefaultProjectOnAnotherCard) {
  ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Storage Card\\TalvoBackup"), 0u);
  ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Storage Card\\TalvoBackup\\Default"), 0u);
  Project def;
  def.is_default = true;
  def.folder = u"\\Storage Card\\TalvoBackup\\Default\\";
  ASSERT_EQ(SaveProject(def), 0u);
  // The folder name and path still fit, but the serial number is now 0002. Only the remembered
  // card identity can reveal the swap.
  Reinsert("0002");
  Project loaded;
  // Without a window the project opens (the card can be identified) and nothing changes.
  ASSERT_EQ(LoadProject(u"", nullptr, &loaded), 0u);
  char card[300];
  uint32_t size = sizeof card;
  RegistryKey key(kDefaultProjectKeyPath);
  ASSERT_TRUE(key.open(u"", false));
  ASSERT_TRUE(key.getBinary(u"Card", card, &size));
  EXPECT_EQ(std::string(card, size), std::string("TestCards0001\0", 14));
  // With one the user is told and the new card is remembered.
  ASSERT_EQ(LoadProject(u"", &prompter_, &loaded), 0u);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, u"The project uses another card than the one that is currently inserted.");
  EXPECT_EQ(prompter_.messages[0].caption, u"Different card");
  // The earlier read left 14 in size, so the full capacity is restored. The key stays open across
  // the load and still sees the newly written value.
  size = sizeof card;
  ASSERT_TRUE(key.getBinary(u"Card", card, &size));
  EXPECT_EQ(std::string(card, size), std::string("TestCards0002\0", 14));
  EXPECT_FALSE(loaded.defaults_applied);
}

TEST_F(ProjectFileTest, DefaultProjectNeverSetUp) {
  Project loaded;
  // Nothing is in the registry yet, which without a window is an error. With one, the defaults are
  // used and the inserted card is chosen as the place.
  EXPECT_EQ(LoadProject(u"", nullptr, &loaded), err::kFileNotFound);
  ASSERT_EQ(LoadProject(u"", &prompter_, &loaded), 0u);
  EXPECT_TRUE(loaded.defaults_applied);
  EXPECT_EQ(loaded.record.compression, kCompressionFastest);
  EXPECT_EQ(loaded.folder, u"\\Storage Card\\TalvoBackup\\Default\\");
  std::u16string stored;
  EXPECT_EQ(ReadDefaultProjectPath(&stored), err::kFileNotFound);  // saved only once confirmed
}

TEST_F(ProjectFileTest, DefaultProjectWithDamagedValues) {
  RegistryKey key(kDefaultProjectKeyPath);
  ASSERT_TRUE(key.open(u"", true));
  // First the record is too short while the path is good; further down the record has its full
  // size and the path is empty. Both end in kReadFault, and no folder is made.
  ASSERT_TRUE(key.setBinary(u"Preferences", "abc", 3));
  ASSERT_TRUE(key.setString(u"Path", u"\\My Documents\\TalvoBackup\\Default\\"));
  Project loaded;
  EXPECT_EQ(LoadProject(u"", nullptr, &loaded), err::kReadFault);
  uint8_t record[kProjectRecordSize] = {};
  ASSERT_TRUE(key.setBinary(u"Preferences", record, sizeof record));
  ASSERT_TRUE(key.setString(u"Path", u""));
  EXPECT_EQ(LoadProject(u"", nullptr, &loaded), err::kReadFault);
  EXPECT_FALSE(dev_->Exists(u"\\My Documents\\TalvoBackup\\Default"));
}

// With a window, a default project whose "Path" is gone keeps the user's settings and
// only its place is chosen again.
TEST_F(ProjectFileTest, DefaultProjectWithoutItsPathKeepsItsSettings) {
  Project mine;
  mine.is_default = true;
  mine.folder = u"\\Storage Card\\TalvoBackup\\Default\\";
  mine.record.compression = kCompressionMaximum;
  mine.record.flags = kProjectFlagEncrypt | kProjectFlagStorePassword | kProjectFlagAes | kProjectFlagScheduledUpdate;
  mine.record.schedule_days = 0x15;
  mine.record.schedule_seconds = 7 * 3600;
  mine.record.max_sets = 5;
  ASSERT_TRUE(mine.set_password(u"kept password"));
  // The element type is spelled out because it cannot be deduced from a string literal together
  // with nullptr. Null stands for a deleted value, which must be treated like an empty one.
  for (const char16_t* path : std::initializer_list<const char16_t*>{u"", nullptr}) {
    SCOPED_TRACE(path == nullptr ? "Path missing" : "Path empty");
    // Saving at the start of each round puts back the "Path" value and settings, so the second
    // round does not start from the state left by the first.
    ASSERT_EQ(SaveProject(mine), 0u);
    RegistryKey key(kDefaultProjectKeyPath);
    ASSERT_TRUE(key.open(u"", true));
    ASSERT_TRUE(path == nullptr ? key.deleteValue(u"Path") : key.setString(u"Path", path));
    Project loaded;
    EXPECT_EQ(LoadProject(u"", nullptr, &loaded), err::kReadFault);
    ASSERT_EQ(LoadProject(u"", &prompter_, &loaded), 0u);
    // The flag is set although the settings were kept, because the place was chosen anew. It
    // cannot be read as a sign that the whole record was reset.
    EXPECT_TRUE(loaded.defaults_applied);
    EXPECT_EQ(loaded.folder, u"\\Storage Card\\TalvoBackup\\Default\\");
    EXPECT_EQ(loaded.record.compression, kCompressionMaximum);
    EXPECT_EQ(loaded.record.flags, mine.record.flags);
    EXPECT_EQ(loaded.record.schedule_days, 0x15);
    EXPECT_EQ(loaded.record.schedule_seconds, 7u * 3600);
    EXPECT_EQ(loaded.record.max_sets, 5);
    EXPECT_EQ(loaded.password(), u"kept password");
  }
}

}  // namespace
}  // namespace talvo
