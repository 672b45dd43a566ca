// The offer to put the program onto the card that holds the sets.
#include "restore/program_copy.h"

#include <string>

#include "base/byte_order.h"
#include "core/prompter.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/test_device.h"

namespace talvo::testing {
namespace {

constexpr std::u16string_view kProgram = u"\\Program Files\\Talvo Backup\\TalvoBackup.exe";
constexpr std::u16string_view kSet = u"\\Storage Card\\TalvoBackup\\Photos\\Alex 26-03-07 09-05\\";
constexpr std::u16string_view kTarget = u"\\Storage Card\\TalvoBackup\\TalvoBackup.exe";

// A program file whose fixed version record carries `version`, somewhere past the first
// read piece.
std::string ProgramWithVersion(uint32_t version) {
  std::string bytes(70000, 'p');
  uint8_t record[20] = {};
  PutLe32(record, 0xFEEF04BD);
  PutLe32(record + 16, version);
  bytes.replace(65530, sizeof record, reinterpret_cast<const char*>(record), sizeof record);
  return bytes;
}

using ProgramCopyTest = DeviceTest;

TEST_F(ProgramCopyTest, TheProgramIsOfferedForACardWithoutACurrentCopy) {
  dev_->AddCard(u"Storage Card");
  dev_->WriteFile(kProgram, ProgramWithVersion(kProgramProductVersion));
  EXPECT_EQ(ProgramProductVersion(dev_->device(), kProgram), kProgramProductVersion);
  dev_->WriteFile(u"\\Storage Card\\TalvoBackup\\Photos\\x", "");

  ScriptedPrompter no;
  no.message_answers = {kIdNo};
  EXPECT_EQ(OfferProgramCopy(dev_->device(), kSet, kProgram, &no), err::kOk);
  ASSERT_EQ(no.messages.size(), 1u);
  EXPECT_EQ(no.messages[0].text, u"Copy TalvoBackup.exe to the card (\\Storage Card\\TalvoBackup\\)?\n\n(Needed for restore)");
  EXPECT_EQ(no.messages[0].caption, u"Copy to card");
  EXPECT_FALSE(dev_->Exists(kTarget));

  // An older copy is replaced; a current one is left alone; a set on internal storage
  // needs none.
  dev_->WriteFile(kTarget, ProgramWithVersion(0x00020009));
  ScriptedPrompter yes;
  EXPECT_EQ(OfferProgramCopy(dev_->device(), kSet, kProgram, &yes), err::kOk);
  EXPECT_EQ(yes.messages.size(), 1u);
  EXPECT_EQ(dev_->ReadFile(kTarget), dev_->ReadFile(kProgram));
  EXPECT_EQ(OfferProgramCopy(dev_->device(), kSet, kProgram, &yes), err::kOk);
  EXPECT_EQ(OfferProgramCopy(dev_->device(), u"\\My Documents\\TalvoBackup\\P\\S\\", kProgram, &yes), err::kOk);
  EXPECT_EQ(yes.messages.size(), 1u);
  EXPECT_EQ(ProgramProductVersion(dev_->device(), u"\\missing.exe"), 0u);
}

}  // namespace
}  // namespace talvo::testing
