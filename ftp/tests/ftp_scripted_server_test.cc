// The client against a scripted server, for replies and failures that real servers
// rarely produce.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "base/text.h"
#include "ftp/ftp_client.h"
#include "ftp/ftp_file_transfer.h"
#include "ftp/tests/scripted_ftp_server.h"
#include "tests/support/test_device.h"

namespace talvo {
namespace {

using testing::ScriptedFtpServer;
using Conn = ScriptedFtpServer::Connection;

// The first script below spells this password out in its PASS step, so the two must change
// together.
constexpr char kPassword[] = "pa55-Word";

// The port comes from the running server, so the server has to be constructed before its settings.
// With security left at 0 the client does not ask for TLS.
FtpConnectionSettings SettingsFor(const ScriptedFtpServer& server, uint32_t security = 0) {
  FtpConnectionSettings s;
  s.host = u"127.0.0.1";
  s.user = u"user";
  s.password = U16(kPassword);
  s.port = server.port();
  s.security = security;
  return s;
}

bool Contains(const std::string& haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

class ScriptedServerTest : public ::testing::Test {
 protected:
  // Real time, as the script runs on a thread of its own; the time-out test uses a
  // manual clock instead.
  void SetUp() override { dev_ = std::make_unique<testing::TestDevice>(false); }
  // Sessions and servers are locals of the test body and are gone by the time this runs, so the
  // device outlives them.
  void TearDown() override { dev_.reset(); }

  // Waits for the script's thread before reading its failures, which are then complete. A script
  // that ends in WaitForClientClose finishes only when the client hangs up, so such tests close
  // the session first; otherwise the join would wait on a connection that is still open.
  static void ExpectScriptOk(ScriptedFtpServer& server) {
    server.Join();
    for (const auto& f : server.failures()) ADD_FAILURE() << "script: " << f;
  }

  std::unique_ptr<testing::TestDevice> dev_;
};

TEST_F(ScriptedServerTest, MultiLineGreetingIsReadWholeAndThePasswordIsMasked) {
  ScriptedFtpServer server([](Conn& c) {
    c.Send("220-Welcome to the scripted server\r\n220-Second line\r\n220 Ready\r\n");
    c.Expect("USER user", "331 Password required");
    c.Expect("PASS pa55-Word", "230 Logged in");
    c.Expect("OPTS UTF8 ON", "200 Always in UTF8 mode");
    c.Expect("PWD", "257 \"/home/u/\" is the current directory");
    c.WaitForClientClose();
  });
  FtpSession s;
  ASSERT_EQ(s.Connect(SettingsFor(server)), 0u) << s.log().bytes();
  EXPECT_FALSE(s.secure());
  EXPECT_EQ(s.current_folder(), "/home/u");  // trailing "/" dropped
  EXPECT_EQ(s.code_page(), kFtpCodePageUtf8);
  // The log is copied before Close, so the checks below see only what connecting wrote.
  const std::string log = s.log().bytes();
  s.Close();
  ExpectScriptOk(server);
  EXPECT_TRUE(Contains(log, "WaitForServer\n220-Welcome to the scripted server\n220-Second line\n220 Ready\n"))
      << log;
  // The mask is four stars although the password has nine characters, so the log does not give
  // away its length either.
  EXPECT_TRUE(Contains(log, "*2) PASS\n****\n")) << log;
  EXPECT_FALSE(Contains(log, kPassword));
}

// The same refusal of AUTH is played to both security modes. With kFtpSecurityIfAvailable the
// login goes on unencrypted, and even the refused OPTS, PBSZ and PROT commands do not make the
// test fail. With kFtpSecurityRequired the client has to stop before USER.
TEST_F(ScriptedServerTest, AuthRefusedGoesOnInPlainTextInModeOneAndStopsInModeTwo) {
  ScriptedFtpServer lenient([](Conn& c) {
    c.Reply("220 Ready");
    c.Expect("AUTH TLS", "500 AUTH not understood");
    c.Expect("USER ", "331 Password required");
    c.Expect("PASS ", "230 Logged in");
    c.Expect("OPTS UTF8 ON", "501 Not supported");
    c.Expect("PWD", "257 \"/\"");
    c.Expect("PBSZ 0", "503 Security data exchange not complete");
    c.Expect("PROT C", "503 PBSZ first");
    c.WaitForClientClose();
  });
  // Starts as true so that the check for false proves FtpTest really wrote the result.
  bool secure = true;
  FtpSessionLog log;
  EXPECT_EQ(FtpTest(SettingsFor(lenient, kFtpSecurityIfAvailable), &secure, nullptr, &log), 0u)
      << log.bytes();
  EXPECT_FALSE(secure);
  ExpectScriptOk(lenient);

  ScriptedFtpServer strict([](Conn& c) {
    c.Reply("220 Ready");
    c.Expect("AUTH TLS", "500 AUTH not understood");
    c.WaitForClientClose();
  });
  EXPECT_EQ(FtpTest(SettingsFor(strict, kFtpSecurityRequired), &secure, nullptr, &log),
            err::kFtpNoTls);
  EXPECT_TRUE(Contains(log.bytes(), "SecureConnectFailed")) << log.bytes();
  ExpectScriptOk(strict);
  // The list of received commands is read after the join, when the script can no longer add to it.
  const std::vector<std::string> sent = strict.commands();
  EXPECT_EQ(sent.size(), 1u) << "nothing after AUTH, least of all the password";
}

// One listing mixes several server formats, so each line has to be recognised by itself. Of the 13
// lines sent, 10 become entries; "total 4", the garbage line and the line with the month "Xyz" are
// dropped without ending the listing.
TEST_F(ScriptedServerTest, PassiveReplyWithEqualsAndEveryListingFormat) {
  ScriptedFtpServer server([](Conn& c) {
    c.Login();
    c.Expect("CWD /home/u/sets", "250 Directory changed");
    c.Expect("TYPE A", "200 Type set to A");
    c.Expect("PASV");
    // The reply is sent apart from Expect because its address part comes from ListenForData, which
    // has to open the data port first. Here the numbers follow "=" instead of standing in
    // parentheses.
    c.Reply("227 Entering Passive Mode =" + c.ListenForData());
    c.Expect("LIST", "150 Here comes the directory listing");
    c.AcceptData();
    // In the lines starting with "+", facts are separated by commas and the name follows the tab:
    // "s280" gives the size 280, "m825718503" the time, and "/" marks a folder. The final line has
    // no line end and must still be delivered when the data connection closes.
    c.SendData(
        "total 4\r\n"
        "+i8388621.48594,m825718503,r,s280,\tdjb.html\r\n"
        "+i8388621.50690,m824255907,/,\t514\r\n"
        "-rw-r--r--   1 owner group    12345 Mar  7  2025 report 2025.txt\r\n"
        "drwxr-xr-x   2 owner group     4096 Jan 16 18:53 folder\r\n"
        "lrwxrwxrwx   1 owner group        7 Feb  1 10:00 latest -> folder\r\n"
        "CORE.DIR;1      1/3   7-MAR-2026 09:05:02  [GROUP,OWNER]  (RWE,RWE,RE,)\r\n"
        "NOTES.TXT;4     2/4   1-JAN-2026 23:59  [GROUP,OWNER]  (RWED,RWED,RE,)\r\n"
        "03-07-26  09:05PM       <DIR>          Dos Folder\r\n"
        "12-31-99  12:30AM              1234 old.zip\r\n"
        "garbage line of no known form\r\n"
        "-rw-r--r--   1 owner group    99 Xyz  7 2025 not a month\n"
        "+r,s9,m1\tlast-without-line-end");
    c.CloseData();
    c.Reply("226 Transfer complete");
    c.WaitForClientClose();
  });
  FtpSession s;
  ASSERT_EQ(s.Connect(SettingsFor(server)), 0u) << s.log().bytes();
  FtpListing listing;
  ASSERT_EQ(FtpListBegin(s, u"sets", &listing), 0u) << s.log().bytes();
  // No command goes out while the data connection is open.
  EXPECT_EQ(FtpMakeFolder(s, u"/", u"x"), err::kNotSupported);

  std::vector<FtpDirEntry> entries;
  FtpDirEntry e;
  ErrorCode rc;
  while ((rc = FtpListNext(s, &listing, &e)) == 0) entries.push_back(e);
  // The normal end of a listing is reported as this error, so any other code here would mean that
  // the listing broke off.
  EXPECT_EQ(rc, err::kNoSuchFileOrDirectory);
  EXPECT_EQ(FtpListEnd(s, &listing), 0u) << s.log().bytes();
  s.Close();
  ExpectScriptOk(server);

  struct Want {
    std::u16string name;
    bool dir;
    uint32_t size;
  };
  // "latest -> folder" keeps only the link's own name and is not a folder. "CORE.DIR;1" loses its
  // version and ".DIR" and becomes the folder CORE, while "NOTES.TXT;4" loses only the version.
  // Both have size 0, as the "1/3" and "2/4" columns are not taken as byte sizes.
  const std::vector<Want> want = {
      {u"djb.html", false, 280}, {u"514", true, 0},        {u"report 2025.txt", false, 12345},
      {u"folder", true, 4096},   {u"latest", false, 7},    {u"CORE", true, 0},
      {u"NOTES.TXT", false, 0},  {u"Dos Folder", true, 0}, {u"old.zip", false, 1234},
      {u"last-without-line-end", false, 9},
  };
  // Asserted rather than expected, because the loop below indexes both lists up to the same count.
  ASSERT_EQ(entries.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(entries[i].name, want[i].name) << i;
    EXPECT_EQ(entries[i].is_directory, want[i].dir) << i;
    EXPECT_EQ(entries[i].size, want[i].size) << i;
  }
  EXPECT_EQ(entries[0].time, 825718503u);
  // Entry 7 is the Dos Folder line: "03-07-26  09:05PM" is read as month, day, year, and 9 PM
  // becomes hour 21.
  EXPECT_EQ(entries[7].time, static_cast<uint32_t>(FtpCalendarSeconds(2026, 3, 7, 21, 5)));
}

TEST_F(ScriptedServerTest, ListingLinesLongerThanAnyEntryAreSkipped) {
  ScriptedFtpServer server([](Conn& c) {
    c.Login();
    // The client's "/" stands for the start folder on the server, so listing it changes to
    // /home/u/ and not to the server's root.
    c.Expect("CWD /home/u/", "250 ok");
    c.Expect("TYPE A", "200 ok");
    c.Expect("PASV");
    c.Reply("227 Entering Passive Mode (" + c.ListenForData() + ")");
    c.Expect("LIST", "150 ok");
    c.AcceptData();
    c.SendData("-rw-r--r-- 1 o g 1 Mar  1  2026 first\n");
    // A name of 3 MiB makes one line that the client must skip without letting its buffer grow
    // past kMaxBuffer. It has to find the line's end again, or the entry "after" would be lost
    // with it.
    c.SendData("-rw-r--r-- 1 o g 1 Mar  1  2026 " + std::string(3 * 1024 * 1024, 'n') + "\n");
    c.SendData("-rw-r--r-- 1 o g 2 Mar  1  2026 after\r\n");
    c.CloseData();
    c.Reply("226 done");
    c.WaitForClientClose();
  });
  FtpSession s;
  ASSERT_EQ(s.Connect(SettingsFor(server)), 0u) << s.log().bytes();
  FtpListing listing;
  ASSERT_EQ(FtpListBegin(s, u"/", &listing), 0u) << s.log().bytes();
  std::vector<std::u16string> names;
  FtpDirEntry e;
  ErrorCode rc;
  while ((rc = FtpListNext(s, &listing, &e)) == 0) names.push_back(e.name);
  EXPECT_EQ(rc, err::kNoSuchFileOrDirectory);
  EXPECT_LE(listing.buffer.size(), FtpListing::kMaxBuffer);
  EXPECT_EQ(FtpListEnd(s, &listing), 0u);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"first", u"after"}));
  s.Close();
  ExpectScriptOk(server);
}

