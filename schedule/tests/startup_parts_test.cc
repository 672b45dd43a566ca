// The pieces of start-up: the start record, the scheduled-time argument, the modes of the
// command line, the language module's path, id and text table, and the crash guard.
#include <csignal>

#include <gtest/gtest.h>

#include "base/text.h"
#include "core/registry_key.h"
#include "schedule/command_line.h"
#include "schedule/crash_guard.h"
#include "schedule/language_module.h"
#include "schedule/start_request.h"
#include "tests/support/test_device.h"

namespace talvo {
namespace {

TEST(StartRequestTest, TwentyFourLittleEndianBytes) {
  StartRequest r;
  r.isScheduled = 1;
  r.scheduledTime = 0x01DCAE1122334455ULL;
  r.countdownPassed = 1;
  const auto bytes = StartRequestBytes(r);
  const uint8_t expected[24] = {1, 0, 0, 0, 0, 0, 0, 0, 0x55, 0x44, 0x33, 0x22, 0x11, 0xAE, 0xDC, 0x01,
                                0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected));
  StartRequest back;
  ASSERT_TRUE(StartRequestFromBytes(bytes, &back));
  EXPECT_EQ(back.scheduledTime, r.scheduledTime);
  EXPECT_EQ(back.countdownPassed, 1u);
  // Anything but exactly 24 bytes from another process is refused.
  EXPECT_FALSE(StartRequestFromBytes(std::span<const uint8_t>(bytes.data(), 23), &back));
  const std::vector<uint8_t> longer(25, 0);
  EXPECT_FALSE(StartRequestFromBytes(longer, &back));
}

TEST(StartRequestTest, ScheduledTimeArgument) {
  const struct {
    const char16_t* text;
    FileTime value;
  } cases[] = {
      {u"01DCAE1122334455", 0x01DCAE1122334455ULL},
      {u"01dcae1122334455", 0x01DCAE1122334455ULL},
      {u"1f", 0x1F},
      {u"12 34", 0x12},         // stops at the first non-digit
      {u"reschedule now", 0},   // no leading digit
      {u"", 0},
      {u"123456789ABCDEF01", 0x23456789ABCDEF01ULL},  // the digit shifted out above 64 bits is lost
  };
  for (const auto& c : cases) EXPECT_EQ(ParseScheduledTime(c.text), c.value) << ToUtf8(c.text);
}

TEST(CommandLineTest, ModesAndKeywordsInAnyCase) {
  const struct {
    const char16_t* line;
    StartMode mode;
  } cases[] = {
      {u"", StartMode::kInteractive},
      {u"install", StartMode::kInstall},
      {u"INSTALL", StartMode::kInstall},
      {u"reschedule", StartMode::kReschedule},
      {u"ReScHeDuLe", StartMode::kReschedule},
      {u"reschedule now", StartMode::kScheduled},  // no keyword: a scheduled time
      {u"turnoff", StartMode::kTurnOff},
      {u"TurnOff", StartMode::kTurnOff},
      {u"turnoff now", StartMode::kScheduled},
      {u"RestorePIN", StartMode::kRestorePin},
      {u"restorepin 1234", StartMode::kRestorePin},
      {u"RestorePI", StartMode::kScheduled},
      {u"01DCAE1122334455", StartMode::kScheduled},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyCommandLine(c.line), c.mode) << ToUtf8(c.line);
  EXPECT_EQ(StartBanner(StartMode::kInstall), u"Reschedule");
  EXPECT_EQ(StartBanner(StartMode::kScheduled), u"ScheduledBackup");
  char a0[] = "TalvoBackup", a1[] = "reschedule", a2[] = "now";
  char* argv[] = {a0, a1, a2};
  EXPECT_EQ(JoinArguments(3, argv, 1), u"reschedule now");
}

TEST(LanguageModuleTest, ModulePaths) {
  const std::u16string program = u"\\Program Files\\Talvo Backup\\TalvoBackup.exe";
  EXPECT_EQ(LanguageModulePath(program, u"Lang\\Backup", 0x0407), u"\\Program Files\\Talvo Backup\\Lang\\Backup.0407.mui");
  EXPECT_EQ(LanguageModulePath(program, u"Lang\\Backup.dll", 0x0C0A),
            u"\\Program Files\\Talvo Backup\\Lang\\Backup.0c0a.mui");
  EXPECT_EQ(LanguageModulePath(program, u"\\Windows\\TBRes", 1033), u"\\Windows\\TBRes.0409.mui");
  // A dot in a folder name is no extension.
  EXPECT_EQ(LanguageModulePath(u"\\Apps\\v2.1\\TalvoBackup.exe", u"Lang\\Backup", 0x0407),
            u"\\Apps\\v2.1\\Lang\\Backup.0407.mui");
}

class LanguageIdTest : public testing::DeviceTest {};

TEST_F(LanguageIdTest, OnlyAFourByteValueCounts) {
  EXPECT_EQ(ReadLanguageId(u"Backup"), 1033);
  RegistryKey key(u"Software\\Talvo");
  ASSERT_TRUE(key.open(u"Backup", true));
  ASSERT_TRUE(key.setDword(u"LangID", 0x00010407));
  EXPECT_EQ(ReadLanguageId(u"Backup"), 0x0407);  // the low 16 bits
  ASSERT_TRUE(key.setDword(u"LangID", 0x00010000));
  EXPECT_EQ(ReadLanguageId(u"Backup"), 1033);  // 0 means English
  const uint8_t two_bytes[2] = {0x07, 0x04};
  ASSERT_TRUE(key.setBinary(u"LangID", two_bytes, 2));
  EXPECT_EQ(ReadLanguageId(u"Backup"), 1033);
}

TEST(ResourceTextsTest, EscapesCommentsAndBlanks) {
  const auto texts = ParseResourceTexts(
      "# comment\n"
      "msg.a=Reschedule Failed\\n\n"
      "  msg.b  =Reason: \r\n"
      "msg.c=tab\\there \\\\ back\\slash\n"
      "no equals sign\n"
      "=no key\n"
      "msg.a=later wins\n"
      "msg.bad=\xff\xfe");
  EXPECT_EQ(texts.at("msg.a"), u"later wins");
  EXPECT_EQ(texts.at("msg.b"), u"Reason: ");  // the text keeps its blanks
  EXPECT_EQ(texts.at("msg.c"), u"tab\there \\ back\\slash");
  EXPECT_EQ(texts.size(), 4u);
  EXPECT_EQ(ParseResourceTexts("msg.x=Failed:\\n").at("msg.x"), u"Failed:\n");
}

void Fault(void*) { std::raise(SIGSEGV); }
// A real integer division by zero, which the processor traps (the sanitizer would stop it
// first).
__attribute__((no_sanitize_undefined)) void DivideByZero(void* zero) {
  volatile int divisor = *static_cast<int*>(zero);
  volatile int result = 100 / divisor;
  (void)result;
}
void Fine(void* flag) { *static_cast<bool*>(flag) = true; }

TEST(CrashGuardTest, ProcessorExceptionsBecomeTheirCodes) {
  bool ran = false;
  EXPECT_EQ(RunGuarded(&Fine, &ran), 0u);
  EXPECT_TRUE(ran);
  EXPECT_EQ(RunGuarded(&Fault, nullptr), 0xC0000005u);
  int zero = 0;
  EXPECT_EQ(RunGuarded(&DivideByZero, &zero), 0xC0000094u);
  // The guard is gone afterwards and can be taken again.
  EXPECT_EQ(RunGuarded(&Fault, nullptr), 0xC0000005u);
}

}  // namespace
}  // namespace talvo
