// tbackup at a real terminal: a pseudo terminal (Python's pty module) stands for the user,
// typing each answer once its prompt is on the screen. Passwords are typed blind (a new
// one twice), a wrong one is asked again and ends the command after the last try, the
// progress line is drawn in place, and questions (a deletion, a restore's) wait for the
// answer typed.
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/card_list.h"
#include "sample/sample_device.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_device.h"
#include "tools/tbackup/exit_codes.h"
#include "tools/tbackup/tests/process_runner.h"
#include "tools/tbackup/tests/sample_device_fixture.h"

namespace talvo::cli {
namespace {

// argv[1]: the number N of answers; then N triples (the text to wait for, the line to
// type, "blind" when the program turns echo off first); then the program and its
// arguments. Prints everything the terminal showed; exits with the program's exit code,
// or 99 when a prompt never came.
constexpr const char* kAtTerminal = R"PY(
import os, pty, select, signal, sys, termios, time
n = int(sys.argv[1])
steps = [sys.argv[2 + 3 * i: 5 + 3 * i] for i in range(n)]
argv = sys.argv[2 + 3 * n:]
pid, fd = pty.fork()
if pid == 0:
    os.execv(argv[0], argv)
shown, mark, step, deadline = b"", 0, 0, time.time() + 240
def echo_off():
    return not (termios.tcgetattr(fd)[3] & termios.ECHO)
while time.time() < deadline:
    if step < n:
        wanted, line, mode = steps[step]
        at = shown.find(wanted.encode(), mark)
        # A blind prompt flushes what was typed ahead: answer once echo is off.
        if at >= 0 and (mode != "blind" or echo_off()):
            mark = at + len(wanted)
            os.write(fd, (line + "\n").encode())
            step += 1
            continue
    ready, _, _ = select.select([fd], [], [], 0.05)
    if not ready: continue
    try: data = os.read(fd, 65536)
    except OSError: break
    if not data: break
    shown += data
else:
    os.kill(pid, signal.SIGKILL)
_, status = os.waitpid(pid, 0)
sys.stdout.write(shown.decode("utf-8", "replace"))
if step < n:
    print("\n[never shown: %r]" % steps[step][0]); sys.exit(99)
sys.exit(os.waitstatus_to_exitcode(status))
)PY";

struct Typed {
  std::string after;  // what the terminal shows first
  std::string line;
  bool blind = false;  // a password prompt
};

class TerminalSessionTest : public SampleDeviceTest {
 protected:
  ProcessResult AtTerminal(const std::vector<std::string>& args, const std::vector<Typed>& typed) {
    std::vector<std::string> argv{"python3", "-c", kAtTerminal, std::to_string(typed.size())};
    for (const Typed& t : typed) argv.insert(argv.end(), {t.after, t.line, t.blind ? "blind" : "echo"});
    argv.insert(argv.end(), {kTbackupBinary, "--device", dev_->root()});
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult r;
    r.rc = testing::RunTool(argv, &r.out);
    return r;
  }
  ProcessResult Tbackup(std::vector<std::string> args) {
    args.insert(args.begin(), {"--device", dev_->root()});
    return RunTbackupProcess(args);
  }
  void NextMinutes() { NextMinutesForProcesses(dev_->device(), &offset_); }

