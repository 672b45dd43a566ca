// tbackup backup as a process that dies: killed (SIGKILL, as a power loss ends it) right
// after some archive is complete or in the middle of writing one, and stopped with
// Ctrl-C. Earlier sets stay byte for byte as they were, the set being written says
// "There was a crash during backup" (or records the abort), and no file with an
// archive's name is ever half written.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/format.h"
#include "base/text.h"
#include "core/card_list.h"
#include "core/device_paths.h"
#include "project/backup_set.h"
#include "project/project_file.h"
#include "project/set_archives.h"
#include "project/set_checksum.h"
#include "project/set_status.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_device.h"

extern char** environ;

namespace talvo::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTbackup = TALVO_BIN_DIR "/tbackup";
constexpr std::u16string_view kProjectFolder = u"\\Storage Card\\TalvoBackup\\Default\\";

std::string Noise(size_t size, uint32_t seed) {
  uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
  std::string out(size, '\0');
  for (char& c : out) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>(state);
  }
  return out;
}

using Tree = std::map<std::string, std::string>;

Tree ReadTree(const fs::path& root) {
  Tree tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    tree[fs::relative(e.path(), root).string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return tree;
}

class BackupCrashTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    dev_->AddCard(u"Storage Card");
    RefreshCardList();
    for (int i = 0; i < 400; ++i) dev_->WriteFile(Format(u"\\Data\\Small\\f%04d.bin", i), Noise(4000, i));
    for (int i = 0; i < 3; ++i) dev_->WriteFile(Format(u"\\Data\\large%d.bin", i), Noise(400000, 9000 + i));
    unsetenv("TALVO_TEST_KILL_AFTER_ARCHIVES");
  }
  void TearDown() override {
    unsetenv("TALVO_TEST_KILL_AFTER_ARCHIVES");
    DeviceTest::TearDown();
    RefreshCardList();
  }

  // The processes run on the host clock; each backup gets a later minute of its own, and
  // files written here meanwhile get later times.
  void NextMinutes() {
    offset_ += 120;
    dev_->clock()->Advance(120000);
    platform::DeviceConfig config = dev_->device().config();
    config.SetInt("device", "clock_offset_seconds", offset_);
    ASSERT_EQ(dev_->device().UpdateConfig(config), 0u);
  }

  std::vector<std::string> Argv(const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {kTbackup, "--device", dev_->root(), "backup", "--no-progress"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }

  // Runs tbackup to its end; -1 when it died of a signal.
  int Backup(const std::vector<std::string>& extra = {}, int kill_after_archives = 0) {
    NextMinutes();
    if (kill_after_archives > 0) setenv("TALVO_TEST_KILL_AFTER_ARCHIVES", std::to_string(kill_after_archives).c_str(), 1);
    std::string out;
    const int rc = RunTool(Argv(extra), &out);
    unsetenv("TALVO_TEST_KILL_AFTER_ARCHIVES");
    last_output_ = out;
    return rc;
  }

  // Starts tbackup without waiting for it.
  pid_t Spawn(const std::vector<std::string>& extra) {
    NextMinutes();
    output_path_ = MakeTempDir("crash-output") + "/out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::vector<std::string> argv = Argv(extra);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, kTbackup, &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  int Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::ifstream in(output_path_, std::ios::binary);
    last_output_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fs::remove_all(fs::path(output_path_).parent_path());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  std::vector<BackupSet> Sets() {
    Project project;
    project.folder = std::u16string(kProjectFolder);
    std::vector<BackupSet> sets;
    ListBackupSets(project, &sets);
    std::sort(sets.begin(), sets.end(), [](const BackupSet& a, const BackupSet& b) { return a.time < b.time; });
    return sets;
  }
  std::u16string NewestSet() {
    const auto sets = Sets();
    return sets.empty() ? std::u16string() : sets.back().path;
  }
  fs::path HostOf(std::u16string_view path) { return dev_->HostPath(path); }

  std::map<std::u16string, Tree> Snapshot() {
    std::map<std::u16string, Tree> all;
    for (const BackupSet& s : Sets()) all[s.name] = ReadTree(HostOf(s.path));
    return all;
  }

  // Every file of the set that carries an archive's name is a complete archive.
  int ExpectOnlyCompleteArchives(std::u16string_view set) {
    std::string script = "rc=0";
    int archives = 0;
    for (const auto& e : fs::recursive_directory_iterator(HostOf(set))) {
      if (!e.is_regular_file() || !IsArchiveFileName(FromUtf8(e.path().filename().string()))) continue;
      ++archives;
      script += "; unzip -tqq '" + e.path().string() + "' || { echo 'BAD " + e.path().string() + "'; rc=1; }";
    }
    std::string out;
    EXPECT_EQ(RunTool({"sh", "-c", script + "; exit $rc"}, &out), 0) << out;
    return archives;
  }
  uint32_t Status(std::u16string_view set) {
    ForgetSetStatus(set);
    uint32_t status = 0;
    EXPECT_EQ(ReadSetStatus(set, &status), 0u);
    return status;
  }
  // The temporary copy of an archive being written shows in the cluster folder.
  bool WritingACluster(std::u16string_view set) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(HostOf(set) / "smll", ec)) {
      if (e.path().filename().string().rfind("REXP", 0) == 0) return true;
    }
    return false;
  }
  bool SetHasClusters(std::u16string_view set, size_t count) {
    std::error_code ec;
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(HostOf(set) / "smll", ec)) {
      n += IsArchiveFileName(FromUtf8(e.path().filename().string())) ? 1 : 0;
    }
    return n >= count;
  }
  // Polls until `ready` holds for the set being written (or the process has ended).
  template <typename Ready>
  void WaitFor(pid_t pid, Ready ready) {
    for (int i = 0; i < 20000; ++i) {
      const std::u16string newest = NewestSet();
      if (!newest.empty() && newest != first_set_ && ready(newest)) return;
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        ADD_FAILURE() << "the backup ended before it could be interrupted";
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ADD_FAILURE() << "the backup never reached the moment";
  }

  int64_t offset_ = 0;
  std::string output_path_;
  std::string last_output_;
  std::u16string first_set_;
};