// The configured folder "backups" is joined to what PWD reports. Below /home/u the client sends
// the full path; at the root it sends the bare name, and the start folder still becomes
// "/backups".
TEST_F(ScriptedServerTest, RelativeRemoteFolderBecomesTheStartFolder) {
  struct Case {
    const char* pwd_reply;
    const char* cwd;
    std::string start;
  } cases[] = {
      {"257 \"/home/u\" is cwd", "CWD /home/u/backups", "/home/u/backups"},
      {"257 \"/\" is cwd", "CWD backups", "/backups"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cwd);
    // The script holds c by reference on another thread. This is sound because the server is
    // joined before the loop moves on to the next case.
    ScriptedFtpServer server([&c](Conn& conn) {
      conn.Reply("220 Ready");
      conn.Expect("USER ", "331 Password required");
      conn.Expect("PASS ", "230 Logged in");
      conn.Expect("OPTS UTF8 ON", "200 ok");
      conn.Expect("PWD", c.pwd_reply);
      conn.Expect(c.cwd, "250 ok");
      conn.WaitForClientClose();
    });
    FtpConnectionSettings settings = SettingsFor(server);
    settings.remote_folder = u"backups";
    FtpSession s;
    ASSERT_EQ(s.Connect(settings), 0u) << s.log().bytes();
    EXPECT_EQ(s.current_folder(), c.start);
    s.Close();
    ExpectScriptOk(server);
  }
}

