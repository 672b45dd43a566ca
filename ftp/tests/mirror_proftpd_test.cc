// The mirror of backup sets against a real proftpd that requires TLS on control and data
// connections: upload, update, download onto a fresh device, deletion; an upload cut off
// by the server going away; damaged and hostile manifests and listings.

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "base/text.h"
#include "engine/operation_driver.h"
#include "ftp/mirror_manifest.h"
#include "ftp/mirror_names.h"
#include "ftp/mirror_operation.h"
#include "ftp/tests/mirror_fixture.h"
#include "platform/net/socket.h"
#include "project/backup_set.h"
#include "project/set_checksum.h"
#include "project/set_status.h"
#include "restore/integrity_operation.h"
#include "restore/restore_operation.h"
#include "restore/restore_start.h"
#include "restore/verify_start.h"
#include "tests/support/scripted_prompter.h"

namespace talvo::testing {
namespace {

std::string Noise(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

void WriteHost(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The names of the files sent to ('i'), fetched from ('o') or deleted on ('d') the server,
// below the set folder.
std::multiset<std::string> Logged(const std::vector<LoggedTransfer>& transfers, char direction) {
  std::multiset<std::string> names;
  for (const LoggedTransfer& t : transfers) {
    if (t.direction != direction) continue;
    const size_t smll = t.path.rfind("/smll/");
    names.insert(smll != std::string::npos ? t.path.substr(smll + 1) : t.path.substr(t.path.rfind('/') + 1));
  }
  return names;
}

// The archives of a set whose bytes are new or differ from those of another set.
std::set<std::string> ChangedArchives(const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& after) {
  std::set<std::string> changed;
  for (const auto& [path, bytes] : after) {
    if (path.size() < 4 || path.substr(path.size() - 4) != ".zip") continue;
    const auto old = before.find(path);
    if (old == before.end() || old->second != bytes) changed.insert(path);
  }
  return changed;
}

class MirrorProftpdTest : public MirrorTest {
 protected:
  // \Data\ with four clusters' worth of small files and a large file.
  void WriteData() {
    for (int i = 0; i < 40; ++i) {
      dev_->WriteFile(u"\\Data\\file" + ToU16(static_cast<uint64_t>(i)) + u".bin", Noise(5000, i));
    }
    dev_->WriteFile(u"\\Data\\big.bin", Noise(200000, 99));
  }

  ErrorCode DeepCheck(std::u16string_view set, bool* all_passed) {
    const ErrorCode rc = RunStarted(StartIntegrityCheck(driver_.get(), set, u"", nullptr));
    *all_passed = driver_->operation_as<IntegrityOperation>()->AllPassed() &&
                  !driver_->operation_as<IntegrityOperation>()->items.empty();
    return rc;
  }
};

TEST_F(MirrorProftpdTest, UploadUpdateDownloadOntoAFreshDeviceDeepCheckRestoreAndDelete) {
  WriteData();
  ASSERT_EQ(Backup(false), 0u);
  const std::u16string first = NewestSet();
  const std::u16string first_name = SetNameOfPath(first);
  const std::map<std::string, std::string> first_files = SetFiles(first);

  // Upload: a set on the device only is copied whole, with its manifest.
  std::vector<MirrorSetRow> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].presence, kMirrorLocal);
  ScriptedPrompter prompter;
  ErrorCode result = 0;
  ASSERT_TRUE(RunCommand(&rows, first_name, MirrorCommand::kUpload, u"", &prompter, &result));
  ASSERT_EQ(result, 0u) << dev_->ReadFile(project_.folder + u"ftplog") << server_->ServerLog();
  EXPECT_TRUE(prompter.messages.empty());
  EXPECT_EQ(rows[0].presence, kMirrorLocal | kMirrorRemote);
  std::map<std::string, std::string> remote = HostFiles(RemoteSetDir(first_name));
  ASSERT_EQ(remote.count("manifest.info"), 1u);
  std::vector<ManifestEntry> manifest;
  ASSERT_EQ(ReadManifest(remote["manifest.info"], &manifest), 0u);
  EXPECT_EQ(manifest.size(), 41u);
  remote.erase("manifest.info");
  EXPECT_EQ(remote, first_files);
  EXPECT_FALSE(std::filesystem::exists(RemoteProjectDir() + "/~" + ToUtf8(first_name)));
  // The server's copy is the project's: listed again, the set is on both sides.
  rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].presence, kMirrorLocal | kMirrorRemote);
  EXPECT_EQ(rows[0].remote_result, 0u);

