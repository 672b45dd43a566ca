// The terminal side of tbackup: the progress line and the answers it gives without a
// user at the terminal.
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tools/tbackup/terminal_line.h"
#include "tools/tbackup/terminal_progress.h"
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

TEST(TerminalProgressTest, ThePhaseAndBothBarsFitTheLine) {
  FILE* out = std::tmpfile();
  TerminalLine line(out);
  TerminalProgress progress(&line, 79);
  progress.ShowText(kProgressPhaseText, u"Small files");
  progress.ShowBar(kProgressPhaseBar, 50);
  progress.ShowBar(kProgressOverallBar, 25);
  const std::string shown = progress.Render();
  EXPECT_EQ(shown.size(), 79u);
  EXPECT_EQ(shown.substr(0, 11), "Small files");
  EXPECT_NE(shown.find("[########........]  50%  total [####............]  25%"), std::string::npos) << shown;
  // A long name keeps its end; without the phase bar only the whole shows.
  progress.ShowText(kProgressPhaseText, u"A very long file name that does not fit at all.wmv");
  progress.ShowMode(kProgressNoPhaseBar);
  const std::string narrow = progress.Render();
  EXPECT_EQ(narrow.find(" 50%"), std::string::npos);
  EXPECT_NE(narrow.find("...") , std::string::npos);
  EXPECT_NE(narrow.find("fit at all.wmv  total"), std::string::npos) << narrow;
  // Messages first clear the line.
  line.Print("message\n");
  EXPECT_NE(Contents(out).find("\r" + std::string(79, ' ') + "\rmessage\n"), std::string::npos);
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