// The script fixes the exact order of commands, so an extra or missing retry shows up as a script
// failure. The calls further down run in the same order as the blocks here, and each block assumes
// the session state left by the one before.
TEST_F(ScriptedServerTest, FolderCommandsRetryFromTheStartFolderAndFallBack) {
  ScriptedFtpServer server([](Conn& c) {
    c.Login();
    // MKD: the first CWD fails, the start folder answers, the second CWD works.
    c.Expect("CWD /home/u/sets", "550 No such directory");
    c.Expect("CWD /home/u/", "250 ok");
    c.Expect("CWD /home/u/sets", "250 ok");
    c.Expect("MKD smll", "257 \"/home/u/sets/smll\" created");
    // Rename in its folder.
    c.Expect("CWD /home/u/sets", "250 ok");
    c.Expect("RNFR ~set1", "350 Ready for RNTO");
    c.Expect("RNTO set1", "250 Renamed");
    // DELE of a full path refused: again in its folder by name.
    c.Expect("DELE /home/u/sets/a.zip", "550 Not here");
    c.Expect("CWD /home/u/sets", "250 ok");
    c.Expect("DELE a.zip", "250 Deleted");
    // A folder: DELE fails, back to the start, RMD.
    c.Expect("DELE /home/u/sets/smll", "550 Is a directory");
    c.Expect("CWD /home/u/sets", "250 ok");
    c.Expect("DELE smll", "550 Is a directory");
    c.Expect("CWD /home/u/", "250 ok");
    c.Expect("RMD /home/u/sets/smll", "250 Removed");
    // Errors map from the reply codes.
    c.Expect("CWD /home/u/gone", "550 No such directory");
    c.Expect("CWD /home/u/", "550 Start folder gone too");
    c.Expect("CWD /home/u/full", "250 ok");
    c.Expect("MKD x", "452 Insufficient storage");
    c.WaitForClientClose();
  });
  FtpSession s;
  ASSERT_EQ(s.Connect(SettingsFor(server)), 0u) << s.log().bytes();
  EXPECT_EQ(FtpMakeFolder(s, u"sets", u"smll"), 0u);
  EXPECT_EQ(FtpRename(s, u"sets", u"~set1", u"set1"), 0u);
  // The leading "/" is again relative to the start folder, so the server sees /home/u/sets/a.zip.
  EXPECT_EQ(FtpDelete(s, u"/sets/a.zip"), 0u);
  // The call is the same as for a file: that the path is a folder only comes out when both DELE
  // attempts are refused, and then RMD gets the full path.
  EXPECT_EQ(FtpDelete(s, u"/sets/smll"), 0u);
  // Both the folder and the start folder are refused, so there is no third CWD, and the 550
  // becomes kAccessDenied.
  EXPECT_EQ(FtpChangeFolder(s, u"gone", true), err::kAccessDenied);
  // This CWD succeeds at once, so the error comes from MKD alone: 452 is mapped to kDiskFull.
  EXPECT_EQ(FtpMakeFolder(s, u"full", u"x"), err::kDiskFull);
  s.Close();
  ExpectScriptOk(server);
}