  int64_t offset_ = 0;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST_F(TerminalSessionTest, PasswordsAreTypedBlindNewOnesTwiceAndAWrongOneEndsAfterTheLastTry) {
  // A new password: asked again when the two differ; nothing typed shows.
  ProcessResult r = AtTerminal({"project", "new", "Safe", "--encrypt", "aes"},
                               {{"Enter the password of project Safe: ", "first try", true},
                                {"again: ", "first tyr", true},
                                {"Enter the password of project Safe: ", "open sesame", true},
                                {"again: ", "open sesame", true}});
  ASSERT_EQ(r.rc, kExitOk) << r.out;
  EXPECT_NE(r.out.find("tbackup: the two passwords differ"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Created project Safe"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("first"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("sesame"), std::string::npos) << r.out;

  // The project keeps no password: a new set's is asked twice. The progress is one line
  // redrawn in place, then the summary.
  NextMinutes();
  r = AtTerminal({"backup", "--project", "Safe"}, {{"Enter a password for the encrypted backup set: ", "set pw", true},
                                                   {"again: ", "set pw", true}});
  ASSERT_EQ(r.rc, kExitOk) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\r\\d+:\\d\\d small files  [0-9.]+ [kM]?B / [0-9.]+ MB  \\d+/78 files")))
      << r.out;
  EXPECT_NE(r.out.find("Backup summary"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("78: 78 new"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("set pw"), std::string::npos);

  // An update needs the set's password: a wrong one is asked again, three times at most.
  NextMinutes();
  const std::string prompt = "Enter the password of set ";
  r = AtTerminal({"backup", "--update", "--project", "Safe"},
                 {{prompt, "wrong 1", true}, {prompt, "wrong 2", true}, {prompt, "wrong 3", true}});
  EXPECT_EQ(r.rc, kExitPassword) << r.out;
  EXPECT_EQ(Count(r.out, prompt), 3u) << r.out;
  EXPECT_EQ(Count(r.out, "tbackup: the password is wrong\r\n"), 2u) << r.out;
  EXPECT_TRUE(r.out.ends_with("is wrong (ERROR_WRONG_PASSWORD)\r\n")) << r.out;
  EXPECT_EQ(r.out.find("wrong 1"), std::string::npos);
  // ...and the right one on a later try is taken.
  r = AtTerminal({"backup", "--update", "--project", "Safe"}, {{prompt, "wrong 1", true}, {prompt, "set pw", true}});
  EXPECT_EQ(r.rc, kExitOk) << r.out;
  EXPECT_NE(r.out.find("78 unchanged"), std::string::npos) << r.out;
}

TEST_F(TerminalSessionTest, AQuestionWaitsForTheAnswerTyped) {
  ASSERT_EQ(Tbackup({"project", "new", "Old"}).rc, kExitOk);
  const std::string question = "Delete project Old with its 0 backup sets (";
  ProcessResult r = AtTerminal({"project", "rm", "Old"}, {{"[y/N] ", "n"}});
  EXPECT_EQ(r.rc, kExitFailure) << r.out;
  EXPECT_NE(r.out.find(question), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("tbackup: project Old was not deleted\r\n"), std::string::npos) << r.out;
  EXPECT_TRUE(dev_->Exists(u"\\Storage Card\\TalvoBackup\\Old"));
  r = AtTerminal({"project", "rm", "Old"}, {{"[y/N] ", "y"}});
  EXPECT_EQ(r.rc, kExitOk) << r.out;
  EXPECT_NE(r.out.find("Deleted project Old"), std::string::npos) << r.out;
  EXPECT_FALSE(dev_->Exists(u"\\Storage Card\\TalvoBackup\\Old"));
}

TEST_F(TerminalSessionTest, RestoreAsksItsQuestionsAtTheTerminal) {
  NextMinutes();
  ASSERT_EQ(Tbackup({"backup"}).rc, kExitOk);
  const std::u16string diary = u"\\My Documents\\Personal\\Diary.txt";
  const std::string kept = dev_->ReadFile(diary);
  dev_->WriteFile(diary, "changed since");
  const std::vector<std::string> restore = {"restore", "latest", "\\My Documents\\Personal"};
  // No to the device time: nothing is restored.
  ProcessResult r = AtTerminal(restore, {{"Continue with Restore? [y/N] ", "n"}});
  EXPECT_EQ(r.rc, kExitFailure) << r.out;
  EXPECT_EQ(dev_->ReadFile(diary), "changed since");
  // Yes, and No to stopping applications: the folder comes back, no reset is needed.
  r = AtTerminal(restore, {{"Continue with Restore? [y/N] ", "y"}, {"Otherwise use No. [y/N] ", "n"}});
  EXPECT_EQ(r.rc, kExitOk) << r.out;
  EXPECT_NE(r.out.find("Items:       6: 6 restored"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("soft reset"), std::string::npos) << r.out;
  EXPECT_EQ(dev_->ReadFile(diary), kept);
}

}  // namespace
}  // namespace talvo::cli