  // One file changes: the update rebuilds its cluster (and renames the set to its new time).
  dev_->WriteFile(u"\\Data\\file17.bin", Noise(5000, 1017));
  ASSERT_EQ(Backup(true), 0u);
  const std::u16string second = NewestSet();
  const std::u16string second_name = SetNameOfPath(second);
  ASSERT_NE(second_name, first_name);
  const std::map<std::string, std::string> second_files = SetFiles(second);
  const std::set<std::string> changed = ChangedArchives(first_files, second_files);
  ASSERT_EQ(changed.size(), 1u);
  const std::string new_cluster = *changed.begin();

  // The renamed set is on the device only, the old one on the server only: "Update" into
  // the old remote set sends that cluster, the checksum and the manifest, nothing else.
  rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  const MirrorMenuState menu = MirrorMenuFor(rows, RowOf(rows, second_name));
  ASSERT_TRUE(menu.update);
  ASSERT_EQ(menu.update_items.size(), 1u);
  EXPECT_EQ(rows[menu.update_items[0].row].name, first_name);
  const size_t log_mark = Transfers().size();
  ASSERT_TRUE(RunCommand(&rows, second_name, MirrorCommand::kUpdateInto, first_name, &prompter, &result));
  ASSERT_EQ(result, 0u) << dev_->ReadFile(project_.folder + u"ftplog");
  const std::vector<LoggedTransfer> update = Transfers(log_mark);
  EXPECT_EQ(Logged(update, 'i'), (std::multiset<std::string>{new_cluster, "project.crc", "manifest.info"}));
  EXPECT_EQ(Logged(update, 'o'), (std::multiset<std::string>{"manifest.info"}));  // read first
  // The cluster that lost the file, and the old checksum and manifest.
  EXPECT_EQ(Logged(update, 'd').size(), 3u);
  for (const LoggedTransfer& t : update) EXPECT_TRUE(t.complete) << t.path;
  ASSERT_EQ(rows.size(), 1u);  // the old set's row went: it is nowhere now
  EXPECT_EQ(rows[0].presence, kMirrorLocal | kMirrorRemote);
  EXPECT_FALSE(std::filesystem::exists(RemoteSetDir(first_name)));
  remote = HostFiles(RemoteSetDir(second_name));
  ASSERT_EQ(ReadManifest(remote["manifest.info"], &manifest), 0u);
  EXPECT_EQ(manifest.size(), 41u);
  // The archives and the checksum on the server are the device's; the cluster that lost
  // its file is gone there too.
  for (const auto& [path, bytes] : second_files) {
    if (path.find(".zip") != std::string::npos || path == "project.crc") {
      EXPECT_EQ(remote[path], bytes) << path;
    }
  }
  for (const auto& [path, bytes] : remote) {
    if (path.find(".zip") != std::string::npos) {
      EXPECT_EQ(second_files.count(path), 1u) << path;
    }
  }