TEST_F(ScriptedServerTest, ServerClosingMidReplyIsClosedByRemote) {
  ScriptedFtpServer server([](Conn& c) {
    c.Send("220-Hello\r\n220 Read");
    // The script hangs up by itself, so the test can join it without closing the session first.
    c.Close();
  });
  FtpSession s;
  EXPECT_EQ(s.Connect(SettingsFor(server)), err::kFtpClosedByRemote);
  ExpectScriptOk(server);
  const std::string log = s.log().bytes();
  EXPECT_TRUE(Contains(log, "220-Hello\n220 Read\nRcvErr SocketClosedByRemote")) << log;
  EXPECT_TRUE(Contains(log, "OpenErr:\n")) << log;
}

TEST_F(ScriptedServerTest, ServerClosingMidDownloadLeavesNoPartialFile) {
  ScriptedFtpServer server([](Conn& c) {
    c.Login();
    c.Expect("TYPE I", "200 Type set to I");
    c.Expect("PASV");
    c.Reply("227 Entering Passive Mode (" + c.ListenForData() + ").");
    c.Expect("RETR /home/u/set/00000000.zip",
             "150 Opening BINARY mode data connection for 00000000.zip (5000 bytes)");
    c.AcceptData();
    // Only 3000 of the announced 5000 bytes arrive and no 226 follows, so the download must count
    // as broken and the local file must be gone afterwards.
    c.SendData(std::string(3000, 'x'));
    c.Close();
  });
  FtpSession s;
  ASSERT_EQ(s.Connect(SettingsFor(server)), 0u) << s.log().bytes();
  EXPECT_EQ(FtpDownloadFile(s, u"set/00000000.zip", 5000, u"\\00000000.zip", nullptr, nullptr),
            err::kFtpClosedByRemote)
      << s.log().bytes();
  EXPECT_FALSE(dev_->Exists(u"\\00000000.zip"));
  // The 150 line is shortened in the log.
  EXPECT_TRUE(Contains(s.log().bytes(), "\n150 Opening BINARY...\n")) << s.log().bytes();
  ExpectScriptOk(server);
}

