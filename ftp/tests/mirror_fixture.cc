/*
 * Puts a simulated device and a live FTPS server side by side, so that a test can compare the
 * files of both after an operation. The server lives for the whole test, while device, clock,
 * project record and driver can be rebuilt around it at any point. Backups and mirror commands
 * first start an operation on the shared driver, then run it to its end in RunStarted. The
 * settings hold the server's port, so they are stored only while a server exists.
 */
#include "ftp/tests/mirror_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/text.h"
#include "core/card_list.h"
#include "core/trace_log.h"
#include "engine/backup_start.h"
#include "engine/completion_queue.h"
#include "ftp/ftp_settings.h"
#include "ftp/mirror_names.h"
#include "ftp/mirror_operation.h"
#include "platform/net/tls_channel.h"
#include "project/backup_set.h"
#include "project/folder_tree.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/selection.h"
#include "project/item_kinds.h"

namespace talvo::testing {

// The server must be up before FreshDevice, which stores its port and CA file. A skip or failed
// assertion returns from here, but TearDown still runs, then with null pointers.
void MirrorTest::SetUp() {
  const std::string unavailable = ProftpdServer::UnavailableReason();
  if (!unavailable.empty()) GTEST_SKIP() << "no FTPS server here: " << unavailable;
  std::string error;
  server_ = ProftpdServer::Start(ProftpdServer::DataTls::kRequired, &error);
  ASSERT_NE(server_, nullptr) << error;
  FreshDevice();
}

void MirrorTest::TearDown() {
  driver_.reset();
  dev_.reset();
  RefreshCardList();
  server_.reset();
}

void MirrorTest::FreshDevice() {
  driver_.reset();
  // Resetting first destroys the old device before the new one is built; the assignment alone
  // would have both alive for a moment.
  dev_.reset();
  dev_ = std::make_unique<TestDevice>(false);
  auto clock = std::make_unique<platform::HostClock>(clock_offset_);
  // The device takes ownership of the clock, so the plain pointer is taken before the move and
  // holds only until the device is replaced.
  clock_ = clock.get();
  dev_->device().SetClock(std::move(clock));
  RefreshCardList();
  TraceLog::set_threshold(0);
  (void)dev_->device().files().CreateDirectory(u"\\My Documents");  // a fresh device may have it already
  project_ = Project();
  project_.folder = std::u16string(kProjectFolder);
  project_.record = DefaultProjectRecord();
  project_.record.compression = kCompressionNormal;
  ASSERT_EQ(CreateFolderPath(project_.folder), 0u);
  ASSERT_EQ(SaveProject(project_), 0u);
  ASSERT_EQ(SaveSelection(project_.folder, u"", kCategoryFiles, {u"\\Data\\"}), 0u);
  driver_ = std::make_unique<OperationDriver>(&project_);
  StoreSettings();
}

void MirrorTest::StoreSettings() {
  FtpConnectionSettings s;
  s.host = u"127.0.0.1";
  s.user = U16(ProftpdServer::kUser);
  s.password = U16(ProftpdServer::kPassword);
  s.port = server_->port();
  s.passive = 1;
  // The server is started with TLS required on data connections, so protection is asked for there
  // too.
  s.security = kFtpSecurityRequired | kFtpProtectData;
  ASSERT_TRUE(SaveFtpSettings(s));
  ASSERT_EQ(platform::SetDeviceTlsCaFile(server_->ca_file()), 0u);
}

// A failed start comes back unchanged and nothing runs, so callers can pass a Start call's result
// straight in.
ErrorCode MirrorTest::RunStarted(ErrorCode started, ProgressDisplay* display) {
  if (started != 0) return started;
  ProgressDisplay own;
  CompletionQueue done;
  driver_->AttachAndRun(&done, display != nullptr ? display : &own);
  const ErrorCode result = done.Wait();
  // The queue and the fallback display are locals the worker uses, so it must have ended before
  // they go out of scope.
  driver_->Join();
  return result;
}

ErrorCode MirrorTest::Backup(bool update) {
  // The offset adds up over backups (61, 122, ...) and outlives the device, so a fresh device does
  // not fall back to an earlier time.
  clock_offset_ += 61;
  clock_->set_offset_seconds(clock_offset_);
  return RunStarted(StartBackup(driver_.get(), update, u"", u"", nullptr));
}

std::u16string MirrorTest::NewestSet() {
  std::u16string path;
  uint32_t count = 0;
  return FindBackupSet(project_, true, &path, &count) == 0 ? path : std::u16string();
}

std::vector<MirrorSetRow> MirrorTest::Rows(ErrorCode* result) {
  std::vector<MirrorSetRow> rows;
  const ErrorCode rc = ListMirrorSets({&project_}, project_.folder, nullptr, &rows);
  if (result != nullptr) {
    *result = rc;
  } else {
    EXPECT_EQ(rc, 0u);
  }
  return rows;
}

std::optional<size_t> MirrorTest::RowOf(const std::vector<MirrorSetRow>& rows, std::u16string_view name) const {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].name == name) return i;
  }
  return std::nullopt;
}