  // The device is lost: a fresh one with the same project fetches the set whole, and it
  // passes the deep check and restores.
  std::map<std::u16string, std::string> data;
  for (int i = 0; i < 40; ++i) {
    const std::u16string path = u"\\Data\\file" + ToU16(static_cast<uint64_t>(i)) + u".bin";
    data[path] = dev_->ReadFile(path);
  }
  data[u"\\Data\\big.bin"] = dev_->ReadFile(u"\\Data\\big.bin");
  FreshDevice();
  rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].presence, kMirrorRemote);
  EXPECT_FALSE(MirrorMenuFor(rows, 0).upload);
  EXPECT_TRUE(MirrorMenuFor(rows, 0).download);
  ASSERT_TRUE(RunCommand(&rows, second_name, MirrorCommand::kDownload, u"", &prompter, &result));
  ASSERT_EQ(result, 0u) << dev_->ReadFile(project_.folder + u"ftplog");
  EXPECT_EQ(rows[0].presence, kMirrorLocal | kMirrorRemote);
  const std::u16string downloaded = project_.folder + second_name + u"\\";
  std::map<std::string, std::string> fetched = SetFiles(downloaded);
  EXPECT_EQ(fetched.count("manifest.info"), 0u);
  uint32_t status = 1;
  ASSERT_EQ(ReadSetStatus(downloaded, &status), 0u);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(fetched["project.error"], "");
  fetched.erase("project.error");
  std::map<std::string, std::string> expected = second_files;
  expected.erase("project.error");
  for (auto& [path, bytes] : expected) {
    // The server's copy of the set's descriptive files is the first upload's.
    if (path == "project.comment") bytes = first_files.at(path);
  }
  EXPECT_EQ(fetched, expected);
  bool all_passed = false;
  EXPECT_EQ(DeepCheck(downloaded, &all_passed), 0u);
  EXPECT_TRUE(all_passed);
  EXPECT_TRUE(CheckSetChecksum(downloaded, nullptr));

  RestoreStart start;
  start.set_path = downloaded;
  ASSERT_EQ(RunStarted(StartFullRestore(driver_.get(), dev_->device(), start)), 0u);
  for (const auto& [path, bytes] : data) EXPECT_EQ(dev_->ReadFile(path), bytes) << ToUtf8(path);

  // A download of a set on both sides is an update: a lost cluster comes back alone.
  const std::string lost = *changed.begin();
  std::filesystem::remove(dev_->HostPath(downloaded) + "/" + lost);
  const size_t fetch_mark = Transfers().size();
  ASSERT_TRUE(RunCommand(&rows, second_name, MirrorCommand::kDownload, u"", &prompter, &result));
  ASSERT_EQ(result, 0u) << dev_->ReadFile(project_.folder + u"ftplog");
  EXPECT_EQ(Logged(Transfers(fetch_mark), 'o'),
            (std::multiset<std::string>{"manifest.info", lost, "project.crc"}));
  EXPECT_TRUE(Logged(Transfers(fetch_mark), 'i').empty());
  EXPECT_EQ(SetFiles(downloaded).at(lost), second_files.at(lost));
  EXPECT_EQ(DeepCheck(downloaded, &all_passed), 0u);
  EXPECT_TRUE(all_passed);

  // Delete From FTP asks, then removes the set and everything in it from the server.
  ScriptedPrompter no;
  no.message_answers = {kIdNo};
  EXPECT_FALSE(RunCommand(&rows, second_name, MirrorCommand::kDeleteFromFtp, u"", &no, &result));
  EXPECT_TRUE(std::filesystem::exists(RemoteSetDir(second_name)));
  ASSERT_TRUE(RunCommand(&rows, second_name, MirrorCommand::kDeleteFromFtp, u"", &prompter, &result));
  EXPECT_EQ(result, 0u) << dev_->ReadFile(project_.folder + u"ftplog");
  EXPECT_TRUE(std::filesystem::is_empty(RemoteProjectDir()));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].presence, kMirrorLocal);
  // The session log is in the project folder, without the password.
  const std::string ftplog = dev_->ReadFile(project_.folder + u"ftplog");
  EXPECT_NE(ftplog.find("***Secure Channel***"), std::string::npos);
  EXPECT_EQ(ftplog.find(ProftpdServer::kPassword), std::string::npos);
}

// Stops the server once the upload has sent about half of its bytes.
class StopHalfWay final : public ProgressView {
 public:
  explicit StopHalfWay(ProftpdServer* server) : server_(server) {}
  void ShowBar(int, int) override {}
  void ShowText(int, std::u16string_view) override {}
  void ShowMode(int) override {}
  void ShowCounts(const ProgressCounts& counts) override {
    if (!stopped_ && counts.bytes_total > 0 && counts.bytes_done * 2 >= counts.bytes_total) {
      stopped_ = true;
      server_->Stop();
    }
  }
  bool stopped() const { return stopped_; }

 private:
  ProftpdServer* server_;
  bool stopped_ = false;  // the worker's own
};

