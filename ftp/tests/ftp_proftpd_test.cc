// The client against a real proftpd on loopback with explicit TLS required and TLS
// session reuse required on data connections.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "base/text.h"
#include "core/trace_log.h"
#include "ftp/ftp_client.h"
#include "ftp/ftp_file_transfer.h"
#include "ftp/ftp_settings.h"
#include "ftp/tests/proftpd_server.h"
#include "platform/net/tls_channel.h"
#include "tests/support/test_device.h"

namespace talvo {
namespace {

using testing::ProftpdServer;

// Reads from the host's file system, past the client and the device, to see what the server really
// stored. A file that cannot be opened gives an empty string, so a comparison with real data
// fails.
std::string HostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The fixed seed gives the same bytes on each run. They include zeros and line ends, so a transfer
// in text mode or one that stops at a zero byte would show.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// Passed as the context pointer of RecordProgress; it must outlive the transfer.
struct ProgressRecord {
  std::vector<int> calls;
  int cancel_at_call = -1;  // answer -1 at this call
};

// The call is recorded before the comparison, so the index counts from 0 and the cancelling call
// is in the list as well. The default of -1 matches no index.
int RecordProgress(int percent, void* context) {
  auto* r = static_cast<ProgressRecord*>(context);
  r->calls.push_back(percent);
  return static_cast<int>(r->calls.size()) - 1 == r->cancel_at_call ? -1 : 0;
}

// Stands in for the user at the log window: it keeps each text shown and answers with
// answer_clear, which a test may change between two calls.
class RecordingView : public FtpLogView {
 public:
  bool ShowLog(std::string_view log, FtpLogCommands commands) override {
    shown.emplace_back(log);
    last_commands = commands;
    return answer_clear;
  }
  std::vector<std::string> shown;
  FtpLogCommands last_commands = FtpLogCommands::kDone;
  bool answer_clear = false;
};

class ProftpdTest : public ::testing::Test {
 protected:
  // Runs after each suite built on this fixture, the parameterized one included, so the next suite
  // starts servers of its own.
  static void TearDownTestSuite() {
    strict_.reset();
    relaxed_.reset();
  }

  void SetUp() override {
    const std::string unavailable = ProftpdServer::UnavailableReason();
    // The skip leaves dev_ null; TearDown still runs and copes with that.
    if (!unavailable.empty()) GTEST_SKIP() << "no FTPS server here: " << unavailable;
    // A real server answers in real time: the device runs on the host clock.
    dev_ = std::make_unique<testing::TestDevice>(false);
  }
  void TearDown() override { dev_.reset(); }

  // The server requiring TLS on control and data connections, or (relaxed) on the control
  // connection only; started on first use and kept for the test suite. Also configures
  // the device to trust the servers' CA.
  ProftpdServer& Server(bool strict = true) {
    // A reference to the static slot, so the server started below stays there for later tests.
    std::unique_ptr<ProftpdServer>& server = strict ? strict_ : relaxed_;
    if (!server) {
      std::string error;
      server = ProftpdServer::Start(strict ? ProftpdServer::DataTls::kRequired
                                           : ProftpdServer::DataTls::kOptional,
                                    &error);
      if (!server) {
        // ASSERT macros need a function returning void, and there is no server to return a
        // reference to; the exception ends the test instead.
        ADD_FAILURE() << error;
        throw std::runtime_error("no server");
      }
    }
    // Done on each call, not just at the start, because a test may have set another CA file in
    // between.
    EXPECT_EQ(platform::SetDeviceTlsCaFile(server->ca_file()), 0u);
    return *server;
  }

  static FtpConnectionSettings Settings(const ProftpdServer& server, bool passive, bool protect) {
    FtpConnectionSettings s;
    s.host = u"127.0.0.1";
    s.user = U16(ProftpdServer::kUser);
    s.password = U16(ProftpdServer::kPassword);
    s.port = server.port();
    s.passive = passive ? 1 : 0;
    // TLS on the control connection is required in each mode; `protect` adds it for the data
    // connections.
    s.security = kFtpSecurityRequired | (protect ? kFtpProtectData : 0);
    return s;
  }