TEST_F(ScriptedServerTest, FailedUploadDeletesThePartialFileOnTheServer) {
  ScriptedFtpServer server([](Conn& c) {
    c.Login();
    c.Expect("TYPE I", "200 Type set to I");
    c.Expect("PASV");
    c.Reply("227 Entering Passive Mode (" + c.ListenForData() + ")");
    c.Expect("STOR /home/u/big.bin", "150 Ok to send data");
    c.AcceptData();
    // The client's data is never read. The control connection stays open, though, which is what
    // lets the client send the DELE that removes the incomplete file.
    c.CloseData();  // the client sees its upload fail
    c.Reply("426 Connection closed; transfer aborted");
    c.Expect("DELE /home/u/big.bin", "250 Deleted");
    c.WaitForClientClose();
  });
  FtpSession s;
  ASSERT_EQ(s.Connect(SettingsFor(server)), 0u) << s.log().bytes();
  // A small file could fit into the socket buffers and look fully sent before the close is
  // noticed; 4 MiB makes that unlikely.
  dev_->WriteFile(u"\\big.bin", std::string(4 * 1024 * 1024, 'b'));
  const ErrorCode rc = FtpUploadFile(s, u"\\big.bin", u"big.bin", nullptr, nullptr);
  // Only failure is required, not a certain code, as the client may notice either the broken data
  // connection or the 426 reply.
  EXPECT_NE(rc, 0u);
  s.Close();
  ExpectScriptOk(server);
}