TEST_F(MirrorProftpdTest, AnUploadCutOffLeavesItsMarkAndIsRefusedForUpdate) {
  dev_->WriteFile(u"\\Data\\a.bin", Noise(3000000, 1));
  dev_->WriteFile(u"\\Data\\b.bin", Noise(3000000, 2));
  ASSERT_EQ(Backup(false), 0u);
  const std::u16string name = SetNameOfPath(NewestSet());
  std::vector<MirrorSetRow> rows = Rows();
  StopHalfWay stopper(server_.get());
  ProgressDisplay display(&stopper);
  ScriptedPrompter prompter;
  ErrorCode result = 0;
  ASSERT_TRUE(RunCommand(&rows, name, MirrorCommand::kUpload, u"", &prompter, &result, &display));
  EXPECT_TRUE(stopper.stopped());
  // The server closed the connection; whether the system saw a close or a reset first
  // depends on what was still in flight.
  EXPECT_TRUE(result == err::kFtpClosedByRemote || result == platform::sock::kConnectionReset) << result;
  // The failure is shown; the row now tells of an incomplete copy.
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(prompter.messages[0].text.rfind(u"Ftp Transfer Failed:\n", 0), 0u) << ToUtf8(prompter.messages[0].text);
  EXPECT_NE(rows[0].remote_result, 0u);
  EXPECT_TRUE(std::filesystem::is_directory(RemoteProjectDir() + "/~" + ToUtf8(name)));
  EXPECT_FALSE(std::filesystem::exists(RemoteSetDir(name)));

  std::string error;
  ASSERT_TRUE(server_->Restart(&error)) << error;
  StoreSettings();
  rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].presence, kMirrorLocal | kMirrorRemote);
  EXPECT_EQ(rows[0].remote_result, err::kFtpInvalidSet);
  EXPECT_EQ(ToUtf8(RemoteNameOf(rows[0].remote_set)), Concat({"~", ToUtf8(name)}));
  const size_t log_mark = Transfers().size();
  prompter.messages.clear();
  EXPECT_FALSE(RunCommand(&rows, name, MirrorCommand::kUpload, u"", &prompter, &result));
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(prompter.messages[0].text, kMirrorCannotSyncInvalid);
  EXPECT_TRUE(Transfers(log_mark).empty());
  // Fetching it into the set is refused the same way.
  prompter.messages.clear();
  EXPECT_FALSE(RunCommand(&rows, name, MirrorCommand::kDownload, u"", &prompter, &result));
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(prompter.messages[0].text, kMirrorCannotSyncInvalid);
}

// Asks the running transfer to stop once about half of its bytes are through, as the
// progress window's Cancel does.
class CancelHalfWay final : public ProgressView {
 public:
  void ShowBar(int, int) override {}
  void ShowText(int, std::u16string_view) override {}
  void ShowMode(int) override {}
  void ShowCounts(const ProgressCounts& counts) override {
    if (!asked && display != nullptr && counts.bytes_total > 0 && counts.bytes_done * 2 >= counts.bytes_total) {
      asked = true;
      display->RequestCancel(err::kAborted);
    }
  }
  ProgressDisplay* display = nullptr;
  bool asked = false;  // the worker's own
};

TEST_F(MirrorProftpdTest, ACancelledTransferStopsWithTheCancelAndLeavesNothingThatLooksComplete) {
  dev_->WriteFile(u"\\Data\\a.bin", Noise(3000000, 1));
  dev_->WriteFile(u"\\Data\\b.bin", Noise(3000000, 2));
  ASSERT_EQ(Backup(false), 0u);
  const std::u16string name = SetNameOfPath(NewestSet());
  std::vector<MirrorSetRow> rows = Rows();
  ScriptedPrompter prompter;
  ErrorCode result = 0;
  {
    CancelHalfWay canceller;
    ProgressDisplay display(&canceller);
    canceller.display = &display;
    ASSERT_TRUE(RunCommand(&rows, name, MirrorCommand::kUpload, u"", &prompter, &result, &display));
    EXPECT_TRUE(canceller.asked);
  }
  EXPECT_EQ(result, err::kAborted);
  EXPECT_TRUE(prompter.messages.empty());  // a cancel is no failure to show
  // The server's copy keeps the mark of an incomplete one and never got its manifest.
  EXPECT_TRUE(std::filesystem::is_directory(RemoteProjectDir() + "/~" + ToUtf8(name)));
  EXPECT_FALSE(std::filesystem::exists(RemoteSetDir(name)));
  EXPECT_EQ(Logged(Transfers(), 'i').count("manifest.info"), 0u);

  // Uploaded whole, then fetched onto a fresh device and cancelled: the set there is
  // marked with the cancel, never as a valid set.
  std::filesystem::remove_all(RemoteProjectDir() + "/~" + ToUtf8(name));
  rows = Rows();
  ASSERT_TRUE(RunCommand(&rows, name, MirrorCommand::kUpload, u"", &prompter, &result));
  ASSERT_EQ(result, 0u) << dev_->ReadFile(project_.folder + u"ftplog");
  FreshDevice();
  rows = Rows();
  {
    CancelHalfWay canceller;
    ProgressDisplay display(&canceller);
    canceller.display = &display;
    ASSERT_TRUE(RunCommand(&rows, name, MirrorCommand::kDownload, u"", &prompter, &result, &display));
    EXPECT_TRUE(canceller.asked);
  }
  EXPECT_EQ(result, err::kAborted);
  uint32_t status = 0;
  ASSERT_EQ(ReadSetStatus(project_.folder + name + u"\\", &status), 0u);
  EXPECT_EQ(status, err::kAborted);
  EXPECT_TRUE(std::filesystem::is_directory(RemoteSetDir(name)));  // the server's copy is untouched
}