  // Joins the logs of whichever servers run, for failure messages that do not know which one was
  // used.
  static std::string ServerLog() {
    return (strict_ ? strict_->ServerLog() : "") + (relaxed_ ? relaxed_->ServerLog() : "");
  }

  std::unique_ptr<testing::TestDevice> dev_;
  static inline std::unique_ptr<ProftpdServer> strict_;
  static inline std::unique_ptr<ProftpdServer> relaxed_;
};

// Returns the entries read so far even after an error. A complete listing ends with
// kNoSuchFileOrDirectory in *end_code, not with 0, so callers compare against that.
std::vector<FtpDirEntry> ListAll(FtpSession& s, std::u16string_view folder, ErrorCode* end_code) {
  std::vector<FtpDirEntry> entries;
  FtpListing listing;
  ErrorCode rc = FtpListBegin(s, folder, &listing);
  if (rc == 0) {
    FtpDirEntry e;
    while ((rc = FtpListNext(s, &listing, &e)) == 0) entries.push_back(e);
    const ErrorCode end = FtpListEnd(s, &listing);
    // An error from closing the listing replaces only the normal end; an earlier error of reading
    // is kept.
    if (rc == err::kNoSuchFileOrDirectory && end != 0) rc = end;
  }
  *end_code = rc;
  return entries;
}

// The pointer leads into `entries` and is void once that vector is assigned again.
const FtpDirEntry* Find(const std::vector<FtpDirEntry>& entries, std::u16string_view name) {
  for (const auto& e : entries) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

// The parameters are passive mode and protected data, in this order.
class ProftpdRoundTrip : public ProftpdTest,
                         public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

// Takes one folder through its whole life over a single session, checking uploads on the host and
// downloads on the device, so an error made alike in both directions cannot cancel itself out.
TEST_P(ProftpdRoundTrip, FolderUploadListDownloadRenameDelete) {
  const auto [passive, protect] = GetParam();
  // Protected data runs against the server that requires it; clear data against the one
  // that requires TLS on the control connection only.
  ProftpdServer& server = Server(protect);
  TraceLog::set_threshold(3);
  // The passive and the active run share a server, and the folder itself is left behind at the
  // end; a name per mode, such as "set_pasv_prot", keeps them from colliding.
  const std::string folder = std::string("set_") + (passive ? "pasv" : "port") +
                             (protect ? "_prot" : "_clear");
  const std::u16string ufolder = u"/" + U16(folder);

  FtpSession s;
  ASSERT_EQ(s.Connect(Settings(server, passive, protect)), 0u)
      << s.log().bytes() << ServerLog();
  EXPECT_TRUE(s.secure());

  ASSERT_EQ(FtpMakeFolder(s, u"/", U16(folder)), 0u) << s.log().bytes();
  ASSERT_EQ(FtpMakeFolder(s, ufolder, u"smll"), 0u) << s.log().bytes();

  const std::string data = RandomBytes(100000, 7);
  dev_->WriteFile(u"\\out\\data.bin", data);
  ProgressRecord up;
  ASSERT_EQ(FtpUploadFile(s, u"\\out\\data.bin", ufolder + u"/data.bin", RecordProgress, &up), 0u)
      << s.log().bytes() << ServerLog();
  EXPECT_EQ(HostFile(server.home() + "/" + folder + "/data.bin"), data);
  // The last call is an end mark of -1, not a percentage. The calls before it stay from 0 to 98
  // and never go back, hence the loop that leaves out the last one.
  ASSERT_GE(up.calls.size(), 2u);
  EXPECT_EQ(up.calls.back(), -1);
  for (size_t i = 0; i + 1 < up.calls.size(); ++i) {
    EXPECT_GE(up.calls[i], 0);
    EXPECT_LT(up.calls[i], 99);
    if (i > 0) {
      EXPECT_GE(up.calls[i], up.calls[i - 1]);
    }
  }

  ErrorCode rc = 0;
  std::vector<FtpDirEntry> entries = ListAll(s, ufolder, &rc);
  EXPECT_EQ(rc, err::kNoSuchFileOrDirectory) << s.log().bytes();
  const FtpDirEntry* file = Find(entries, u"data.bin");
  ASSERT_NE(file, nullptr) << s.log().bytes();
  EXPECT_FALSE(file->is_directory);
  EXPECT_EQ(file->size, data.size());
  const FtpDirEntry* sub = Find(entries, u"smll");
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->is_directory);

  ASSERT_EQ(FtpDownloadFile(s, ufolder + u"/data.bin", static_cast<uint32_t>(data.size()),
                            u"\\in.bin", nullptr, nullptr),
            0u)
      << s.log().bytes() << ServerLog();
  EXPECT_EQ(dev_->ReadFile(u"\\in.bin"), data);

  ASSERT_EQ(FtpRename(s, ufolder, u"data.bin", u"renamed.bin"), 0u) << s.log().bytes();
  // From here `file` and `sub` no longer point to valid entries, so the names are looked up
  // afresh.
  entries = ListAll(s, ufolder, &rc);
  EXPECT_EQ(Find(entries, u"data.bin"), nullptr);
  EXPECT_NE(Find(entries, u"renamed.bin"), nullptr);

  EXPECT_EQ(FtpDelete(s, ufolder + u"/renamed.bin"), 0u) << s.log().bytes();
  // A folder goes by the fall-back to RMD.
  EXPECT_EQ(FtpDelete(s, ufolder + u"/smll"), 0u) << s.log().bytes();
  EXPECT_TRUE(std::filesystem::is_empty(server.home() + "/" + folder));

  // Copied before the session is closed, for the checks below.
  const std::string log = s.log().bytes();
  s.Close();
  if (protect) {
    // The server took our data connections only because they resumed the TLS session.
    EXPECT_NE(server.ServerLog().find("client reused TLS session for data connection"),
              std::string::npos);
  }
  EXPECT_NE(log.find("***Secure Channel***"), std::string::npos);
  EXPECT_NE(log.find("****\n"), std::string::npos);
  EXPECT_EQ(log.find(ProftpdServer::kPassword), std::string::npos);
  // A missing trace file becomes an empty string, which then fails the search for "FTP" with a
  // clear message.
  const std::string trace = dev_->Exists(TraceLog::kPath) ? dev_->ReadFile(TraceLog::kPath) : "";
  EXPECT_NE(trace.find("FTP"), std::string::npos);
  EXPECT_EQ(trace.find(ProftpdServer::kPassword), std::string::npos);
  TraceLog::set_threshold(0);
}

// Two by two values give four runs, named for instance PassiveClearData. The test framework allows
// no blanks or hyphens in these names.
INSTANTIATE_TEST_SUITE_P(Modes, ProftpdRoundTrip,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& param_info) {
                           const auto& p = param_info.param;
                           return std::string(std::get<0>(p) ? "Passive" : "Active") +
                                  (std::get<1>(p) ? "ProtectedData" : "ClearData");
                         });

TEST_F(ProftpdTest, CancelledUploadLeavesNoPartialFile) {
  FtpSession s;
  ASSERT_EQ(s.Connect(Settings(Server(), true, true)), 0u) << s.log().bytes();
  dev_->WriteFile(u"\\big.bin", RandomBytes(200000, 3));
  ProgressRecord progress;
  // Counted from 0, so the fourth progress call cancels. The file must be large enough to cause
  // that many calls, or the upload would finish first.
  progress.cancel_at_call = 3;
  EXPECT_EQ(FtpUploadFile(s, u"\\big.bin", u"/cancelled.bin", RecordProgress, &progress),
            err::kAborted);
  EXPECT_FALSE(std::filesystem::exists(Server().home() + "/cancelled.bin"));
  // The session goes on working after the aborted transfer.
  EXPECT_EQ(FtpMakeFolder(s, u"/", u"after_cancel"), 0u) << s.log().bytes();
}

TEST_F(ProftpdTest, StoredSettingsOpenWritesFtplogAndTheLogCommandShowsIt) {
  FtpConnectionSettings settings = Settings(Server(), true, true);
  settings.remote_folder = u"/";
  // FtpOpen below gets no settings as an argument; it connects with what is stored here.
  ASSERT_TRUE(SaveFtpSettings(settings));
  // The password is not stored in the clear.
  platform::RegValue value;
  ASSERT_EQ(dev_->device().registry().GetValue(platform::RegRoot::kLocalMachine,
                                               kFtpSettingsKeyPath, u"password", &value),
            0u);
  const std::string raw(value.data.begin(), value.data.end());
  EXPECT_EQ(raw.find(ProftpdServer::kPassword), std::string::npos);
  // The password as UTF-16 bytes without the two of the string's terminator, so a clear copy is
  // found whatever follows it in the value.
  const std::vector<uint8_t> wide = platform::RegStringData(U16(ProftpdServer::kPassword));
  EXPECT_EQ(raw.find(std::string(wide.begin(), wide.end() - 2)), std::string::npos);

  ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Project"), 0u);
  std::unique_ptr<FtpSession> session;
  ASSERT_EQ(FtpOpen(&session, u"\\Project", nullptr), 0u);
  EXPECT_TRUE(session->secure());
  FtpClose(&session);
  const std::string ftplog = dev_->ReadFile(u"\\Project\\ftplog");
  EXPECT_NE(ftplog.find("WaitForServer"), std::string::npos);
  EXPECT_EQ(ftplog.find(ProftpdServer::kPassword), std::string::npos);

  // The view's answer decides the fate of the log: false keeps the file, true deletes it, and the
  // third read returns false because nothing is left to show.
  RecordingView view;
  EXPECT_TRUE(FtpReadLog(u"\\Project", &view));
  ASSERT_EQ(view.shown.size(), 1u);
  EXPECT_EQ(view.shown[0], ftplog);
  EXPECT_EQ(view.last_commands, FtpLogCommands::kOkClear);
  EXPECT_TRUE(dev_->Exists(u"\\Project\\ftplog"));  // "Ok" keeps it
  view.answer_clear = true;
  EXPECT_TRUE(FtpReadLog(u"\\Project", &view));
  EXPECT_FALSE(dev_->Exists(u"\\Project\\ftplog"));
  EXPECT_FALSE(FtpReadLog(u"\\Project", &view));
}

// Each case breaks one condition only: the first has the right host but no known CA, the second
// knows the CA but uses a host name the certificate does not hold.
TEST_F(ProftpdTest, CertificatesThatDoNotValidateAreRefused) {
  struct Case {
    const char* what;
    std::u16string host;
    bool with_ca;
    ErrorCode expected;
  } cases[] = {
      {"unknown CA", u"127.0.0.1", false, platform::tls::kUntrustedRoot},
      {"name not in the certificate", u"localhost", true, platform::tls::kWrongPrincipal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FtpConnectionSettings settings = Settings(Server(), true, true);
    // Must follow the Server() call above, which sets the CA file itself and would make the
    // unknown CA a known one.
    ASSERT_EQ(platform::SetDeviceTlsCaFile(c.with_ca ? Server().ca_file() : ""), 0u);
    settings.host = c.host;
    // Starts as true so that the check below proves FtpTest cleared it.
    bool secure = true;
    RecordingView view;
    EXPECT_EQ(FtpTest(settings, &secure, &view), c.expected);
    EXPECT_FALSE(secure);
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.last_commands, FtpLogCommands::kDone);
    EXPECT_NE(view.shown[0].find("SecureConnectFailed"), std::string::npos);
    EXPECT_EQ(view.shown[0].find("USER"), std::string::npos) << "no login over a refused channel";
  }
}

TEST_F(ProftpdTest, WrongPasswordIsLoginRefused) {
  // Data protection does not matter here, since the attempt ends at the login.
  FtpConnectionSettings settings = Settings(Server(), true, false);
  settings.password = u"wrong";
  bool secure = false;
  EXPECT_EQ(FtpTest(settings, &secure, nullptr), err::kFtpLoginRefused);
  // And with no log view FtpOpen gives the code itself; with one, 12000 after showing it.
  ASSERT_TRUE(SaveFtpSettings(settings));
  std::unique_ptr<FtpSession> session;
  EXPECT_EQ(FtpOpen(&session, u"", nullptr), err::kFtpLoginRefused);
  RecordingView view;
  EXPECT_EQ(FtpOpen(&session, u"", &view), err::kAborted);
  EXPECT_EQ(view.shown.size(), 1u);
  // A failed open hands out no session, with a view or without.
  EXPECT_EQ(session, nullptr);
}

}  // namespace
}  // namespace talvo