TEST_F(BackupCrashTest, AKilledBackupLeavesEarlierSetsIntactAndItsOwnSetMarkedAsCrashed) {
  ASSERT_EQ(Backup(), 0) << last_output_;
  ASSERT_EQ(Sets().size(), 1u);
  first_set_ = NewestSet();
  ASSERT_TRUE(CheckSetChecksum(first_set_, nullptr));

  // Right after the first, the fourth and the tenth archive, and after the first
  // large-file archive (the clusters come first, then the three large files).
  const int archives = ExpectOnlyCompleteArchives(first_set_);
  ASSERT_GT(archives, 13);
  for (const int n : {1, 4, 10, archives - 2}) {
    const auto before = Snapshot();
    EXPECT_EQ(Backup({}, n), -1) << "not killed after archive " << n << "\n" << last_output_;
    auto after = Snapshot();
    EXPECT_EQ(after.size(), before.size() + 1);
    for (const auto& [name, tree] : before) EXPECT_EQ(after[name], tree) << ToUtf8(name);
    const std::u16string crashed = NewestSet();
    EXPECT_EQ(SetStatusText(Status(crashed)), u"There was a crash during backup");
    EXPECT_EQ(ExpectOnlyCompleteArchives(crashed), n);
  }

  // Killed at a moment of its own choosing: while a cluster is being written.
  {
    const auto before = Snapshot();
    const pid_t pid = Spawn({});
    WaitFor(pid, [&](const std::u16string& set) { return SetHasClusters(set, 3) && WritingACluster(set); });
    kill(pid, SIGKILL);
    EXPECT_EQ(Wait(pid), -SIGKILL);
    auto after = Snapshot();
    for (const auto& [name, tree] : before) EXPECT_EQ(after[name], tree) << ToUtf8(name);
    const std::u16string crashed = NewestSet();
    EXPECT_EQ(Status(crashed), kSetStatusRunning);
    EXPECT_GE(ExpectOnlyCompleteArchives(crashed), 3);
  }

  // An update of the crashed set completes it: the leftover copy goes, the set checks out.
  ASSERT_EQ(Backup({"--update"}), 0) << last_output_;
  const std::u16string repaired = NewestSet();
  EXPECT_EQ(Status(repaired), 0u);
  EXPECT_TRUE(CheckSetChecksum(repaired, nullptr));
  for (const auto& [name, bytes] : ReadTree(HostOf(repaired))) EXPECT_EQ(name.find("REXP"), std::string::npos) << name;
  ExpectOnlyCompleteArchives(repaired);
  EXPECT_TRUE(CheckSetChecksum(first_set_, nullptr));
}

TEST_F(BackupCrashTest, AnUpdateKilledHalfwayKeepsTheSetReadable) {
  ASSERT_EQ(Backup(), 0) << last_output_;
  first_set_ = NewestSet();
  const Tree first = ReadTree(HostOf(first_set_));
  ASSERT_EQ(Backup(), 0) << last_output_;
  for (int i = 0; i < 400; i += 40) dev_->WriteFile(Format(u"\\Data\\Small\\f%04d.bin", i), Noise(4000, 77 + i));
  EXPECT_EQ(Backup({"--update"}, 3), -1) << last_output_;
  EXPECT_EQ(ReadTree(HostOf(first_set_)), first);
  const std::u16string updated = NewestSet();
  EXPECT_EQ(Status(updated), kSetStatusRunning);
  ExpectOnlyCompleteArchives(updated);
  ASSERT_EQ(Backup({"--update"}), 0) << last_output_;
  EXPECT_EQ(Status(NewestSet()), 0u);
  EXPECT_TRUE(CheckSetChecksum(NewestSet(), nullptr));
}

TEST_F(BackupCrashTest, CtrlCStopsBetweenItemsAndLeavesAUsableSet) {
  first_set_ = u"none";
  const pid_t pid = Spawn({});
  WaitFor(pid, [&](const std::u16string& set) { return SetHasClusters(set, 2); });
  kill(pid, SIGINT);
  EXPECT_EQ(Wait(pid), 130) << last_output_;
  EXPECT_NE(last_output_.find("Aborted:"), std::string::npos) << last_output_;
  EXPECT_NE(last_output_.find("Result: stopped (Aborted)"), std::string::npos) << last_output_;
  const std::u16string set = NewestSet();
  EXPECT_EQ(Status(set), err::kAborted);
  EXPECT_GE(ExpectOnlyCompleteArchives(set), 2);
  EXPECT_TRUE(CheckSetChecksum(set, nullptr));
  for (const auto& [name, bytes] : ReadTree(HostOf(set))) EXPECT_EQ(name.find("REXP"), std::string::npos) << name;
}

}  // namespace
}  // namespace talvo::testing
