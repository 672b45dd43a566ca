/*
 * Pins the exact texts for error codes, the message that ShowError builds from a code, and the
 * names of exception codes. The message test passes a scripted prompter, which collects each
 * message with its caption and style, and then inspects the collected list. No test here sets up a
 * device.
 */
#include "core/error_text.h"

#include <gtest/gtest.h>

#include "core/prompter.h"
#include "tests/support/scripted_prompter.h"

namespace talvo {
namespace {

// Socket and DNS codes carry their number in hex in front: 10055 is 0x2747, and its trailing space
// stays because no name follows. Named codes give the bare name, and several may share one, as 2
// and 3 do. Codes with a system message get the number after it: 1323 ends in [Err 0x52b].
TEST(ErrorTextTest, FourRules) {
  const struct {
    ErrorCode code;
    std::u16string want;
  } cases[] = {
      {10055, u"[SocketErr 0x2747] "},
      {10061, u"[SocketErr 0x274d] ConnectionRefused"},
      {10065, u"[SocketErr 0x2751] Unreachable host"},
      {11001, u"[SocketErr 0x2af9] UnknownHost"},
      {9001, u"[DNS Err 0x2329]"},
      {0, u"ok"},
      {2, u"FileNotFound"},
      {3, u"FileNotFound"},
      {39, u"DiskFull"},
      {112, u"DiskFull"},
      {14, u"NoMemory"},
      {19, u"WriteProtected"},
      {30, u"ReadFault"},
      {4312, u"No such file or directory"},
      {12000, u"Aborted"},
      {0x20000070, u"Aborted"},
      {0x2000012E, u"CorruptedZip"},
      {0x20000131, u"ZipUpdateFailed"},
      {0x200001FA, u"SocketClosedByRemote (Server interrupted the connection.)"},
      {0x2000006B, u"Backup set name in use.\n\nPlease wait 1 minute and retry."},
      {32, u"The process cannot access the file because it is being used by another process. [Err 0x20]"},
      {1323, u"Unable to update the password. The value provided as the current password is incorrect. [Err 0x52b]"},
      // Per-item results have no text of their own and no system message.
      {0x20000065, u"[Err 0x20000065]"},
      {0x200003E9, u"[Err 0x200003e9]"},
  };
  // The code is streamed so that a failure tells which row broke; the loop then goes on with the
  // remaining rows.
  for (const auto& c : cases) EXPECT_EQ(ErrorText(c.code), c.want) << c.code;
}

TEST(ErrorTextTest, ShowErrorIconsAndCaption) {
  testing::ScriptedPrompter p;
  ShowError(&p, u"Cannot open", u"", 2);
  ShowError(&p, u"", u"Backup", 12000);
  ShowError(&p, u"", u"", 0x20000070);
  ShowError(&p, u"", u"", 0x2000006B);
  ShowError(&p, u"", u"", 0);
  // An ASSERT, because the lines below index the list and would read past its end if a message
  // were missing.
  ASSERT_EQ(p.messages.size(), 5u);
  // A text given by the caller comes first, then a newline and the error text; an empty caption
  // becomes "Error".
  EXPECT_EQ(p.messages[0].text, u"Cannot open\nFileNotFound");
  EXPECT_EQ(p.messages[0].caption, u"Error");
  EXPECT_EQ(p.messages[0].style & kMbIconMask, kMbIconStop);
  EXPECT_EQ(p.messages[1].text, u"Aborted");
  EXPECT_EQ(p.messages[1].caption, u"Backup");
  EXPECT_EQ(p.messages[1].style & kMbIconMask, kMbIconExclamation);
  EXPECT_EQ(p.messages[2].style & kMbIconMask, kMbIconExclamation);
  EXPECT_EQ(p.messages[3].style & kMbIconMask, kMbIconExclamation);
  EXPECT_EQ(p.messages[4].style & kMbIconMask, kMbIconInformation);
  ShowError(nullptr, u"", u"", 5);  // no user: nothing to show, nothing breaks
}

TEST(ErrorTextTest, ExceptionNames) {
  EXPECT_STREQ(reinterpret_cast<const char*>(ExceptionName(0xC0000005)),
               reinterpret_cast<const char*>(u"Access violation"));
  EXPECT_EQ(std::u16string(ExceptionName(0xC0000090)), u"floating point EXCEPTION");
  EXPECT_EQ(std::u16string(ExceptionName(0xC0000094)), u"(int) zero division");
  // An unlisted code gets a fallback text and not null, so the result can go straight into a
  // string.
  EXPECT_EQ(std::u16string(ExceptionName(0x12345678)), u"unknown exception");
}

}  // namespace
}  // namespace talvo