bool MirrorTest::RunCommand(std::vector<MirrorSetRow>* rows, std::u16string_view name, MirrorCommand command,
                            std::u16string_view other, Prompter* prompter, ErrorCode* result,
                            ProgressDisplay* display) {
  MirrorCommandPlan plan;
  // Both rows are looked up before the operation, because FinishMirrorCommand may remove rows and
  // shift the indexes.
  const std::optional<size_t> other_row = other.empty() ? std::nullopt : RowOf(*rows, other);
  if (!PrepareMirrorCommand(*rows, RowOf(*rows, name), command, other_row, prompter, &plan)) return false;
  ErrorCode started = err::kOk;
  if (command == MirrorCommand::kDeleteFromFtp) {
    started = StartMirrorDelete(driver_.get(), plan.transfer.log_folder, plan.transfer.remote_set, nullptr);
  } else {
    started = StartMirrorTransfer(driver_.get(), plan.transfer, nullptr);
  }
  *result = RunStarted(started, display);
  // The driver still holds the operation after the run. A failed start also gets here, so the
  // pointer is checked before use.
  const MirrorOperation* op = driver_->operation_as<MirrorOperation>();
  FinishMirrorCommand(rows, plan, *result, op != nullptr && op->attempted, prompter);
  return true;
}

std::string MirrorTest::RemoteProjectDir() const {
  return server_->home() + ToUtf8(RemoteFolderOf(kProjectFolder));
}

std::string MirrorTest::RemoteSetDir(std::u16string_view name) const {
  return RemoteProjectDir() + "/" + ToUtf8(name);
}

std::map<std::string, std::string> MirrorTest::HostFiles(const std::string& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  // With the error code forms a missing folder gives an empty map instead of an exception.
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[std::filesystem::relative(it->path(), dir).string()] = bytes.str();
  }
  return files;
}

std::map<std::string, std::string> MirrorTest::SetFiles(std::u16string_view set) {
  return HostFiles(dev_->HostPath(set));
}

std::vector<LoggedTransfer> MirrorTest::Transfers(size_t from) const {
  std::vector<LoggedTransfer> out;
  std::istringstream log(server_->TransferLog());
  std::string line;
  for (size_t n = 0; std::getline(log, line); ++n) {
    // `from` counts lines of the log, including those skipped below for having too few fields.
    if (n < from) continue;
    std::istringstream fields(line);
    std::vector<std::string> t;
    for (std::string f; fields >> f;) t.push_back(f);
    // date (5 fields), seconds, host, size, file name..., type, action, direction, mode,
    // user, service, authentication, user id, completion.
    if (t.size() < 18) continue;
    LoggedTransfer transfer;
    // Eight fields precede the name and nine follow it, so 18 is the least. A line of 20 fields
    // has its name in 8 to 10, joined by blanks, and its direction in 13.
    for (size_t i = 8; i + 9 < t.size(); ++i) transfer.path += (i > 8 ? " " : "") + t[i];
    transfer.direction = t[t.size() - 7][0];
    transfer.complete = t.back() == "c";
    out.push_back(std::move(transfer));
  }
  return out;
}

}  // namespace talvo::testing
