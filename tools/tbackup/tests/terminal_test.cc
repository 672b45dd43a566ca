// The terminal side of tbackup: the progress line and the answers it gives without a
// user at the terminal.
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tools/tbackup/terminal_line.h"
#include "tests/support/test_device.h"
#include "tools/tbackup/progress_output.h"
#include "tools/tbackup/terminal_prompter.h"

namespace talvo::cli {
namespace {

std::string Contents(FILE* f) {
  std::string text;
  std::rewind(f);
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  return text;
}

class CommandProgressTest : public testing::DeviceTest {};

TEST_F(CommandProgressTest, TheLineShowsElapsedBytesFilesRateAndTimeLeft) {
  FILE* out = std::tmpfile();
  TerminalLine line(out);
  CommandContext ctx;
  ctx.err = out;
  CommandProgress progress(ctx, &line, "backup", kBackupPhases, "large_files");
  progress.ShowText(kProgressPhaseText, u"Small files");
  dev_->clock()->Advance(4000);
  progress.ShowCounts({4 << 20, 10 << 20, 3, 6});
  EXPECT_EQ(progress.Render(200), "0:04 small files  4.00 MB / 10.00 MB  3/6 files  1.00 MB/s  ETA 0:06");
  // A file's name is the item of the large files; the middle goes when the line is full.
  progress.ShowText(kProgressPhaseText, u"A very long file name that does not fit at all.wmv");
  const std::string narrow = progress.Render(60);
  EXPECT_EQ(narrow.size(), 60u);
  EXPECT_EQ(narrow.rfind("0:04 large files  4.00 MB", 0), 0u) << narrow;
  EXPECT_NE(narrow.find("..."), std::string::npos) << narrow;
  EXPECT_TRUE(narrow.ends_with("does not fit at all.wmv")) << narrow;
  // Texts that begin with a phase's text name the item after it.
  progress.ShowText(kProgressPhaseText, u"Analyzing...PIM");
  EXPECT_NE(progress.Render(200).find("analyzing  4.00 MB / 10.00 MB  3/6 files  1.00 MB/s  ETA 0:06  PIM"), std::string::npos)
      << progress.Render(200);
  // Messages first clear the line.
  line.Draw("progress");
  line.Print("message\n");
  EXPECT_NE(Contents(out).find("\r        \rmessage\n"), std::string::npos);
  std::fclose(out);
}

TEST(TerminalPrompterTest, WithoutATerminalQuestionsAreNoAndOnlyTheScriptedPasswordIsGiven) {
  FILE* out = std::tmpfile();
  TerminalLine line(out);
  TerminalPrompter quiet(&line, false, false, u"pw");
  EXPECT_EQ(quiet.ShowMessage(u"Continue?", u"", kMbYesNo), kIdNo);
  std::u16string answer;
  EXPECT_TRUE(quiet.AskText(u"Enter password", u"", 31, true, &answer));
  EXPECT_EQ(answer, u"pw");
  EXPECT_FALSE(quiet.AskText(u"Enter password", u"", 31, true, &answer));  // not offered twice
  EXPECT_FALSE(quiet.AskText(u"Name", u"", 31, false, &answer));
  size_t index = 0;
  EXPECT_FALSE(quiet.Choose(u"Where", u"", {u"a", u"b"}, &index));
  TerminalPrompter yes(&line, false, true, std::nullopt);
  EXPECT_EQ(yes.ShowMessage(u"Continue?", u"", kMbYesNo), kIdYes);
  EXPECT_EQ(yes.ShowMessage(u"Invalid password", u"", kMbOk), kIdOk);
  const std::string shown = Contents(out);
  EXPECT_NE(shown.find("Continue? -> No (no terminal to ask)\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Continue? -> Yes (--yes)\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("tbackup: Invalid password\n"), std::string::npos) << shown;
  std::fclose(out);
}

// A new password is typed blind: the terminal asks for it twice, and a line longer than
// asked is given back whole, for the caller to refuse rather than cut.
TEST(TerminalPrompterTest, ANewPasswordIsTypedTwiceAndLinesAreNeverCut) {
  FILE* typed = std::tmpfile();
  std::fputs("first try\nfirst tyr\nsecond\nsecond\n0123456789012345678901234567890123456789\n", typed);
  std::rewind(typed);
  ASSERT_EQ(dup2(fileno(typed), STDIN_FILENO), STDIN_FILENO);
  std::clearerr(stdin);
  FILE* out = std::tmpfile();
  TerminalLine line(out);
  TerminalPrompter user(&line, true, false, std::nullopt);
  std::u16string answer;
  ASSERT_TRUE(user.AskNewPassword(u"Enter password", 30, &answer));
  EXPECT_EQ(answer, u"second");
  ASSERT_TRUE(user.AskText(u"Enter password", u"", 30, true, &answer));
  EXPECT_EQ(answer.size(), 40u);
  EXPECT_FALSE(user.AskNewPassword(u"Enter password", 30, &answer));  // the input has ended
  const std::string shown = Contents(out);
  EXPECT_NE(shown.find("Enter password: \nEnter password - again: \ntbackup: the two passwords differ\n"),
            std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("second"), std::string::npos);  // nothing typed is echoed
  std::fclose(out);
  std::fclose(typed);
}

}  // namespace
}  // namespace talvo::cli