TEST_F(MirrorProftpdTest, ADamagedOrHostileManifestOrListingWritesNothing) {
  WriteData();
  ASSERT_EQ(Backup(false), 0u);
  const std::u16string set = NewestSet();
  const std::u16string name = SetNameOfPath(set);
  std::vector<MirrorSetRow> rows = Rows();
  ScriptedPrompter prompter;
  ErrorCode result = 0;
  ASSERT_TRUE(RunCommand(&rows, name, MirrorCommand::kUpload, u"", &prompter, &result));
  ASSERT_EQ(result, 0u);
  const std::string remote_dir = RemoteSetDir(name);
  const std::string good = HostFiles(remote_dir).at("manifest.info");
  const std::map<std::string, std::string> local_before = SetFiles(set);
  const std::map<std::string, std::string> remote_before = HostFiles(remote_dir);

  // A manifest with its first line telling its length.
  auto with_length = [](std::string m) {
    const std::string length = std::to_string(m.size());
    m.replace(11, 13, length + std::string(13 - length.size(), ' '));
    return m;
  };
  const size_t first_entry = good.find('\n', 26) + 2;
  struct Case {
    const char* what;
    std::string manifest;
    bool upload_refused;  // an upload rewrites a manifest that names what the server lacks
  } cases[] = {
      {"cut short", good.substr(0, good.size() / 2), true},
      {"a hostile archive name",
       with_length(std::string(good).insert(first_entry, "X\t1\t2\t3\tN\t..\\..\\..\\Windows\\evil\n")), true},
      {"an entry out of form", with_length(std::string(good).insert(first_entry, "1\t2\t3\tS\tFI\\x\n")), true},
      {"an archive the server lacks", with_length(good + "77\t1\t2\t3\tS\tFI\\Data\\ghost\n"), false},
      {"not a manifest", "<html>nothing here</html>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteHost(remote_dir + "/manifest.info", c.manifest);
    const size_t log_mark = Transfers().size();
    // Both ways, the set is on both sides: an update, which reads the manifest first.
    for (const MirrorCommand command : {MirrorCommand::kDownload, MirrorCommand::kUpload}) {
      if (command == MirrorCommand::kUpload && !c.upload_refused) continue;
      prompter.messages.clear();
      ASSERT_TRUE(RunCommand(&rows, name, command, u"", &prompter, &result));
      EXPECT_EQ(result, err::kFtpInvalidSet) << dev_->ReadFile(project_.folder + u"ftplog");
      ASSERT_EQ(prompter.messages.size(), 1u);
      EXPECT_EQ(prompter.messages[0].text, u"Ftp Transfer Failed:\nInvalid backupset");
      rows = Rows();
    }
    EXPECT_EQ(SetFiles(set), local_before);
    std::map<std::string, std::string> remote_now = HostFiles(remote_dir);
    remote_now["manifest.info"] = good;
    EXPECT_EQ(remote_now, remote_before);
    EXPECT_TRUE(Logged(Transfers(log_mark), 'i').empty());
    EXPECT_TRUE(Logged(Transfers(log_mark), 'd').empty());
    EXPECT_FALSE(dev_->Exists(u"\\Windows\\evil.zip"));
  }
  WriteHost(remote_dir + "/manifest.info", good);

  // A listing with a name that would leave the set folder: the whole download is refused
  // before anything is written.
  // (A name beginning with a dot the server would not list.)
  WriteHost(remote_dir + "/x\\..\\..\\..\\evil.txt", "boo");
  FreshDevice();
  rows = Rows();
  ASSERT_TRUE(RunCommand(&rows, name, MirrorCommand::kDownload, u"", &prompter, &result));
  EXPECT_EQ(result, err::kFtpInvalidSet);
  EXPECT_FALSE(dev_->Exists(project_.folder + name));
  EXPECT_FALSE(dev_->Exists(u"\\My Documents\\TalvoBackup\\evil.txt"));
}

}  // namespace
}  // namespace talvo::testing
