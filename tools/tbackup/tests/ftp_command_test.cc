/*
 * Drives the ftp command in-process against a temporary device and checks its exit codes, its
 * printed text and what it leaves on the device. Settings saved by one run are read by the next
 * within a test, so setup has to come before a login test that should succeed. The login test
 * talks to a scripted server on a thread, which answers by position and ignores what the client
 * sends. Standard output and errors arrive in one string, so a search for the password covers
 * both.
 */
#include "tools/tbackup/ftp_command.h"
#include "tools/tbackup/tests/command_runner.h"

#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "base/text.h"
#include "ftp/ftp_settings.h"
#include "platform/net/socket.h"
#include "tests/support/test_device.h"

namespace talvo::cli {
namespace {

class FtpCommandTest : public talvo::testing::DeviceTest {
 protected:
  void SetUp() override {
    // A new device for each test means no FTP settings exist at the start, which the checks for an
    // undefined setup rely on.
    dev_ = std::make_unique<talvo::testing::TestDevice>(false);
  }
  // Runs `tbackup ftp ARGS` in-process; stdin gives `input`.
  int Run(std::vector<std::string> args, std::string* out, const std::string& input = "",
          bool json = false) {
    // The input goes through a real file because the command reads the process's own stdin, not a
    // stream handed to it.
    const std::string in_path = dev_->root() + "/stdin.txt";
    FILE* in = std::fopen(in_path.c_str(), "w");
    std::fputs(input.c_str(), in);
    std::fclose(in);
    // This rebinds stdin for the whole process, so each run replaces the input of the one before.
    // With an empty `input` the first read meets end of file.
    EXPECT_NE(std::freopen(in_path.c_str(), "r", stdin), nullptr);
    // An earlier run may have left the end-of-file state set on cin, and reads would then fail
    // despite the new file.
    std::cin.clear();
    const CommandResult r = RunCommand(FtpCommand(), args, json, /*merged=*/true);
    *out = r.out;
    return r.rc;
  }
};

TEST_F(FtpCommandTest, SetupStoresTheDialogsRulesAndNeverShowsThePassword) {
  std::string out;
  // A host and a password without a user name are not enough, and the refusal must come before
  // anything is stored.
  EXPECT_EQ(Run({"setup", "--host", "FTP://Example.org", "--password"}, &out, "pw\n"), kExitUsage);
  EXPECT_NE(out.find("Please provide Host and User name."), std::string::npos) << out;
  EXPECT_FALSE(FtpSettingsDefined());

  // Secure FTP needs passive mode: asked for with active mode it is refused, never weakened.
  EXPECT_EQ(Run({"setup", "--host", "FTP://Example.org", "--user", "u", "--password", "--active", "--security",
                 "required", "--protect-data"},
                &out, "Top-Secret-1\n"),
            kExitUsage);
  EXPECT_NE(out.find("--security required needs passive mode"), std::string::npos) << out;
  EXPECT_FALSE(FtpSettingsDefined());
  ASSERT_EQ(Run({"setup", "--host", "FTP://Example.org", "--user", "u", "--password", "--active"}, &out,
                "Top-Secret-1\n"),
            kExitOk)
      << out;
  // The password must not be echoed even when setup succeeds.
  EXPECT_EQ(out.find("Top-Secret-1"), std::string::npos);
  FtpConnectionSettings s;
  ASSERT_TRUE(LoadFtpSettings(&s));
  EXPECT_EQ(s.host, u"Example.org");
  EXPECT_EQ(s.password, u"Top-Secret-1");
  EXPECT_EQ(s.passive, 0u);
  EXPECT_EQ(s.security, 0u);

  // A second setup changes just what it names: host and user are left out here and come from the
  // stored settings. Stdin is empty, as no password is asked for without --password.
  ASSERT_EQ(Run({"setup", "--passive", "--security", "required", "--protect-data", "--port", "2121"},
                &out, "", true),
            kExitOk)
      << out;
  EXPECT_NE(out.find("\"security\":\"required\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"protect_data\":true"), std::string::npos) << out;
  EXPECT_NE(out.find("\"password_set\":true"), std::string::npos) << out;
  EXPECT_EQ(out.find("Top-Secret-1"), std::string::npos);
  ASSERT_TRUE(LoadFtpSettings(&s));
  EXPECT_EQ(s.password, u"Top-Secret-1");  // kept when not asked again
  EXPECT_EQ(s.port, 2121u);
  // Both options end up as bits of the one `security` field.
  EXPECT_EQ(s.security, kFtpSecurityRequired | kFtpProtectData);

  EXPECT_EQ(Run({"setup", "--code-page", "ebcdic"}, &out), kExitUsage);
}

TEST_F(FtpCommandTest, TestReportsTheOutcomeAndTheLogOnFailure) {
  std::string out;
  EXPECT_EQ(Run({"test"}, &out), kExitNotFound);
  EXPECT_NE(out.find("no FTP server is set up"), std::string::npos) << out;

  // A one-shot plain server on loopback.
  platform::HostClock clock;
  std::unique_ptr<platform::Socket> listener;
  ASSERT_EQ(platform::Socket::Listen(0x7F000001, 0, 1, &listener), 0u);
  uint16_t port = 0;
  ASSERT_EQ(listener->LocalAddress(nullptr, &port), 0u);
  std::thread server([&] {
    std::unique_ptr<platform::Socket> c;
    if (listener->Accept(clock, 10000, &c) != 0) return;
    auto say = [&](const std::string& line) {
      size_t sent = 0;
      (void)c->Send(line.data(), line.size(), &sent, clock, 10000);  // the client may have gone
    };
    // Reads byte by byte up to the line feed, or until the connection ends or fails. The callers
    // drop the text and use the call just to wait for the client's turn.
    auto hear = [&] {
      std::string line;
      char ch;
      size_t got = 0;
      while (c->Receive(&ch, 1, &got, clock, 10000) == 0 && got == 1 && ch != '\n') line += ch;
      return line;
    };
    say("220 hi\r\n");
    // An FTP server speaks first, then answers one command at a time. 331 asks for the password,
    // 230 accepts the login and 257 carries a quoted folder; another order would break the
    // client's dialogue.
    hear(); say("331 pw\r\n");
    hear(); say("230 in\r\n");
    hear(); say("200 utf8\r\n");
    hear(); say("257 \"/\"\r\n");
    hear();  // the client closes
  });
  ASSERT_EQ(Run({"setup", "--host", "127.0.0.1", "--port", std::to_string(port), "--user", "u"}, &out),
            kExitOk);
  EXPECT_EQ(Run({"test"}, &out), kExitOk);
  server.join();
  // Equality, not a search: a successful test prints the outcome alone, without the log.
  EXPECT_EQ(out, "PlaintextLoginOk\n");

  listener.reset();  // nobody listens there now
  EXPECT_EQ(Run({"test"}, &out), kExitFailure);
  // rfind from position 0 compared with 0 means "starts with": the outcome comes first and the log
  // after it.
  EXPECT_EQ(out.rfind("Connection error\n", 0), 0u) << out;
  EXPECT_NE(out.find("ConnectErr:"), std::string::npos) << out;
}

TEST_F(FtpCommandTest, LogShowsAndClears) {
  std::string out;
  // A folder without a log file is no error.
  EXPECT_EQ(Run({"log", "\\Project"}, &out), kExitOk);
  EXPECT_EQ(out, "FTP Log Empty\n");
  dev_->WriteFile(u"\\Project\\ftplog", "WaitForServer\n220 hi\n");
  EXPECT_EQ(Run({"log", "\\Project"}, &out), kExitOk);
  EXPECT_EQ(out, "WaitForServer\n220 hi\n");
  // Showing the log must not remove it; that takes --clear.
  EXPECT_TRUE(dev_->Exists(u"\\Project\\ftplog"));
  EXPECT_EQ(Run({"log", "\\Project", "--clear"}, &out), kExitOk);
  EXPECT_FALSE(dev_->Exists(u"\\Project\\ftplog"));
  EXPECT_EQ(Run({"log"}, &out), kExitUsage);
}

}  // namespace
}  // namespace talvo::cli