TEST_F(ScriptedServerTest, AfterASlowUploadTheFinalReplyIsAwaitedAsLongAsTheDataTook) {
  // A server that takes in the data slowly (about 6 s) and then needs more than the
  // time-out of a single receive to confirm it: the upload stands and nothing is deleted.
  // The reply comes well inside the time the data took, even after the socket buffers the
  // client filled last have drained, so a loaded machine does not change the outcome.
  static constexpr size_t kSize = 40 * 1024 * 1024;
  ScriptedFtpServer server([](Conn& c) {
    c.Login();
    c.Expect("TYPE I", "200 Type set to I");
    c.Expect("PASV");
    c.Reply("227 Entering Passive Mode (" + c.ListenForData() + ")");
    c.Expect("STOR /home/u/big.bin", "150 Ok to send data");
    c.AcceptData();
    // Taking 1 MiB at a time with a pause of 150 ms gives 40 steps, or about 6 s for the whole
    // file. The returned count confirms that all of it arrived before the late reply.
    EXPECT_EQ(c.ReceiveData(1024 * 1024, 150), kSize);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    c.Reply("226 Transfer complete");
    c.WaitForClientClose();
  });
  FtpConnectionSettings settings = SettingsFor(server);
  // At 1000 ms this is shorter than the pause of 1500 ms before the 226, so a client that waited
  // only this long would give up and the upload would fail.
  settings.io_timeout_ms = 1000;
  FtpSession s;
  ASSERT_EQ(s.Connect(settings), 0u) << s.log().bytes();
  dev_->WriteFile(u"\\big.bin", std::string(kSize, 'b'));
  EXPECT_EQ(FtpUploadFile(s, u"\\big.bin", u"big.bin", nullptr, nullptr), 0u) << s.log().bytes();
  s.Close();
  ExpectScriptOk(server);
}

TEST_F(ScriptedServerTest, SilenceEndsInTimeOutOnTheDeviceClock) {
  // A manual clock: the wait is measured in device time and passes at once.
  dev_.reset();
  // The fixture's real-time device was released first, so two devices never exist side by side.
  dev_ = std::make_unique<testing::TestDevice>(true);
  const uint32_t start = dev_->clock()->TickCount();
  // The script never sends a greeting, so the client's very first read has to run into the
  // time-out.
  ScriptedFtpServer server([](Conn& c) { c.WaitForClientClose(); });
  FtpSession s;
  EXPECT_EQ(s.Connect(SettingsFor(server)), err::kTimeout);
  // The settings leave the time-out at its default, so at least kFtpIoTimeoutMs must have passed
  // on the device clock. The unsigned difference stays right even if the tick count wraps in
  // between.
  EXPECT_GE(dev_->clock()->TickCount() - start, kFtpIoTimeoutMs);
  EXPECT_TRUE(Contains(s.log().bytes(), "RcvErr")) << s.log().bytes();
  s.Close();
  ExpectScriptOk(server);
}

}  // namespace
}  // namespace talvo
